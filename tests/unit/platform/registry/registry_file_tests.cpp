// The registry file: where it is made, what a new one holds, many writers at once, and files
// that cannot be used.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/registry/registry_enum.h"
#include "registry_fixture.h"

namespace {

using RegistryFileTest = RegistryTest;

const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders";

// Has to match the text QueryText gives for a failed read, because tests compare the two as
// strings. A return code of 2 becomes "<error 2>".
std::string Error(LONG rc) {
  return "<error " + std::to_string(rc) + ">";
}

// Bare names from one level of the folder, without subfolder contents. The set drops the
// directory's own order, so two snapshots compare equal exactly when the same names are there.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // A null value unsets the variable. Setting one name twice saves two entries, and the destructor
  // unwinds both.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change below, since setenv and unsetenv may invalidate
    // the pointer getenv returned. The last field tells a variable that was unset from one that
    // was set to an empty string.
    m_saved.push_back({name, old ? old : "", old != nullptr});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    // Newest entry first, so that a name set more than once ends with its oldest value. The data
    // folder test sets XDG_DATA_HOME twice: the second entry holds "unset", the first the value
    // from before the test, and going forward would finish on "unset".
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->had) {
        setenv(it->name.c_str(), it->value.c_str(), 1);
      } else {
        unsetenv(it->name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> m_saved;
};

// Neither folder level is there beforehand, so one write has to make both of them and the file.
// Each gets its mode checked, the outer folder as well as the one that holds the registry.
TEST_F(RegistryFileTest, NewFileIsMadePrivateInPrivateFolders) {
  const std::string file = m_dir + "/a/b/registry.db";
  setenv("TARNVIEW_REGISTRY", file.c_str(), 1);
  // Drops the registry opened so far, so that the write below opens the path just set.
  RegistryReopenForTests();
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "K", "v", "x"), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((m_dir + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((m_dir + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryFileTest, WithoutTarnviewRegistryTheFileLivesInTheDataFolder) {
  EnvGuard env;
  env.Set("TARNVIEW_REGISTRY", nullptr);
  env.Set("HOME", m_dir.c_str());
  // The cast gives both list elements the type const char*; with a bare nullptr the loop could not
  // deduce one element type. The null pass leaves XDG_DATA_HOME unset and expects the fallback
  // below HOME.
  for (const char* dataHome : {static_cast<const char*>(nullptr), "/data"}) {
    std::string expected = dataHome ? m_dir + "/data/tarnview/registry.db"
                                    : m_dir + "/.local/share/tarnview/registry.db";
    std::string value = dataHome ? m_dir + dataHome : "";
    env.Set("XDG_DATA_HOME", dataHome ? value.c_str() : nullptr);
    RegistryReopenForTests();
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "K", "v", "x"), ERROR_SUCCESS);
    // The two passes expect different paths, so the file left by the first cannot satisfy the
    // second.
    EXPECT_TRUE(std::filesystem::exists(expected)) << expected;
  }
}

struct SeedCase {
  const char* label;
  bool xdgSet;           // XDG_DATA_HOME and XDG_CONFIG_HOME point into the test folder
  const char* userDirs;  // content of user-dirs.dirs, or nullptr for none
  std::string desktop;   // the expected Desktop, below the home
};

// Every case has its own home and its own registry path, because seeding happens only when a file
// is new. No value is written before the queries: opening for a read must be enough to make and
// seed the file.
TEST_F(RegistryFileTest, NewRegistryIsSeededWithThisSystemsFolders) {
  const SeedCase cases[] = {
      {"defaults", false, nullptr, "/Desktop"},
      {"xdg folders", true, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n",
       "/Schreibtisch"},
      {"absolute desktop", true, "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "<abs>/srv/desk"},
  };
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The loop variable refers into the array, so the pointer difference is the case's index: 0, 1
    // or 2.
    const std::string home = m_dir + "/home-" + std::to_string(&c - cases);
    const std::string config = c.xdgSet ? home + "/cfg" : home + "/.config";
    const std::string data = c.xdgSet ? home + "/dat" : home + "/.local/share";
    std::filesystem::create_directories(config);
    if (c.userDirs) WriteFileBytes(config + "/user-dirs.dirs", c.userDirs);
    // Declared inside the loop, so each case's variables are put back before the next case starts.
    EnvGuard env;
    // HOME gets a trailing slash on purpose, while the expected paths are built from `home`
    // without one. For the second case "$HOME/Schreibtisch/" must come out as home +
    // "/Schreibtisch", with neither a doubled slash nor one at the end.
    env.Set("HOME", (home + "/").c_str());
    env.Set("XDG_CONFIG_HOME", c.xdgSet ? config.c_str() : nullptr);
    env.Set("XDG_DATA_HOME", c.xdgSet ? data.c_str() : nullptr);
    const std::string file = home + "/registry.db";
    env.Set("TARNVIEW_REGISTRY", file.c_str());
    RegistryReopenForTests();

    // A leading "<abs>" marks a path that is not below the home: substr(5) drops the mark, so
    // "<abs>/srv/desk" expects "/srv/desk".
    std::string desktop = c.desktop.rfind("<abs>", 0) == 0 ? c.desktop.substr(5) : home + c.desktop;
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, kShellFolders, "Start Menu"), data + "/applications");
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, kShellFolders, "Programs"), data + "/applications");
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, kShellFolders, "Startup"), config + "/autostart");
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, kShellFolders, "Desktop"), desktop);
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                        "ProgramFilesDir"),
              TARNVIEW_PROGRAM_FILES_DIR);
    // A null value name asks for the key's default value; the query after this one asks for the
    // same kind of value with an empty name, so both spellings are covered.
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE,
                        "Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\"
                        "InprocServer32",
                        nullptr),
              "libwebkit2gtk-4.1.so.0");
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE,
                        "Software\\Classes\\CLSID\\{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}\\"
                        "InprocServer32",
                        ""),
              "libwebkit2gtk-4.0.so.37");
  }
}

