// WebKitControl: the browser control on WebKitGTK, a WebKitWebView inside the parent dialog's
// container (a GtkFixed or GtkLayout), placed at client coordinates.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/control/control.h"
#include "platform/control/engine_library.h"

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
  static void OnLoadChanged(GtkWidget* view, WebKitLoadEvent event, gpointer self);
  static void OnTitleNotify(GObject* view, GParamSpec* pspec, gpointer self);
  static gboolean OnContextMenu(GtkWidget* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static void OnContainerAllocated(GtkWidget* container, GdkRectangle* allocation, gpointer self);
  // The view destroyed with the dialog's window, before the control: it is let go at once.
  static void OnViewDestroyed(GtkWidget* view, gpointer self);
  void Detach();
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
};
