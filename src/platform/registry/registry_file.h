// Where the registry file lives and how it is opened: created 0600 in a 0700 folder and seeded
// when missing, used in WAL mode, and never written when it is not a registry database. Before
// the open, what lies beside the file is put in order (companion_files.h). A path where no file
// can be made is said once per process with g_warning, naming the path and the cause.
#pragma once

#include <string>

#include "platform/registry/file_identity.h"
#include "platform/registry/sqlite_handle.h"

namespace tv::registry {

// $TARNVIEW_REGISTRY when set, else $XDG_DATA_HOME/tarnview/registry.db, else
// ~/.local/share/tarnview/registry.db.
std::string RegistryFilePath();

struct Connection {
  Db db;
  bool readOnly = false;  // the file or its folder may only be read: every write is refused
  std::string path;       // the file opened
  FileIdentity identity;  // which file that was, to notice it being replaced or truncated
};

// Opens (and when missing creates and seeds) the registry file. On failure, the error that every
// call then reports, with its cause (SQLite's code and message, or the system's).
SqlError OpenRegistryFile(Connection* out);

}  // namespace tv::registry
