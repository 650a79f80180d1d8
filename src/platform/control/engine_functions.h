// The engine functions the control calls: the one list of them.
//
// TV_ENGINE_FUNCTIONS(X) calls X(name) once for each function, by its name without the
// "webkit_" prefix. engine_library.h makes EngineApi from it (each member typed from the
// engine's own declaration of webkit_<name>) and engine_library.cpp looks each name up with it,
// so a function added here is both declared and resolved. The list needs no engine header, so
// the tests build a stand-in library from it too.
#pragma once

// clang-format off
#define TV_ENGINE_FUNCTIONS(X)                              \
  X(get_major_version)                                      \
  X(web_context_get_type)                                   \
  X(web_context_set_cache_model)                            \
  X(memory_pressure_settings_new)                           \
  X(memory_pressure_settings_set_memory_limit)              \
  X(memory_pressure_settings_set_conservative_threshold)    \
  X(memory_pressure_settings_set_strict_threshold)          \
  X(memory_pressure_settings_set_kill_threshold)            \
  X(memory_pressure_settings_set_poll_interval)             \
  X(memory_pressure_settings_free)                          \
  X(settings_new)                                           \
  X(settings_set_enable_javascript)                         \
  X(settings_set_hardware_acceleration_policy)              \
  X(web_view_get_type)                                      \
  X(web_view_set_settings)                                  \
  X(web_view_load_uri)                                      \
  X(web_view_load_alternate_html)                           \
  X(web_view_get_uri)                                       \
  X(web_view_can_go_back)                                   \
  X(web_view_can_go_forward)                                \
  X(web_view_go_back)                                       \
  X(web_view_go_forward)                                    \
  X(web_view_reload)                                        \
  X(web_view_get_title)                                     \
  X(web_view_get_is_web_process_responsive)                 \
  X(web_view_can_execute_editing_command)                   \
  X(web_view_terminate_web_process)                         \
  X(navigation_policy_decision_get_navigation_action)       \
  X(navigation_action_get_request)                          \
  X(navigation_action_is_user_gesture)                      \
  X(navigation_action_get_navigation_type)                  \
  X(navigation_action_is_redirect)                          \
  X(response_policy_decision_get_request)                   \
  X(response_policy_decision_is_mime_type_supported)        \
  X(uri_request_get_uri)                                    \
  X(policy_decision_ignore)
// clang-format on
