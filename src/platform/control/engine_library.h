// EngineLibrary: one web engine library (WebKitGTK 4.1 or 4.0), opened with dlopen, never linked.
//
// The library object owns its dlopen handle and the table of the engine functions the control
// calls, each declared once below with its type and resolved once when the library is opened.
// Both WebKitGTK APIs have the same C functions; the 4.1 headers give the types.
//
// Only one WebKitGTK library is ever loaded into a process: 4.0 and 4.1 link different libsoup
// versions, and libsoup aborts the process when it finds the other one loaded. So the first
// library that turns out to be a WebKitGTK engine (it has webkit_get_major_version) is kept for
// the life of the process, whether or not it has every other function, and a request for any
// other library file is refused from then on. A file that does not load, or loads but is no
// engine, is closed again and counts for nothing. An engine stays mapped until the process ends
// (its threads outlive every handle).
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

// The engine functions the control calls.
struct EngineApi {
  decltype(&webkit_get_major_version) get_major_version = nullptr;
  decltype(&webkit_web_context_get_default) web_context_get_default = nullptr;
  decltype(&webkit_web_context_set_cache_model) web_context_set_cache_model = nullptr;
  decltype(&webkit_settings_new) settings_new = nullptr;
  decltype(&webkit_settings_set_enable_javascript) settings_set_enable_javascript = nullptr;
  decltype(&webkit_settings_set_hardware_acceleration_policy)
      settings_set_hardware_acceleration_policy = nullptr;
  decltype(&webkit_web_view_new_with_settings) web_view_new_with_settings = nullptr;
  decltype(&webkit_web_view_set_settings) web_view_set_settings = nullptr;
  decltype(&webkit_web_view_load_uri) web_view_load_uri = nullptr;
  decltype(&webkit_web_view_can_go_back) web_view_can_go_back = nullptr;
  decltype(&webkit_web_view_can_go_forward) web_view_can_go_forward = nullptr;
  decltype(&webkit_web_view_go_back) web_view_go_back = nullptr;
  decltype(&webkit_web_view_go_forward) web_view_go_forward = nullptr;
  decltype(&webkit_web_view_reload) web_view_reload = nullptr;
  decltype(&webkit_web_view_get_title) web_view_get_title = nullptr;
};

class EngineLibrary {
 public:
  EngineLibrary(EngineLibrary&& other) noexcept;
  EngineLibrary& operator=(EngineLibrary&& other) noexcept;
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;
  ~EngineLibrary();  // dlclose

  const std::string& FileName() const { return m_fileName; }
  // All functions of EngineApi were found.
  bool IsComplete() const { return m_bComplete; }
  const EngineApi& Api() const { return m_api; }

 private:
  friend const EngineLibrary* OpenEngineLibrary(const std::string& fileName, std::string* pError);
  friend void StartEngineLibraryLoad(const std::string& fileName);
  EngineLibrary(std::string fileName, void* handle);
  // Opens fileName, or takes the engine already open; the environment is set by the caller.
  static const EngineLibrary* Load(const std::string& fileName, std::string* pError);

  std::string m_fileName;
  void* m_handle = nullptr;
  EngineApi m_api;
  bool m_bComplete = false;
};

// The engine library of this process for fileName (a name dlopen searches for, or a path):
// opened on first use and kept. nullptr when the file does not load, is no engine, lacks one of
// the functions, or another engine library is already loaded; *pError then says which. Waits
// for a load that StartEngineLibraryLoad began.
const EngineLibrary* OpenEngineLibrary(const std::string& fileName, std::string* pError = nullptr);

// Begins opening fileName on a thread of its own, so that the 100 ms or so of loading the engine
// run while the window is built; OpenEngineLibrary takes the result (an error included) as its
// own. Call it on the main thread, before the toolkit's threads read the environment: it sets
// the engine's variables first. Nothing of the engine runs on that thread but its loading (the
// engine takes the thread of its first call as its main thread), and a process that ends before
// using the engine waits for the load to finish. Does nothing when a library is open or being
// opened already.
void StartEngineLibraryLoad(const std::string& fileName);
