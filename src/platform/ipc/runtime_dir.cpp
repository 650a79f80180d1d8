#include "platform/ipc/runtime_dir.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

std::string ChosenDir() {
  if (const char* dir = std::getenv("TARNVIEW_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/tarnview";
  }
  return "/tmp/tarnview-" + std::to_string(geteuid());
}

// Why the folder may not be used; empty when it may.
std::string Problem(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::string("cannot be made: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by others";
  return {};
}

// Says once per folder and process why it is refused and what the viewer does instead.
void WarnRefused(const std::string& dir, const std::string& problem) {
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard guard(lock);
  if (!told.insert(dir).second) return;
  g_warning(
      "runtime folder %s %s: not used; every start opens its own window and the script "
      "setting is left as it is",
      dir.c_str(), problem.c_str());
}

// The checked folder; a refused one is said when bWarn.
std::string CheckedDir(bool bWarn) {
  std::string dir = ChosenDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (mkdir(dir.c_str(), 0700) != 0 && errno == ENOENT) {
    // A private folder whose parents are missing too (a fresh scratch folder).
    g_mkdir_with_parents(dir.c_str(), 0700);
  }
  if (const std::string problem = Problem(dir); !problem.empty()) {
    if (bWarn) WarnRefused(dir, problem);
    return {};
  }
  return dir;
}

}  // namespace

std::string RuntimeDir() {
  return CheckedDir(true);
}

std::string RuntimeDirUnsaid() {
  return CheckedDir(false);
}

std::string NameHash(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                  text.size()),
      &g_free);
  return hex ? std::string(hex.get()) : std::string();
}
