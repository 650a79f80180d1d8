// Holds the registry database locked, as another program busy with it would.
//
//   stress_reglock FILE SECONDS writer    a write transaction (BEGIN EXCLUSIVE): readers go on
//   stress_reglock FILE SECONDS readers   the file locked for readers too (locking_mode EXCLUSIVE)
//
// Prints "locked" once the lock is held, keeps it for SECONDS (or until killed), rolls back (the
// file keeps its content), prints "released" and ends with 0.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "stress_reglock: %s: %s\n", sql, error != nullptr ? error : "?");
  sqlite3_free(error);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[3], "writer") != 0 && std::strcmp(argv[3], "readers") != 0)) {
    std::fprintf(stderr, "usage: stress_reglock FILE SECONDS writer|readers\n");
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "stress_reglock: cannot open %s\n", argv[1]);
    return 1;
  }
  sqlite3_busy_timeout(db, 10000);
  const bool readers = std::strcmp(argv[3], "readers") == 0;
  if (readers && !Exec(db, "PRAGMA locking_mode = EXCLUSIVE")) return 1;
  // A write inside the transaction takes the write lock (and, in exclusive mode, the whole file).
  if (!Exec(db, "BEGIN EXCLUSIVE") || !Exec(db, "SELECT count(*) FROM sqlite_master") ||
      !Exec(db, "CREATE TABLE stress_reglock_probe(x)")) {
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  sleep(static_cast<unsigned>(std::atoi(argv[2])));
  Exec(db, "ROLLBACK");
  sqlite3_close(db);
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}
