#include "platform/control/engine_library.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

#include "platform/control/engine_deep_bind.h"
#include "platform/debug_log.h"
#include "platform/process/process.h"

namespace {

// Turns the address dlsym found into the slot's own function type; the one cast of this layer.
template <typename F>
bool Resolve(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

// Every function of EngineApi, looked up by its name. Returns whether all were found; *pMissing
// names the first one that was not.
bool ResolveAll(void* handle, EngineApi& api, std::string* pMissing) {
  bool ok = true;
  auto one = [&](const char* name, auto& slot) {
    if (!Resolve(handle, name, slot) && ok) {
      ok = false;
      *pMissing = name;
    }
  };
#define TV_ENGINE_LOOKUP(name) one("webkit_" #name, api.name);
  TV_ENGINE_FUNCTIONS(TV_ENGINE_LOOKUP)
#undef TV_ENGINE_LOOKUP
  return ok;
}

// The one engine library of the process, once a file has proved to be one.
std::unique_ptr<EngineLibrary>& LoadedEngine() {
  static std::unique_ptr<EngineLibrary> engine;
  return engine;
}

// The engine sets up EGL in this process too when it starts its web process, although this
// process draws nothing with it (no compositing, no DMA-BUF renderer): with a software
// rasteriser that loads LLVM, 13 MiB and about 40 ms of the first navigation. The EGL library
// (libglvnd) reads the drivers it may use once, at its first call: made here with an empty
// list, the engine finds no EGL display in this process and draws through shared memory. The
// list is empty only for that moment, so the engine's web process, which needs EGL, and
// programs started later find the drivers as before. A list the user set is left alone.
void KeepDriversOutOfThisProcess() {
  static bool bDone = false;
  if (bDone || std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") != nullptr) return;
  bDone = true;
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!egl) return;
  using GetDisplay = void* (*)(void*);
  if (auto getDisplay = reinterpret_cast<GetDisplay>(dlsym(egl, "eglGetDisplay"))) {
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", 1);
    getDisplay(nullptr);
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  }
  dlclose(egl);
}

// A load begun on its own thread; joined before the engine is used, or as the process ends.
struct PendingLoad {
  ~PendingLoad() { Wait(); }
  void Wait() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

PendingLoad& Pending() {
  static PendingLoad pending;
  return pending;
}

}  // namespace

void SetEngineEnvironment() {
  SetOwnEnvironmentVariable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

EngineLibrary::EngineLibrary(std::string fileName, void* handle)
    : m_fileName(std::move(fileName)), m_handle(handle) {}

EngineLibrary::EngineLibrary(EngineLibrary&& other) noexcept
    : m_fileName(std::move(other.m_fileName)),
      m_handle(std::exchange(other.m_handle, nullptr)),
      m_api(std::exchange(other.m_api, EngineApi{})),
      m_bComplete(std::exchange(other.m_bComplete, false)) {}

EngineLibrary& EngineLibrary::operator=(EngineLibrary&& other) noexcept {
  if (this != &other) {
    if (m_handle) dlclose(m_handle);
    m_fileName = std::move(other.m_fileName);
    m_handle = std::exchange(other.m_handle, nullptr);
    m_api = std::exchange(other.m_api, EngineApi{});
    m_bComplete = std::exchange(other.m_bComplete, false);
  }
  return *this;
}

EngineLibrary::~EngineLibrary() {
  if (m_handle) dlclose(m_handle);
}

void StartEngineLibraryLoad(const std::string& fileName) {
  // The engine's slot is made first, so that it outlives the pending load, whose end the
  // process waits for as it exits.
  if (LoadedEngine()) return;
  PendingLoad& pending = Pending();
  if (pending.thread.joinable()) return;
  SetEngineEnvironment();
  pending.thread = std::thread([fileName] {
    // Through GLib's module loader, which holds its own lock around the load: the engine's
    // libraries open modules from their constructors, and a module the toolkit opens meanwhile
    // on the main thread must wait for the whole load rather than take GLib's lock first and
    // then wait for the dynamic loader's, which this load holds.
    LogStartStep("engine library load begun");
    DeepBoundLoad deep(fileName);
    GModule* module = deep.Tried() ? nullptr : g_module_open(fileName.c_str(), G_MODULE_BIND_LOCAL);
    EngineLibrary::Load(fileName, nullptr);
    LogStartStep("engine library loaded");
    if (module) g_module_close(module);  // an engine stays open through its own handle
  });
}

const EngineLibrary* OpenEngineLibrary(const std::string& fileName, std::string* pError) {
  // An early load's result is the engine's state like any other: a file that failed to load
  // then is simply tried again.
  Pending().Wait();
  SetEngineEnvironment();
  const EngineLibrary* engine = EngineLibrary::Load(fileName, pError);
  static bool bTaken = false;
  if (engine && !bTaken) {
    bTaken = true;
    KeepDriversOutOfThisProcess();
    LogStartStep("engine library taken");
  }
  return engine;
}

const EngineLibrary* EngineLibrary::Load(const std::string& fileName, std::string* pError) {
  std::string ignored;
  std::string& error = pError ? *pError : ignored;
  std::unique_ptr<EngineLibrary>& engine = LoadedEngine();
  if (engine) {
    if (engine->FileName() != fileName) {
      error = "another engine library is loaded: " + engine->FileName();
      return nullptr;
    }
    if (!engine->IsComplete()) {
      error = fileName + " lacks a function the control needs";
      return nullptr;
    }
    return engine.get();
  }

  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "cannot load " + fileName;
    return nullptr;
  }
  EngineLibrary library(fileName, handle);
  std::string missing;
  library.m_bComplete = ResolveAll(handle, library.m_api, &missing);
  if (!library.m_api.get_major_version) {
    // Not an engine: it brought no libsoup with it, so it may go again.
    error = fileName + " is not a web engine library";
    return nullptr;
  }
  // An engine's threads run on until the process ends; unloading it under them would crash the
  // exit, so it stays mapped after every dlclose.
  if (void* pinned = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
    dlclose(pinned);
  }
  engine = std::make_unique<EngineLibrary>(std::move(library));
  if (!engine->IsComplete()) {
    error = fileName + " lacks " + missing;
    return nullptr;
  }
  return engine.get();
}
