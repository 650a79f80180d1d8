#include "platform/control/engine_deep_bind.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/files/program_folder.h"

namespace {

constexpr const char* kBindModule = "tarnview-engine-bind.so";

bool g_bDeepBindAllowed = false;

// The bind module in the program folder; empty when it is not there.
std::string BindModulePath() {
  const std::string& folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string module = folder + "/" + kBindModule;
  std::error_code error;
  return std::filesystem::is_regular_file(module, error) ? module : std::string();
}

}  // namespace

void AllowDeepBoundEngine() {
#ifndef __SANITIZE_ADDRESS__
  g_bDeepBindAllowed = true;
#endif
}

DeepBoundLoad::DeepBoundLoad(const std::string& fileName) {
  if (!g_bDeepBindAllowed) return;
  const std::string path = BindModulePath();
  if (path.empty()) {
    g_debug("no %s beside the program: the engine library binds to the program's first",
            kBindModule);
    return;
  }
  // Opened by the dynamic loader alone first, to give it the engine's file: it links only libc
  // and runs nothing as it loads. GLib's open then finds it loaded and calls its check.
  void* bind = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (bind == nullptr) return;
  auto* file = static_cast<const char**>(dlsym(bind, "tv_engine_file"));
  auto* engine = static_cast<void**>(dlsym(bind, "tv_engine_handle"));
  if (file != nullptr && engine != nullptr) {
    *file = fileName.c_str();
    m_module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    m_engine = std::exchange(*engine, nullptr);
    *file = nullptr;
  }
  dlclose(bind);  // GLib's module holds it open
  if (m_engine != nullptr) g_debug("%s opened bound to its own libraries first", fileName.c_str());
}

DeepBoundLoad::~DeepBoundLoad() {
  if (m_engine != nullptr) dlclose(m_engine);
  if (m_module != nullptr) g_module_close(m_module);
}
