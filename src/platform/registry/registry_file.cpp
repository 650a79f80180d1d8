#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/registry/busy_wait.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry_seed.h"

namespace tv::registry {

namespace {

// Marks a database as a registry ("TVRG"); a database without it is someone else's and is only
// ever read to find that out.
constexpr int64_t kApplicationId = 0x54565247;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

LONG ResultForErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// Creates the missing folders of `folder` with mode 0700.
LONG MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return ResultForErrno(errno);
    }
    if (slash == std::string::npos) return ERROR_SUCCESS;
  }
}

// Creates an empty file 0600 unless one exists; an empty file becomes a new registry.
LONG CreateEmptyFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return ERROR_SUCCESS;
  if (errno != ENOENT) return ResultForErrno(errno);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (LONG rc = MakeFolders(path.substr(0, slash)); rc != ERROR_SUCCESS) return rc;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? ERROR_SUCCESS : ResultForErrno(errno);
  close(fd);
  return ERROR_SUCCESS;
}

// A file: URI for the path, with the characters that URIs reserve escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?" + query;
}

struct Header {
  int64_t tables = 0;
  int64_t applicationId = 0;
};

// Reads what the file is; reading never changes it.
Header ReadHeader(sqlite3* db) {
  Header header;
  Statement tables(db, "SELECT count(*) FROM sqlite_master");
  if (tables.Step()) header.tables = tables.Int(0);
  Statement id(db, "PRAGMA application_id");
  if (id.Step()) header.applicationId = id.Int(0);
  return header;
}

LONG Open(const std::string& path, const std::string& name, int flags, Db* db) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  db->reset(raw);
  if (rc != SQLITE_OK) return ResultForSqlite(rc);
  sqlite3_extended_result_codes(raw, 1);
  InstallBusyWait(raw, path);
  return ERROR_SUCCESS;
}

// Creates the tables and the seed, once, in the transaction that makes the file a registry.
void Initialise(sqlite3* db) {
  Exec(db, "BEGIN IMMEDIATE");
  try {
    if (ReadHeader(db).tables == 0) {
      CreateTables(db);
      WriteSeed(db);
      Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
      Exec(db, "PRAGMA user_version = 1");
    }
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Opens a registry that may only be read; `immutable` reads a WAL file whose folder refuses
// the shared-memory file that readers need.
LONG OpenForReading(const std::string& path, Connection* out) {
  Db db;
  if (LONG rc =
          Open(path, FileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db);
      rc != ERROR_SUCCESS) {
    return rc;
  }
  Header header = ReadHeader(db.get());
  if (header.tables == 0) return ERROR_ACCESS_DENIED;  // nothing to read, and no right to create
  if (header.applicationId != kApplicationId) return ERROR_BADDB;
  out->db = std::move(db);
  out->readOnly = true;
  return ERROR_SUCCESS;
}

LONG OpenChecked(const std::string& path, Connection* out) {
  if (LONG rc = CreateEmptyFile(path); rc != ERROR_SUCCESS) return rc;
  Db db;
  if (LONG rc = Open(path, path, SQLITE_OPEN_READWRITE, &db); rc != ERROR_SUCCESS) return rc;
  Header header;
  try {
    header = ReadHeader(db.get());
  } catch (const SqlError& error) {
    if (error.code == ERROR_ACCESS_DENIED) return OpenForReading(path, out);
    return error.code;
  }
  if (header.tables != 0 && header.applicationId != kApplicationId) return ERROR_BADDB;
  bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
  if (!readOnly) {
    try {
      Exec(db.get(), "PRAGMA journal_mode = WAL");
    } catch (const SqlError& error) {
      if (error.code != ERROR_ACCESS_DENIED) return error.code;
      readOnly = true;
    }
  }
  if (readOnly) {
    db.reset();
    return OpenForReading(path, out);
  }
  if (header.tables == 0) Initialise(db.get());
  out->db = std::move(db);
  out->readOnly = false;
  return ERROR_SUCCESS;
}

}  // namespace

std::string RegistryFilePath() {
  std::string path = Env("TARNVIEW_REGISTRY");
  if (!path.empty()) return path;
  std::string dataHome = Env("XDG_DATA_HOME");
  if (dataHome.empty() || dataHome[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    dataHome = home + "/.local/share";
  }
  return dataHome + "/tarnview/registry.db";
}

LONG OpenRegistryFile(Connection* out) {
  try {
    return OpenChecked(RegistryFilePath(), out);
  } catch (const SqlError& error) {
    return error.code;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace tv::registry
