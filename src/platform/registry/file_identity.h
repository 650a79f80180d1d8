// Whether the registry file is still the database a process opened. A file truncated, overwritten,
// removed or replaced while a program has it open is not: SQLite would then write the pages it
// holds into something that is no longer that database (a truncated file becomes a file of
// scattered pages that is no database at all), so the registry stops writing to it.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <string>

namespace tv::registry {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Whether the file at `path` is empty or starts with SQLite's header. SQLite takes a database's
// pages from its write-ahead log before it looks at the file, so a file that is no database at
// all is told by its first bytes, before any connection is opened to it.
bool EmptyOrDatabase(const std::string& path);

// The identity of the file at `path` now (zeros when there is none).
FileIdentity IdentityOf(const std::string& path);

// What happened to the file that `db` opened at `path` as `opened`: "" while the path still
// names it and it still starts with SQLite's header; else a phrase for the warning ("was
// truncated or overwritten"). Reads through the connection's own file: a descriptor of our own,
// once closed, would drop the connection's locks on the file.
std::string DamageOf(sqlite3* db, const std::string& path, const FileIdentity& opened);

}  // namespace tv::registry
