#include "platform/control/ready_view.h"

#include "platform/control/viewer_context.h"
#include "platform/debug_log.h"

namespace {

GtkWidget* g_pReadyView = nullptr;  // held by a reference of ours, until adopted
bool g_bReadyLoaded = false;
void (*g_pfnFirstPageFinished)() = nullptr;
bool g_bFirstPageSeen = false;

void OnReadyLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_bReadyLoaded = true;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnReadyLoadChanged),
                                       nullptr);
  g_debug("resident: the ready view's web process is up");
}

void OnFirstLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnFirstLoadChanged),
                                       nullptr);
  if (g_bFirstPageSeen) return;
  g_bFirstPageSeen = true;
  if (g_pfnFirstPageFinished != nullptr) g_pfnFirstPageFinished();
}

}  // namespace

void MakeReadyView(const EngineLibrary& engine, DWORD nMemoryLimitMiB) {
  if (g_pReadyView != nullptr) return;
  const EngineApi& api = engine.Api();
  WebKitSettings* settings = api.settings_new();
  api.settings_set_enable_javascript(settings, FALSE);
  api.settings_set_hardware_acceleration_policy(settings,
                                                WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_pReadyView = NewViewerView(api, settings, nMemoryLimitMiB);
  g_object_unref(settings);
  g_object_ref_sink(g_pReadyView);
  g_signal_connect(g_pReadyView, "load-changed", G_CALLBACK(&OnReadyLoadChanged), nullptr);
  api.web_view_load_uri(reinterpret_cast<WebKitWebView*>(g_pReadyView), "about:blank");
}

bool ReadyViewLoaded() {
  return g_bReadyLoaded;
}

GtkWidget* AdoptReadyViewOrMake(const EngineApi& api, WebKitSettings* settings,
                                DWORD nMemoryLimitMiB) {
  GtkWidget* view = g_pReadyView;
  if (view != nullptr) {
    g_pReadyView = nullptr;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&OnReadyLoadChanged),
                                         nullptr);
    api.web_view_set_settings(reinterpret_cast<WebKitWebView*>(view), settings);
    // Ours becomes the caller's as a new widget's floating reference would.
    g_object_force_floating(G_OBJECT(view));
    g_debug("resident: the control adopts the ready view");
  } else {
    view = NewViewerView(api, settings, nMemoryLimitMiB);
  }
  if (!g_bFirstPageSeen) {
    g_signal_connect(view, "load-changed", G_CALLBACK(&OnFirstLoadChanged), nullptr);
  }
  return view;
}

void SetFirstPageFinishedHook(void (*pfnHook)()) {
  g_pfnFirstPageFinished = pfnHook;
}