TEST_F(RegistryFileTest, SeedTextsCarryTheirTerminatorAndComeOnlyOnce) {
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion";
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h), ERROR_SUCCESS);
  DWORD size = 0;
  DWORD type = 0;
  // With a null data pointer the call reports just type and size. The size of a REG_SZ counts the
  // terminating zero byte, hence the + 1 below.
  ASSERT_EQ(RegQueryValueExA(h, "ProgramFilesDir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, std::string(TARNVIEW_PROGRAM_FILES_DIR).size() + 1);
  // With the seeded value deleted, a second seeding would show itself by bringing it back.
  ASSERT_EQ(RegDeleteValueA(h, "ProgramFilesDir"), ERROR_SUCCESS);
  RegCloseKey(h);
  // Opening the existing file again does not seed it again.
  RegistryReopenForTests();
  EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, key, "ProgramFilesDir"), Error(ERROR_FILE_NOT_FOUND));
}

// Eight processes write 60 distinct values each into one shared key, and also overwrite five
// subkeys of their own again and again. The first part shows lost inserts, the second a write that
// landed out of order.
TEST_F(RegistryFileTest, ManyProcessesWritingAtOnceLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kValues = 60;
  // Every child starts from the same existing file, so all of them contend for the same pages.
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Race", "start", "1"), ERROR_SUCCESS);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int v = 0; v < kValues; ++v) {
        std::string name = "p" + std::to_string(p) + "-v" + std::to_string(v);
        // The comparison adds 1 for a failed call and 0 otherwise, so a child goes on after a
        // failure and reports it through its exit code.
        failures += SetText(HKEY_CURRENT_USER, "Race", name.c_str(), name) != ERROR_SUCCESS;
        // v % 5 cycles through five subkeys, so each is written 12 times with a different text.
        std::string key = "Race\\Keys\\k" + std::to_string(p) + "-" + std::to_string(v % 5);
        failures += SetText(HKEY_CURRENT_USER, key.c_str(), "n", name) != ERROR_SUCCESS;
      }
      // _exit leaves out the exit handlers and stream flushes that the child inherited from the
      // test process.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // All children must have ended before the counts below are taken.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failure";
  }
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Race", 0, KEY_READ, &h), ERROR_SUCCESS);
  std::vector<RegValueEntry> values;
  ASSERT_EQ(RegEnumValueEntries(h, &values), ERROR_SUCCESS);
  RegCloseKey(h);
  // 8 * 60 + 1 = 481, the one being "start". Subkeys such as Race\Keys are not values and do not
  // count.
  EXPECT_EQ(values.size(), size_t{kProcesses * kValues + 1});
  for (int p = 0; p < kProcesses; ++p) {
    for (int v = 0; v < kValues; ++v) {
      std::string name = "p" + std::to_string(p) + "-v" + std::to_string(v);
      ASSERT_EQ(QueryText(HKEY_CURRENT_USER, "Race", name.c_str()), name);
    }
    for (int k = 0; k < 5; ++k) {
      std::string key = "Race\\Keys\\k" + std::to_string(p) + "-" + std::to_string(k);
      // The last write to subkey k is the one with v = 55 + k: for k = 2 that is v57, as 57 % 5 =
      // 2. This holds only while kValues is a multiple of 5.
      std::string last = "p" + std::to_string(p) + "-v" + std::to_string(kValues - 5 + k);
      EXPECT_EQ(QueryText(HKEY_CURRENT_USER, key.c_str(), "n"), last);
    }
  }
}

