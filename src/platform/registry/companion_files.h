// What lies beside the registry file: SQLite's write-ahead log (-wal), its shared index (-shm)
// and a rollback journal (-journal), which SQLite replays into the database at the next open.
//
// A log or journal that does not belong to the registry (another database's, or one left beside
// an older copy put back from a backup) would replace the registry's content when replayed. So,
// before a process first opens the registry, a non-empty -wal or -journal that no running program
// has open is tried on a private copy: when the registry with it is not sound (SQLite's
// integrity check, the registry's application id) while the file alone is, it is renamed to
// "<file>-wal.set-aside-<date>-<pid>" instead of being replayed, and a g_warning says where it
// went. Beside an empty file (a registry truncated to nothing) such a file is set aside likewise,
// and the registry is made anew. A file that is no registry even alone is left as it is, with
// everything beside it.
//
// -wal and -shm that belong to this user are given the database file's permissions, so that a
// read-only episode (the file at 0400 for a while, when SQLite makes them read-only too) leaves
// nothing that refuses writes once the file may be written again.
#pragma once

#include <string>

#include "platform/types.h"

namespace tv::registry {

// Sets aside a -wal or -journal beside `path` that would damage it. ERROR_SUCCESS, or ERROR_BADDB
// when one that would damage it cannot be moved (the registry must then not be opened).
LONG SetAsideStrangeCompanions(const std::string& path);

// Gives this user's -wal and -shm beside `path` the permissions of the file at `path`.
void MatchCompanionModes(const std::string& path);

}  // namespace tv::registry
