/*
 * Runs SQL through prepared statements and turns SQLite failures into thrown SqlError values that
 * carry a system result code. A Statement is prepared by its constructor, then bound, then
 * stepped, and its columns are read while Step has returned true. Nothing here resets a statement,
 * so its parameters must be bound before the first Step. Column reads are not checked for errors.
 */
#include "platform/registry/sqlite_handle.h"

namespace tv::registry {

LONG ResultForSqlite(int rc) {
  // An extended code keeps its primary code in the low byte: 1032 (0x408) becomes 8,
  // SQLITE_READONLY, and so ERROR_ACCESS_DENIED.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // a database without the registry's tables
      return ERROR_BADDB;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
    case SQLITE_MISUSE:
      return ERROR_INVALID_PARAMETER;
    default:  // SQLITE_IOERR, SQLITE_FULL, SQLITE_BUSY, SQLITE_LOCKED, SQLITE_PROTOCOL, ...
      return ERROR_REGISTRY_IO_FAILED;
  }
}

SqlError ErrorFor(sqlite3* db, int rc) {
  // sqlite3_errmsg describes the connection's last failure, which is this one only when the
  // connection still reports this code.
  const bool own = db != nullptr && sqlite3_extended_errcode(db) == rc;
  // The text is copied into the error here because SQLite may overwrite its buffer on the next
  // call for this connection.
  return SqlError{ResultForSqlite(rc), rc, own ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

// SQLITE_ROW and SQLITE_DONE throw here too, so Step tests its own result instead of calling this.
void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw ErrorFor(db, rc);
}

std::string Describe(const SqlError& error) {
  std::string text = "error " + std::to_string(error.code);
  // With code 5 and no SQLite code, the result is "error 5" for an empty message and "error 5 (x)"
  // for the message "x".
  if (error.sqlite != SQLITE_OK) {
    text += " (SQLite " + std::to_string(error.sqlite) + ": " + error.message + ")";
  } else if (!error.message.empty()) {
    text += " (" + error.message + ")";
  }
  return text;
}

namespace {

void CheckBind(sqlite3_stmt* stmt, int rc) {
  Check(sqlite3_db_handle(stmt), rc);
}

}  // namespace

void Exec(sqlite3* db, const char* sql) {
  Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

Statement::Statement(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // Ownership is taken before the check, so the member's destructor finalizes whatever was
  // prepared even when Check throws out of the constructor.
  m_stmt.reset(stmt);
  Check(db, rc);
}

// Parameter indexes start at 1, while column indexes start at 0. Returning the statement lets
// binds be chained.
Statement& Statement::Bind(int index, int64_t value) {
  CheckBind(m_stmt.get(), sqlite3_bind_int64(m_stmt.get(), index, value));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text before returning, so the view may end right after
  // the call.
  CheckBind(m_stmt.get(), sqlite3_bind_text64(m_stmt.get(), index, text.data(), text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::BindBlob(int index, const BYTE* data, size_t size) {
  // A null pointer would bind SQL NULL; an empty value is an empty blob.
  if (size == 0) {
    CheckBind(m_stmt.get(), sqlite3_bind_zeroblob(m_stmt.get(), index, 0));
  } else {
    CheckBind(m_stmt.get(), sqlite3_bind_blob64(m_stmt.get(), index, data, size, SQLITE_TRANSIENT));
  }
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(m_stmt.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw ErrorFor(sqlite3_db_handle(m_stmt.get()), rc);
}

void Statement::Run() {
  while (Step()) {
  }
}

int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(m_stmt.get(), column);
}

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
  // The size is asked for after the text, because sqlite3_column_text may convert the value and
  // the count must be that of the converted form.
  int size = sqlite3_column_bytes(m_stmt.get(), column);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

std::vector<BYTE> Statement::Blob(int column) const {
  const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt.get(), column));
  int size = sqlite3_column_bytes(m_stmt.get(), column);
  // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as an
  // empty vector.
  return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

}  // namespace tv::registry