// Every call, each reporting its result, on a registry that cannot be used.
std::string CallsThatAllFailWith(LONG expected) {
  // Differences are collected as text, not asserted, because some callers run this in a child
  // process, whose test failures would not reach the parent. An empty report means that every call
  // gave `expected`.
  std::string report;
  auto expect = [&](const char* call, LONG rc) {
    if (rc != expected) report += std::string(call) + " gave " + std::to_string(rc) + "; ";
  };
  HKEY h = nullptr;
  BYTE data[8] = {1, 0, 0, 0};
  DWORD size = sizeof data;
  expect("open", RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h));
  // A failed call must also leave the handle null, so that a caller cannot go on with it.
  if (h) report += "open gave a handle; ";
  expect("create", RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &h, nullptr));
  if (h) report += "create gave a handle; ";
  expect("query", RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, data, &size));
  expect("set", RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, data, 4));
  expect("delete key", RegDeleteKeyA(HKEY_CURRENT_USER, "Software"));
  expect("delete value", RegDeleteValueA(HKEY_CURRENT_USER, "v"));
  expect("delete tree", RegDeleteTreeA(HKEY_CURRENT_USER, "Software"));
  std::vector<std::string> names;
  expect("list", RegEnumSubkeys(HKEY_CURRENT_USER, &names));
  return report;
}

// Unlike the other files in the refusal test, this is a sound SQLite database, so SQLite's own
// "not a database" error cannot be what refuses it.
std::string ForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE keys(id INTEGER); INSERT INTO keys VALUES(7);", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
  return ReadFileBytes(path);
}

TEST_F(RegistryFileTest, FileThatIsNoRegistryIsNeverWritten) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"text", [](const std::string& f) { WriteFileBytes(f, std::string(5000, 'x') + "\n"); }},
      {"short binary", [](const std::string& f) { WriteFileBytes(f, std::string("\0\1\2", 3)); }},
      {"database header, garbage after",
       [](const std::string& f) {
         // The 16 bytes are the 15 characters of SQLite's file header and its zero byte; with 4080
         // bytes of garbage the file is 4096 bytes long.
         WriteFileBytes(f, std::string("SQLite format 3\0", 16) + std::string(4080, '\xff'));
       }},
      {"another program's database", [](const std::string& f) { ForeignDatabase(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = m_dir + "/" + std::to_string(&c - cases) + ".db";
    c.make(file);
    const std::string before = ReadFileBytes(file);
    // Taken anew in each pass, since the files of earlier cases stay in the folder. Comparing
    // names afterwards also catches a log or journal made beside the file.
    const std::set<std::string> filesBefore = FilesIn(m_dir);
    setenv("TARNVIEW_REGISTRY", file.c_str(), 1);
    RegistryReopenForTests();
    EXPECT_EQ(CallsThatAllFailWith(ERROR_BADDB), "");
    // Closes before the comparison, so that anything written on closing is caught too.
    RegistryReopenForTests();
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(FilesIn(m_dir), filesBefore);
  }
}

TEST_F(RegistryFileTest, ReadOnlyRegistryCanBeReadButNotWritten) {
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Keep", "v", "kept"), ERROR_SUCCESS);
  RegistryReopenForTests();  // the last connection folds the log into the file
  chmod(m_file.c_str(), 0444);
  // With the folder closed to writing as well, no log or shared-memory file can be made beside the
  // registry, and the read has to work without them.
  chmod(m_dir.c_str(), 0555);
  const std::string before = ReadFileBytes(m_file);
  std::string report = RunInChild(
      [] {
        std::string report;
        std::string value = QueryText(HKEY_CURRENT_USER, "Keep", "v");
        if (value != "kept") report += "read gave " + value + "; ";
        LONG rc = SetText(HKEY_CURRENT_USER, "Keep", "v", "changed");
        if (rc != ERROR_ACCESS_DENIED) report += "write gave " + std::to_string(rc) + "; ";
        rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Keep");
        if (rc != ERROR_ACCESS_DENIED) report += "delete gave " + std::to_string(rc) + "; ";
        // Asks with the case of key and value name changed, since lookups ignore case; the value
        // must have survived both refused calls.
        if (QueryText(HKEY_CURRENT_USER, "keep", "V") != "kept") report += "value lost; ";
        return report;
      },
      true);
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadFileBytes(m_file), before);
  EXPECT_EQ(FilesIn(m_dir), std::set<std::string>{"registry.db"});
}

