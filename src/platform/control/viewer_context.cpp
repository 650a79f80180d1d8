#include "platform/control/viewer_context.h"

// The engine acts only near the bound: it frees what it can from 80 % and ends the process at the
// bound, checked twice a second (a page that grows fast runs past it by what it grows in that
// time).
WebKitWebContext* ViewerContext(const EngineApi& api, DWORD nMemoryLimitMiB) {
  static WebKitWebContext* const context = [&api, nMemoryLimitMiB] {
    WebKitMemoryPressureSettings* memory = nullptr;
    if (nMemoryLimitMiB != 0) {
      memory = api.memory_pressure_settings_new();
      api.memory_pressure_settings_set_memory_limit(memory, nMemoryLimitMiB);
      // In this order: each threshold must stay above the one below it.
      api.memory_pressure_settings_set_kill_threshold(memory, 1.0);
      api.memory_pressure_settings_set_strict_threshold(memory, 0.9);
      api.memory_pressure_settings_set_conservative_threshold(memory, 0.8);
      api.memory_pressure_settings_set_poll_interval(memory, 0.5);
    }
    auto* made = static_cast<WebKitWebContext*>(
        g_object_new(api.web_context_get_type(), "memory-pressure-settings", memory, nullptr));
    if (memory) api.memory_pressure_settings_free(memory);
    api.web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return made;
  }();
  return context;
}

GtkWidget* NewViewerView(const EngineApi& api, WebKitSettings* settings, DWORD nMemoryLimitMiB) {
  return static_cast<GtkWidget*>(g_object_new(api.web_view_get_type(), "web-context",
                                              ViewerContext(api, nMemoryLimitMiB), "settings",
                                              settings, nullptr));
}
