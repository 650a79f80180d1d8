/*
 * Keeps one web view in file-wide state and lends its web process to the first control view made
 * after it. MakeReadyView has to run before MakeControlView for the sharing to happen; otherwise
 * the control gets a view from NewViewerView. The first load to finish in a control's view closes
 * the cycle: it sets g_bFirstPageSeen, lets a taken ready view go, then calls the hook.
 */
#include "platform/control/ready_view.h"

#include "platform/control/viewer_context.h"
#include "platform/debug_log.h"

namespace {

GtkWidget* g_pReadyView = nullptr;  // held by a reference of ours until the first page is in
// Stays true after the ready view has gone, which keeps MakeReadyView from making a second one.
bool g_bReadyTaken = false;         // a control's view shares its web process already
bool g_bReadyLoaded = false;
void (*g_pfnFirstPageFinished)() = nullptr;
bool g_bFirstPageSeen = false;

void OnReadyLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_bReadyLoaded = true;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnReadyLoadChanged),
                                       nullptr);
  g_debug("control: the ready view's web process is up");
}

// The control's page holds the web process from here on; the blank page goes.
void LetReadyViewGo() {
  // A view not yet taken is kept for a later control, even though the first page is already in.
  if (g_pReadyView == nullptr || !g_bReadyTaken) return;
  g_signal_handlers_disconnect_by_func(g_pReadyView,
                                       reinterpret_cast<gpointer>(&OnReadyLoadChanged), nullptr);
  gtk_widget_destroy(g_pReadyView);
  // Drops the reference that g_object_ref_sink took in MakeReadyView.
  g_object_unref(g_pReadyView);
  g_pReadyView = nullptr;
}

void OnFirstLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnFirstLoadChanged),
                                       nullptr);
  // Controls made before the first page is in each carry this handler; the first to finish passes,
  // the others stop here.
  if (g_bFirstPageSeen) return;
  g_bFirstPageSeen = true;
  LetReadyViewGo();
  if (g_pfnFirstPageFinished != nullptr) g_pfnFirstPageFinished();
}

}  // namespace

void MakeReadyView(const EngineLibrary& engine, DWORD nMemoryLimitMiB) {
  if (g_pReadyView != nullptr || g_bReadyTaken) return;
  const EngineApi& api = engine.Api();
  WebKitSettings* settings = api.settings_new();
  api.settings_set_enable_javascript(settings, FALSE);
  api.settings_set_hardware_acceleration_policy(settings,
                                                WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_pReadyView = NewViewerView(api, settings, nMemoryLimitMiB);
  g_object_unref(settings);
  // No container takes this view, so its floating reference is made ours.
  g_object_ref_sink(g_pReadyView);
  g_signal_connect(g_pReadyView, "load-changed", G_CALLBACK(&OnReadyLoadChanged), nullptr);
  api.web_view_load_uri(reinterpret_cast<WebKitWebView*>(g_pReadyView), "about:blank");
  LogStartStep("blank page asked");
}

bool ReadyViewLoaded() {
  return g_bReadyLoaded;
}

GtkWidget* MakeControlView(const EngineApi& api, WebKitSettings* settings, DWORD nMemoryLimitMiB) {
  GtkWidget* view = nullptr;
  if (g_pReadyView != nullptr && !g_bReadyTaken) {
    g_bReadyTaken = true;
    // A related view takes its context from the ready view, and its web process; its settings
    // and history are its own.
    view = static_cast<GtkWidget*>(g_object_new(api.web_view_get_type(), "related-view",
                                                g_pReadyView, "settings", settings, nullptr));
    g_debug("control: the page's view shares the ready view's web process");
  } else {
    view = NewViewerView(api, settings, nMemoryLimitMiB);
  }
  if (!g_bFirstPageSeen) {
    // Connected before the caller can connect its own handlers, so at the finish this one runs
    // ahead of WebKitControl::OnLoadChanged.
    g_signal_connect(view, "load-changed", G_CALLBACK(&OnFirstLoadChanged), nullptr);
  }
  return view;
}

void SetFirstPageFinishedHook(void (*pfnHook)()) {
  g_pfnFirstPageFinished = pfnHook;
}