TEST_F(RegistryFileTest, UnreadableFileAndUnwritableFolderFailEveryCall) {
  // A registry this user may not read at all.
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Keep", "v", "kept"), ERROR_SUCCESS);
  // File modes are checked when a file is opened, so a connection kept from before the chmod could
  // still read.
  RegistryReopenForTests();
  chmod(m_file.c_str(), 0000);
  const std::string before = ReadFileBytes(m_file);
  EXPECT_EQ(RunInChild([] { return CallsThatAllFailWith(ERROR_ACCESS_DENIED); }, true), "");
  EXPECT_EQ(ReadFileBytes(m_file), before);

  // No registry yet, and a folder where none may be made.
  const std::string locked = m_dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // mkdir's mode is reduced by the umask; chmod sets it exactly.
  chmod(locked.c_str(), 0555);
  // "sub" does not exist either, so the attempt already fails at making the folder.
  setenv("TARNVIEW_REGISTRY", (locked + "/sub/registry.db").c_str(), 1);
  EXPECT_EQ(RunInChild([] { return CallsThatAllFailWith(ERROR_ACCESS_DENIED); }, true), "");
  EXPECT_TRUE(FilesIn(locked).empty());
}

}  // namespace

namespace {

// Another program that holds the registry file: a writer (readers go on) or, with the exclusive
// locking mode, readers locked out too.
class Locker {
 public:
  // The file must exist, as the open flags do not allow creating it. The locking mode has to be
  // set before BEGIN, whose first access to the file settles which locks are taken.
  Locker(const std::string& file, bool readersToo) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    if (readersToo)
      sqlite3_exec(m_db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // In exclusive locking mode the file lock outlasts the rollback and goes only with the close.
  ~Locker() {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
  }

 private:
  sqlite3* m_db = nullptr;
};

// A registry that stays locked: a call gives up after its bounded wait with
// ERROR_REGISTRY_IO_FAILED, says so once, and the calls after it give up too instead of waiting
// each in turn; once the lock is gone every call works again.
TEST_F(RegistryFileTest, ALockedRegistryFailsCallsAfterOneBoundedWait) {
  ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Locked", "v", "before"), ERROR_SUCCESS);
  // Nothing of this process may hold the file open when the Locker asks for its lock, or the
  // exclusive case could not get it.
  RegistryReopenForTests();
  const struct {
    const char* label;
    bool readersToo;
    // A writer's lock still lets reads see the last committed value; with readers locked out, a
    // read gives the error text instead.
    std::string readWhileLocked;
  } cases[] = {
      {"writer", false, "before"},
      {"readers too", true, Error(ERROR_REGISTRY_IO_FAILED)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RunInChild([&]() -> std::string {
                std::string what;
                {
                  // The inner block ends the Locker before the "after" write, which must then
                  // succeed at the first try, without a reopen.
                  Locker locker(m_file, c.readersToo);
                  // Three rounds, so that calls following the first failure are checked as well.
                  for (int i = 0; i < 3; ++i) {
                    const LONG rc = SetText(HKEY_CURRENT_USER, "Software\\Locked", "v", "during");
                    if (rc != ERROR_REGISTRY_IO_FAILED)
                      what += "write " + std::to_string(rc) + "; ";
                    const std::string read = QueryText(HKEY_CURRENT_USER, "Software\\Locked", "v");
                    if (read != c.readWhileLocked) what += "read " + read + "; ";
                  }
                }
                if (LONG rc = SetText(HKEY_CURRENT_USER, "Software\\Locked", "v", "after");
                    rc != ERROR_SUCCESS) {
                  what += "write after " + std::to_string(rc);
                }
                return what;
              }),
              "");
    // Read by the parent, so the child's write is shown to have reached the file. The value is
    // then set back to "before", which the next case expects to read.
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Locked", "v"), "after");
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Locked", "v", "before"), ERROR_SUCCESS);
    RegistryReopenForTests();
  }
  // The block runs in a process of its own, and the pattern is matched against what that process
  // wrote to stderr.
  EXPECT_EXIT(
      {
        Locker locker(m_file, true);
        QueryText(HKEY_CURRENT_USER, "Software\\Locked", "v");
        QueryText(HKEY_CURRENT_USER, "Software\\Locked", "v");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "registry .*registry.* is locked by another program");
}

}  // namespace
