#include "platform/registry/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tv::registry {

namespace {

// The first 16 bytes of every SQLite database; they never change while it is one.
constexpr char kMagic[] = "SQLite format 3";  // with its zero, 16 bytes

}  // namespace

bool EmptyOrDatabase(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // SQLite's open says what is wrong
  char header[sizeof kMagic] = {};
  const ssize_t got = pread(fd, header, sizeof header, 0);
  close(fd);
  return got == 0 || (got == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0);
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

std::string DamageOf(sqlite3* db, const std::string& path, const FileIdentity& opened) {
  const FileIdentity now = IdentityOf(path);
  if (now.inode == 0) return "was removed";
  if (now.device != opened.device || now.inode != opened.inode) {
    return "was replaced by another file";
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods) {
    return "";
  }
  char header[sizeof kMagic] = {};
  // A short read fills the rest with zeros, which no header matches.
  const int rc = file->pMethods->xRead(file, header, sizeof header, 0);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return "";  // not known to be damaged
  return std::memcmp(header, kMagic, sizeof header) == 0 ? "" : "was truncated or overwritten";
}

}  // namespace tv::registry
