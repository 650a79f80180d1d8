#include "platform/ipc/runtime_dir.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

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

bool IsSafeDir(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string RuntimeDir() {
  std::string dir = ChosenDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (mkdir(dir.c_str(), 0700) != 0 && errno == ENOENT) {
    // A private folder whose parents are missing too (a fresh scratch folder).
    g_mkdir_with_parents(dir.c_str(), 0700);
  }
  if (IsSafeDir(dir)) return dir;
  g_debug("runtime folder: %s is missing, not this user's or writable by others", dir.c_str());
  return std::string();
}

std::string NameHash(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                  text.size()),
      &g_free);
  return hex ? std::string(hex.get()) : std::string();
}
