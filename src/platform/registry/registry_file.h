// Where the registry file lives and how it is opened: created 0600 in a 0700 folder and seeded
// when missing, used in WAL mode, and never written when it is not a registry database.
#pragma once

#include <string>

#include "platform/registry/sqlite_handle.h"

namespace tv::registry {

// $TARNVIEW_REGISTRY when set, else $XDG_DATA_HOME/tarnview/registry.db, else
// ~/.local/share/tarnview/registry.db.
std::string RegistryFilePath();

struct Connection {
  Db db;
  bool readOnly = false;  // the file or its folder may only be read: every write is refused
};

// Opens (and when missing creates and seeds) the registry file. ERROR_SUCCESS or the code that
// every call then reports.
LONG OpenRegistryFile(Connection* out);

}  // namespace tv::registry
