// A private scratch folder for a fuzz target, holding its registry file and runtime folder, so
// that no run touches the machine's own registry. Made once per process and removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& FuzzScratchDir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnview-fuzz.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    setenv("TARNVIEW_REGISTRY", (tmpl + "/registry.db").c_str(), 1);
    setenv("TARNVIEW_RUNTIME_DIR", (tmpl + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
    static const std::string removed = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return tmpl;
  }();
  return dir;
}
