#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>

#include "platform/registry/busy_wait.h"
#include "platform/registry/companion_files.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry_seed.h"

namespace tv::registry {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The error for a failed attempt to make the file or its folders at `what`, with errno's text as
// its cause. A path where the file may never be made (no right to, a file where a folder should
// be, a name too long) is refused, as a registry that may not be made; a full or failing disk is
// a file system failure, which may pass.
SqlError ErrorForErrno(const std::string& what, int error) {
  LONG code = ERROR_REGISTRY_IO_FAILED;
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EEXIST:
    case ENAMETOOLONG:
    case ELOOP:
      code = ERROR_ACCESS_DENIED;
      break;
    case ENOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    default:
      break;
  }
  return SqlError{code, SQLITE_OK, what + ": " + g_strerror(error)};
}

// Says once per process that the registry cannot be made where it is to be, and why.
void WarnNotMade(const std::string& path, const SqlError& error) {
  static bool told = false;
  if (told) return;
  told = true;
  g_warning("registry %s cannot be made (%s): the programs go on without it", path.c_str(),
            error.message.c_str());
}

// Creates the missing folders of `folder` with mode 0700.
void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      throw ErrorForErrno("folder " + prefix, errno);
    }
    if (slash == std::string::npos) return;
  }
}

// Creates an empty file 0600 unless one exists; an empty file becomes a new registry.
void CreateEmptyFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return;
  if (errno != ENOENT) throw ErrorForErrno(path, errno);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EEXIST) throw ErrorForErrno(path, errno);
  if (fd >= 0) close(fd);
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

void Open(const std::string& path, const std::string& name, int flags, Db* db) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  db->reset(raw);
  Check(raw, rc);
  sqlite3_extended_result_codes(raw, 1);
  InstallBusyWait(raw, path);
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

// What a database without the registry's application id gives: someone else's database.
SqlError NotARegistry() {
  return SqlError{ERROR_BADDB, SQLITE_OK, "the database is not a registry"};
}

// Opens a registry that may only be read; `immutable` reads a WAL file whose folder refuses
// the shared-memory file that readers need.
void OpenForReading(const std::string& path, Connection* out) {
  Db db;
  Open(path, FileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db);
  Header header = ReadHeader(db.get());
  if (header.tables == 0) {  // nothing to read, and no right to create
    throw SqlError{ERROR_ACCESS_DENIED, SQLITE_OK, "an empty file that may only be read"};
  }
  if (header.applicationId != kApplicationId) throw NotARegistry();
  out->db = std::move(db);
  out->readOnly = true;
}

void OpenChecked(const std::string& path, Connection* out) {
  try {
    CreateEmptyFile(path);
  } catch (const SqlError& error) {
    WarnNotMade(path, error);
    throw;
  }
  if (!EmptyOrDatabase(path)) throw ErrorFor(nullptr, SQLITE_NOTADB);
  if (LONG rc = SetAsideStrangeCompanions(path); rc != ERROR_SUCCESS) {
    throw SqlError{rc, SQLITE_OK, "a log beside it that is not its own cannot be moved aside"};
  }
  MatchCompanionModes(path);
  out->path = path;
  out->identity = IdentityOf(path);
  Db db;
  Open(path, path, SQLITE_OPEN_READWRITE, &db);
  Header header;
  try {
    header = ReadHeader(db.get());
  } catch (const SqlError& error) {
    if (error.code != ERROR_ACCESS_DENIED) throw;
    return OpenForReading(path, out);
  }
  if (header.tables != 0 && header.applicationId != kApplicationId) throw NotARegistry();
  bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
  if (!readOnly) {
    try {
      Exec(db.get(), "PRAGMA journal_mode = WAL");
    } catch (const SqlError& error) {
      if (error.code != ERROR_ACCESS_DENIED) throw;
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

SqlError OpenRegistryFile(Connection* out) {
  try {
    OpenChecked(RegistryFilePath(), out);
    return SqlError{ERROR_SUCCESS};
  } catch (const SqlError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return SqlError{ERROR_NOT_ENOUGH_MEMORY};
  }
}

}  // namespace tv::registry
