// What happens around the registry file: logs and journals left beside it, a read-only episode,
// the file damaged while a program has it open, and a path where no file can be made. Each case
// ends with the registry read back by a real tarnview-reg and checked by SQLite itself.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;

using RegistryDamageTest = RegistryTest;

constexpr char kKept[] = "HKCU\\Software\\Kept";

// Runs statements on the database at `path` with a plain SQLite connection of its own. With
// `keepLog` the connection leaves its write-ahead log unfolded, as a program that is killed does.
void RawExec(const std::string& path, const char* sql, bool keepLog = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  if (keepLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

// SQLite's verdict on the file and its application id ("ok 1414944583" for a sound registry).
std::string Verdict(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (const char* sql : {"PRAGMA integrity_check", "PRAGMA application_id"}) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        verdict += (verdict.empty() ? "" : " ") +
                   std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      }
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close(db);
  return verdict;
}

const std::string kSound = "ok " + std::to_string(0x54565247);

// The files in `dir` whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// A registry of its own in `dir` at `file`, holding Kept\v = "kept", closed again (its log
// folded into the file and removed) and chosen for the calls that follow.
void MakeRegistryWithKeptValue(const std::string& dir, const std::string& file) {
  fs::create_directory(dir);
  setenv("TARNVIEW_REGISTRY", file.c_str(), 1);
  RegistryReopenForTests();
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "kept"), ERROR_SUCCESS);
  RegistryReopenForTests();
}

// Runs `work` in a child that then ends as a killed program does: nothing of its exit runs.
void InKilledChild(const std::function<void()>& work) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    work();
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// Another database's write-ahead log, as its program left it; with `firstPage` false the log
// holds only a later change, not the database's first page.
std::string ForeignLog(const std::string& dir, bool firstPage) {
  const std::string db = dir + "/foreign.db";
  RawExec(db, "PRAGMA journal_mode = WAL; CREATE TABLE other(x); INSERT INTO other VALUES(1)");
  RawExec(db,
          firstPage ? "INSERT INTO other VALUES('theirs')"
                    : "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO other VALUES('theirs')",
          true);
  return db + "-wal";
}

// Another database's rollback journal, hot: its program died in the middle of a transaction
// whose pages had already reached the database file.
std::string ForeignJournal(const std::string& dir) {
  const std::string db = dir + "/foreign.db";
  RawExec(db,
          "CREATE TABLE other(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
          "FROM n WHERE i < 200) INSERT INTO other SELECT randomblob(1000) FROM n");
  InKilledChild([&] {
    sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    sqlite3_exec(raw,
                 "PRAGMA cache_size = 2; BEGIN; UPDATE other SET x = randomblob(1000); "
                 "INSERT INTO other SELECT x FROM other",
                 nullptr, nullptr, nullptr);
  });
  return db + "-journal";
}

// A log or journal beside the registry is replayed only when it is the registry's own: one of
// another database is set aside (kept for the user, named in a warning) and the registry keeps
// every value; the registry's own log, left by a program killed outright, keeps its change.
TEST_F(RegistryDamageTest, WhatLiesBesideTheRegistryIsReplayedOnlyWhenItIsItsOwn) {
  const struct {
    const char* label;
    const char* suffix;
    // Makes the file to lie beside the registry at `file`; returns a file with its bytes.
    std::function<std::string(const std::string& dir, const std::string& file)> make;
    bool setAside;
    std::string value;  // what `get Kept v` then prints
  } cases[] = {
      {"another database's log", "-wal",
       [](const std::string& dir, const std::string&) { return ForeignLog(dir, true); }, true,
       "kept"},
      {"another database's log without its first page", "-wal",
       [](const std::string& dir, const std::string&) { return ForeignLog(dir, false); }, true,
       "kept"},
      {"another database's hot journal", "-journal",
       [](const std::string& dir, const std::string&) { return ForeignJournal(dir); }, true,
       "kept"},
      {"the registry's own log after a kill", "-wal",
       [](const std::string&, const std::string& file) {
         InKilledChild([] { SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "changed"); });
         const std::string copy = file + "-wal.copy";
         fs::copy_file(file + "-wal", copy);
         return copy;
       },
       false, "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = m_dir + "/" + std::to_string(&c - cases);
    const std::string file = dir + "/registry.db";
    ASSERT_NO_FATAL_FAILURE(MakeRegistryWithKeptValue(dir, file));
    const std::string made = c.make(dir, file);
    const std::string bytes = ReadFileBytes(made);
    ASSERT_FALSE(bytes.empty());
    if (made != file + c.suffix) WriteFileBytes(file + c.suffix, bytes);

    const ToolRun run = RunTool(m_dir, {"get", kKept, "v"});
    EXPECT_EQ(run.out, c.value + "\n") << run.err;
    const std::vector<std::string> aside =
        FilesStartingWith(dir, std::string("registry.db") + c.suffix + ".set-aside-");
    ASSERT_EQ(aside.size(), c.setAside ? 1u : 0u);
    if (c.setAside) {
      EXPECT_EQ(ReadFileBytes(aside[0]), bytes);
      EXPECT_NE(run.err.find("does not belong to it: not replayed, kept as " + aside[0]),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(Verdict(file), kSound);
    EXPECT_EQ(RunTool(m_dir, {"set", kKept, "w", "REG_SZ", "later"}).status, 0);
    EXPECT_EQ(RunTool(m_dir, {"get", kKept, "w"}).out, "later\n");
  }
}

// A registry at 0400 for one tarnview-reg and one open of its own, then 0600 again: nothing that
// SQLite made meanwhile refuses the later writes. While it may only be read, reads work and
// writes fail with ERROR_ACCESS_DENIED (not the busy registry's code).
TEST_F(RegistryDamageTest, AReadOnlyEpisodeLeavesTheRegistryWritable) {
  const std::string dir = m_dir + "/user";
  fs::create_directory(dir);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  const std::string file = dir + "/registry.db";
  setenv("TARNVIEW_REGISTRY", file.c_str(), 1);
  const std::string report = RunInChild(
      [&] {
        std::string report;
        auto expect = [&](bool ok, const std::string& what) {
          if (!ok) report += what + "; ";
        };
        RegistryReopenForTests();
        expect(SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "kept") == ERROR_SUCCESS,
               "first write");
        RegistryReopenForTests();
        chmod(file.c_str(), 0400);
        expect(RunTool(dir, {"get", kKept, "v"}).out == "kept\n", "tool read while 0400");
        expect(QueryText(HKEY_CURRENT_USER, "Software\\Kept", "v") == "kept", "read while 0400");
        const LONG rc = SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "refused");
        expect(rc == ERROR_ACCESS_DENIED, "write while 0400 gave " + std::to_string(rc));
        RegistryReopenForTests();
        chmod(file.c_str(), 0600);
        const ToolRun set = RunTool(dir, {"set", kKept, "v", "REG_SZ", "tool"});
        expect(set.status == 0, "tool write after: " + set.err);
        for (int i = 0; i < 3; ++i) {
          RegistryReopenForTests();
          const LONG again = SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "again");
          expect(again == ERROR_SUCCESS, "write after gave " + std::to_string(again));
        }
        for (const char* suffix : {"-wal", "-shm"}) {
          struct stat st {};
          if (stat((file + suffix).c_str(), &st) == 0) {
            expect((st.st_mode & 0777) == 0600,
                   std::string(suffix) + " mode " + std::to_string(st.st_mode & 0777));
          }
        }
        RegistryReopenForTests();
        return report;
      },
      true);
  EXPECT_EQ(report, "");
  EXPECT_EQ(RunTool(m_dir, {"get", kKept, "v"}).out, "again\n");
  EXPECT_EQ(Verdict(file), kSound);
}

