// Owners for an SQLite connection and its prepared statements, and the registry's result code for
// an SQLite failure. Inside the registry an SQLite failure travels as SqlError, which keeps
// SQLite's own result code and message beside the mapped code; the calls of registry.h catch it,
// log its cause and return its code.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace tv::registry {

// The system's result code for an SQLite result code.
LONG ResultForSqlite(int rc);

struct SqlError {
  LONG code;                 // the system's result code the callers see
  int sqlite = 0;            // SQLite's extended result code
  std::string message = {};  // sqlite3_errmsg (or sqlite3_errstr) at the time of the failure
};

// The error for SQLite's result `rc` on `db` (db may be null: the message is then SQLite's
// generic text for the code).
SqlError ErrorFor(sqlite3* db, int rc);

// Throws ErrorFor(db, rc) for any result other than SQLITE_OK.
void Check(sqlite3* db, int rc);

// "error 1009 (SQLite 26: file is not a database)": the cause as the logs give it.
std::string Describe(const SqlError& error);

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Runs statements without parameters or results (PRAGMA, BEGIN, COMMIT, CREATE).
void Exec(sqlite3* db, const char* sql);

// One prepared statement. Texts and blobs are bound by value, never pasted into SQL.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const BYTE* data, size_t size);

  // True while a row is available; false when done.
  bool Step();
  // Steps a statement that yields no rows.
  void Run();

  int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<BYTE> Blob(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

}  // namespace tv::registry
