// WebKitControl: the browser control on WebKitGTK, a WebKitWebView inside the parent dialog's
// container (a GtkFixed or GtkLayout), placed at client coordinates.
//
// Pages as they come: a web process that ends (crashed, killed, past its memory bound) or stops
// answering for kHangBound is replaced as WebProcessRecovery says: the page loaded again, or the
// control's own page that says it stopped. A new-window request of the user's (a target=_blank
// link, window.open from a click) and a response the engine cannot show, of a load the user or
// the program asked for, go to the desktop's handler for the address; the view stays on its
// page. The control ends its web process when it
// goes, so that nothing of the page runs on after the viewer. The failures are answered in
// webkit_failures.cpp, the policy decisions in webkit_policy.cpp.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/control/control.h"
#include "platform/control/engine_library.h"
#include "platform/control/web_process_recovery.h"

class WebKitControl : public Control {
 public:
  // Makes the view with the engine's settings (scripts from the registry, no compositing) and
  // puts it into container at the request's rectangle; realised, so that it has its X window.
  WebKitControl(const EngineLibrary& engine, GtkWidget* container, const ControlRequest& request);
  ~WebKitControl() override;
  WebKitControl(const WebKitControl&) = delete;
  WebKitControl& operator=(const WebKitControl&) = delete;

  // The toolkit container that can hold the view, or nullptr.
  static GtkWidget* ContainerOf(const WindowPeer* pParent);

  // WindowPeer: the X window the view is drawn in; geometry in the parent's client coordinates.
  HWND Handle() const override;
  BOOL Show(int nCmdShow) override;
  BOOL IsVisible() const override;
  RECT GetWindowRect() const override;  // screen coordinates
  RECT GetClientRect() const override;
  void SetStyle(DWORD dwStyle) override;
  // Takes effect at once; negative sizes are held at 0, which GTK needs.
  void SetBounds(int x, int y, int cx, int cy) override;
  void SetText(const std::string& text) override { m_text = text; }
  std::string GetText() const override { return m_text; }

  void Invoke(DISPID dispid, const std::vector<std::string>& args) override;

 private:
  // A web process that has not answered for this long is ended. The engine itself notices a
  // process that hangs only when the user types; the control asks it something small once a
  // second, and the time without an answer counts from that question or the engine's report.
  static constexpr gint64 kHangBound = 10'000'000;  // microseconds

  static void OnLoadChanged(GtkWidget* view, WebKitLoadEvent event, gpointer self);
  static void OnWebProcessTerminated(GtkWidget* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnResponsiveNotify(GObject* view, GParamSpec* pspec, gpointer self);
  static gboolean OnWatchTick(gpointer self);
  static void OnProbeAnswered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean OnDecidePolicy(GtkWidget* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnTitleNotify(GObject* view, GParamSpec* pspec, gpointer self);
  static gboolean OnContextMenu(GtkWidget* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static void OnContainerAllocated(GtkWidget* container, GdkRectangle* allocation, gpointer self);
  // The view destroyed with the dialog's window, before the control: it is let go at once.
  static void OnViewDestroyed(GtkWidget* view, gpointer self);
  void Detach();
  // Ends the view's web process; its signals must be let go first.
  void EndWebProcess(GtkWidget* view);
  void StopWatch();
  void ShowStoppedPage(const std::string& uri);
  static WebKitWebView* AsView(GtkWidget* widget) {
    return reinterpret_cast<WebKitWebView*>(widget);
  }
  // Gives the view its bounds; the container alone would give it only its smallest size.
  void AllocateView();
  void Load(const std::string& address);

  const EngineApi& m_api;
  GtkWidget* m_container;       // cleared by GLib when it goes
  GtkWidget* m_view = nullptr;  // our own reference; nullptr once the view is destroyed
  ControlEvents m_events;
  std::function<void()> m_openContextMenu;
  std::string m_text;
  RECT m_bounds;
  // A page asked for by Navigate or GoHome that has not yet begun to show.
  bool m_bLoadPending = false;
  // Until the first page has loaded, its steps are the start's (platform/debug_log.h).
  bool m_bFirstLoadDone = false;
  // Navigate or GoHome has asked the engine for a page whose navigation it has not yet decided.
  bool m_bProgramLoad = false;
  // The navigation decided last was asked for by the user or the program (webkit_policy.cpp).
  bool m_bLoadAsked = false;
  WebProcessRecovery m_recovery;
  guint m_nWatchTimer = 0;
  GCancellable* m_pProbes = nullptr;  // cancelled as the view goes
  gint64 m_nProbeSentAt = 0;          // a question not yet answered; 0: none
  gint64 m_nUnresponsiveSince = 0;    // the engine's report that it stopped answering; 0: none
  gint64 m_nHangSince = 0;            // set as the control ends a process that hangs
};