// The registry file damaged while a program has it open: that program's later writes and its end
// leave the file as the damage left it (no file of scattered pages), it says so once, and the
// next program makes a sound registry of an emptied file and says what it found.
TEST_F(RegistryDamageTest, AFileDamagedWhileInUseIsNotWrittenOver) {
  const struct {
    const char* label;
    std::function<void(const std::string& file)> damage;
    std::string left;  // the file as the damage left it
    const char* told;
  } cases[] = {
      {"truncated", [](const std::string& f) { ASSERT_EQ(truncate(f.c_str(), 0), 0); }, "",
       "was truncated or overwritten while in use"},
      {"overwritten", [](const std::string& f) { WriteFileBytes(f, std::string(8192, 'x')); },
       std::string(8192, 'x'), "was truncated or overwritten while in use"},
      {"replaced",
       [](const std::string& f) {
         WriteFileBytes(f + ".new", "another file");
         ASSERT_EQ(rename((f + ".new").c_str(), f.c_str()), 0);
       },
       "another file", "was replaced by another file while in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = m_dir + "/" + std::to_string(&c - cases);
    const std::string file = dir + "/registry.db";
    ASSERT_NO_FATAL_FAILURE(MakeRegistryWithKeptValue(dir, file));

    // A program that has the registry open, writes, meets the damage, and ends normally.
    const std::string err = dir + "/program.err";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (freopen(err.c_str(), "w", stderr) == nullptr) _exit(3);
      RegistryReopenForTests();
      bool ok = SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "running") == ERROR_SUCCESS;
      c.damage(file);
      for (int i = 0; i < 2; ++i) {
        ok = ok && SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "end") == ERROR_BADDB;
      }
      std::exit(ok ? 0 : 3);  // with the exit's own close of the registry
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string told = ReadFileBytes(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << told;
    size_t first = told.find(c.told);
    EXPECT_NE(first, std::string::npos) << told;
    EXPECT_EQ(told.find(c.told, first + 1), std::string::npos) << "said twice: " << told;

    EXPECT_TRUE(ReadFileBytes(file) == c.left) << "written over by the program";
    const ToolRun next = RunTool(m_dir, {"get", kKept, "v"});
    if (c.left.empty()) {
      // An emptied file is made anew; the log the program left beside it is kept aside.
      EXPECT_EQ(next.status, 1);
      EXPECT_NE(next.err.find("belongs to no registry (the file is empty)"), std::string::npos)
          << next.err;
      EXPECT_EQ(Verdict(file), kSound);
      EXPECT_EQ(RunTool(m_dir, {"set", kKept, "v", "REG_SZ", "anew"}).status, 0);
    } else {
      EXPECT_TRUE(ReadFileBytes(file) == c.left) << "changed by the next program";
      EXPECT_NE(next.err.find("is not a registry database or is damaged"), std::string::npos)
          << next.err;
    }
  }
}

TEST_F(RegistryDamageTest, APathWhereNoRegistryCanBeMadeIsNamedWithItsCause) {
  WriteFileBytes(m_dir + "/plain", "a file where a folder should be");
  const std::string file = m_dir + "/plain/registry.db";
  setenv("TARNVIEW_REGISTRY", file.c_str(), 1);
  const ToolRun run = RunTool(m_dir, {"set", kKept, "v", "REG_SZ", "x"});
  EXPECT_EQ(run.status, 1);
  // Refused as a registry that may not be made, not failed as a busy one that may pass.
  RegistryReopenForTests();
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Kept", "v", "x"), ERROR_ACCESS_DENIED);
  EXPECT_NE(run.err.find("registry " + file + " cannot be made (" + file + ": Not a directory)"),
            std::string::npos)
      << run.err;
}

}  // namespace
