// The engine functions the control calls: the one list of them.
//
// TV_ENGINE_FUNCTIONS(X) calls X(name) once for each function, by its name without the
// "webkit_" prefix. engine_library.h makes EngineApi from it (each member typed from the
// engine's own declaration of webkit_<name>) and engine_library.cpp looks each name up with it,
// so a function added here is both declared and resolved. The list needs no engine header, so
// the tests build a stand-in library from it too.
#pragma once

// clang-format off
#define TV_ENGINE_FUNCTIONS(X)                     \
  X(get_major_version)                             \
  X(web_context_get_default)                       \
  X(web_context_set_cache_model)                   \
  X(settings_new)                                  \
  X(settings_set_enable_javascript)                \
  X(settings_set_hardware_acceleration_policy)     \
  X(web_view_new_with_settings)                    \
  X(web_view_load_uri)                             \
  X(web_view_can_go_back)                          \
  X(web_view_can_go_forward)                       \
  X(web_view_go_back)                              \
  X(web_view_go_forward)                           \
  X(web_view_reload)                               \
  X(web_view_get_title)
// clang-format on
