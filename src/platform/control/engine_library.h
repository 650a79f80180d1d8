// EngineLibrary: one web engine library (WebKitGTK 4.1 or 4.0), opened with dlopen, never linked.
//
// The library object owns its dlopen handle and the table of the engine functions the control
// calls: each is named once, in engine_functions.h, typed from the engine's own declaration and
// resolved once when the library is opened. Both WebKitGTK APIs have the same C functions; the
// 4.1 headers give the types.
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

#include "platform/control/engine_functions.h"

#include <memory>
#include <string>

// The engine functions the control calls, one member for each name of TV_ENGINE_FUNCTIONS,
// typed as the engine declares webkit_<name>.
struct EngineApi {
#define TV_ENGINE_MEMBER(name) decltype(&webkit_##name) name = nullptr;
  TV_ENGINE_FUNCTIONS(TV_ENGINE_MEMBER)
#undef TV_ENGINE_MEMBER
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

// Sets the engine's own variables that are still unset (its DMA-BUF renderer off: it would set
// up EGL and the software rasteriser in this process, about 60 ms of every start, for pages
// drawn without compositing anyway). Call it before any thread starts: setenv beside a thread
// that reads the environment is unsafe. The loads below call it too, for programs that did not.
void SetEngineEnvironment();

// Begins opening fileName on a thread of its own, so that the 100 ms or so of loading the engine
// run while the window is built; OpenEngineLibrary takes the result (an error included) as its
// own. Call it on the main thread once the toolkit has started. The engine's variables belong
// in the environment before any thread starts (SetEngineEnvironment, from the viewer's main);
// this function and OpenEngineLibrary set any still unset. Nothing of the engine runs on that
// thread but its loading (the engine takes the thread of its first call as its main thread), and a
// process that ends before using the engine waits for the load to finish. Does nothing when a
// library is open or being opened already.
void StartEngineLibraryLoad(const std::string& fileName);
