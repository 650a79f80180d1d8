#include "platform/registry/companion_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/registry/key_tree.h"
#include "platform/registry/sqlite_handle.h"

namespace tv::registry {

namespace {

namespace fs = std::filesystem;

// SQLite's locks (os_unix.c): every connection to a WAL database holds a read lock on the
// "dead man switch" byte of the -shm file while it is open; connections of other journal modes
// lock bytes of the database file from its pending byte on.
constexpr off_t kShmDeadManSwitch = 128;
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kLockBytes = 512;

struct Companion {
  const char* suffix;
  const char* what;  // for the warning
};
constexpr Companion kReplayed[] = {{"-wal", "write-ahead log"}, {"-journal", "rollback journal"}};

// Whether another process holds a lock on `file` in that byte range (locks of this process do
// not count; this process has no connection open yet).
bool LockedByOthers(const std::string& file, off_t start, off_t length) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  const bool locked = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// A running program has the database open: what lies beside it is that program's own.
bool InUse(const std::string& path) {
  return LockedByOthers(path + "-shm", kShmDeadManSwitch, 1) ||
         LockedByOthers(path, kPendingByte, kLockBytes);
}

// Whether the database at `file` (with whatever lies beside it) is a sound registry. Opening it
// replays its log or journal into it: only ever called on a private copy.
bool IsSoundRegistry(const std::string& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return false;
  try {
    Statement check(db.get(), "PRAGMA integrity_check(1)");
    if (!check.Step() || check.Text(0) != "ok") return false;
    Statement id(db.get(), "PRAGMA application_id");
    return id.Step() && id.Int(0) == kApplicationId;
  } catch (const SqlError&) {
    return false;
  }
}

// A private folder that is removed with everything in it at the end of its scope.
class ScratchFolder {
 public:
  ScratchFolder() {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("tarnview-registry-XXXXXX", &error);
    if (dir) m_path = dir;
    g_free(dir);
    g_clear_error(&error);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Copies the registry, and the companion when `suffix` is given, into the folder; the path of
// the copy, or "" when a copy failed.
std::string CopyInto(const std::string& folder, const std::string& path, const char* suffix) {
  const std::string copy = folder + "/registry.db";
  std::error_code error;
  for (const char* s : {"", "-wal", "-journal", "-shm"}) fs::remove(copy + s, error);
  const auto options = fs::copy_options::overwrite_existing;
  if (!fs::copy_file(path, copy, options, error)) return "";
  if (suffix && !fs::copy_file(path + suffix, copy + suffix, options, error)) return "";
  // The copies are replayed into, whatever the originals' permissions.
  const auto own = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(copy, own, error);
  if (suffix) fs::permissions(copy + suffix, own, error);
  return copy;
}

// Why the companion would damage the registry; "" when it belongs to it (or when that cannot be
// told, and so it is left to SQLite as before).
std::string Damage(const std::string& path, const Companion& companion, off_t registrySize) {
  if (registrySize == 0) return "belongs to no registry (the file is empty)";
  ScratchFolder scratch;
  if (scratch.path().empty()) return "";
  std::string copy = CopyInto(scratch.path(), path, companion.suffix);
  if (copy.empty() || IsSoundRegistry(copy)) return "";
  copy = CopyInto(scratch.path(), path, nullptr);
  if (copy.empty() || !IsSoundRegistry(copy)) return "";  // no registry without it either
  return "does not belong to it";
}

std::string AsideName(const std::string& file) {
  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
  std::string name = file + ".set-aside-" + (stamp ? stamp : "0") + "-" + std::to_string(getpid());
  g_free(stamp);
  g_date_time_unref(now);
  return name;
}

}  // namespace

LONG SetAsideStrangeCompanions(const std::string& path) {
  struct stat registry {};
  if (stat(path.c_str(), &registry) != 0 || !S_ISREG(registry.st_mode)) return ERROR_SUCCESS;
  for (const Companion& companion : kReplayed) {
    const std::string file = path + companion.suffix;
    struct stat before {};
    if (lstat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size == 0) {
      continue;
    }
    if (InUse(path)) return ERROR_SUCCESS;
    const std::string damage = Damage(path, companion, registry.st_size);
    if (damage.empty()) continue;
    // Moved only while it is still the file that was tried and no program has opened the
    // registry since.
    struct stat now {};
    if (lstat(file.c_str(), &now) != 0 || now.st_ino != before.st_ino || InUse(path)) continue;
    const std::string aside = AsideName(file);
    if (rename(file.c_str(), aside.c_str()) != 0) {
      if (errno == ENOENT) continue;  // another program starting set it aside
      g_warning("registry %s: the %s beside it %s and cannot be moved aside (%s): not used",
                path.c_str(), companion.what, damage.c_str(), g_strerror(errno));
      return ERROR_BADDB;
    }
    g_warning("registry %s: the %s beside it %s: not replayed, kept as %s", path.c_str(),
              companion.what, damage.c_str(), aside.c_str());
  }
  return ERROR_SUCCESS;
}

void MatchCompanionModes(const std::string& path) {
  struct stat registry {};
  if (stat(path.c_str(), &registry) != 0 || registry.st_uid != geteuid()) return;
  const mode_t mode = registry.st_mode & 0777;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string file = path + suffix;
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if ((st.st_mode & 0777) != mode) chmod(file.c_str(), mode);
  }
}

}  // namespace tv::registry
