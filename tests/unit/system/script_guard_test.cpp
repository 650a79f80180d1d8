// The script setting guard on the real registry file: what SetRunScripts reads and writes, and
// what the exit handler puts back, read back from the registry.
#include "system/script_guard.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "../../support/registry_values.h"

namespace {

const std::string kOn = Bytes4(1);
const std::string kOff = Bytes4(0);

std::optional<StoredValue> Setting() {
  return ReadValue(HKEY_CURRENT_USER, kInternetSettingsKey, kRunScriptsValue);
}

void SetBefore(const std::optional<StoredValue>& before) {
  DeleteKey(HKEY_CURRENT_USER, kInternetSettingsKey);
  if (before)
    WriteValue(HKEY_CURRENT_USER, kInternetSettingsKey, kRunScriptsValue, before->type,
               before->bytes);
}

struct BeforeCase {
  const char* name;
  std::optional<StoredValue> before;
  BOOL wasOn;
};

const BeforeCase kBefore[] = {
    {"absent", std::nullopt, FALSE},
    {"on", StoredValue{REG_BINARY, kOn}, TRUE},
    {"off", StoredValue{REG_BINARY, kOff}, FALSE},
    {"one as a REG_DWORD", StoredValue{REG_DWORD, kOn}, TRUE},
    {"one byte 01", StoredValue{REG_BINARY, std::string(1, '\x01')}, TRUE},
    {"two", StoredValue{REG_BINARY, Bytes4(2)}, FALSE},
    {"0x101", StoredValue{REG_BINARY, Bytes4(0x101)}, FALSE},
    {"five bytes 01 00 00 00 00", StoredValue{REG_BINARY, kOn + std::string(1, '\0')}, FALSE},
    {"empty", StoredValue{REG_BINARY, ""}, FALSE},
};

TEST(SetRunScripts, ReportsWhetherTheValueWasExactlyOneAndWritesBinary) {
  for (const BeforeCase& c : kBefore) {
    for (const BOOL bOn : {TRUE, FALSE}) {
      SetBefore(c.before);
      EXPECT_EQ(SetRunScripts(bOn), c.wasOn) << c.name;
      EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, bOn ? kOn : kOff})) << c.name;
    }
  }
}

TEST(SetRunScripts, FailsAndWritesNothingWithoutAUsableRegistry) {
  // A child process on a file that is no registry: the key can be neither opened nor made.
  const std::string bogus = std::string(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) + "/bogus.db";
  const std::string content = "this is no registry database, and it must stay as it is";
  { std::ofstream(bogus) << content; }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TARNVIEW_REGISTRY", bogus.c_str(), 1);
    g_bScriptsRecorded.store(FALSE);  // no record of a run to fall back on
    _exit(SetRunScripts(TRUE) == FALSE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(bogus);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, content);
}

// The exit handler of each viewer process, with the shared counter as the processes leave it.
TEST(RestoreScriptSetting, TheLastToEndWritesBackTheRecordedState) {
  const struct {
    const char* name;
    std::optional<StoredValue> before;
    std::string after;
  } cases[] = {
      {"on before", StoredValue{REG_BINARY, kOn}, kOn},
      {"off before", StoredValue{REG_BINARY, kOff}, kOff},
      {"absent before", std::nullopt, kOff},
      {"two before", StoredValue{REG_BINARY, Bytes4(2)}, kOff},
  };
  for (const auto& c : cases) {
    SetBefore(c.before);
    // Viewer A starts alone and records; viewer B starts while A runs.
    g_lInstanceCount.store(0);
    InterlockedIncrement(&g_lInstanceCount);
    if (g_lInstanceCount.load() == 1) g_bScriptsWereOn.store(SetRunScripts(TRUE));
    InterlockedIncrement(&g_lInstanceCount);
    if (g_lInstanceCount.load() == 1) {
      g_bScriptsWereOn.store(SetRunScripts(TRUE));
    } else {
      SetRunScripts(TRUE);
    }
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn})) << c.name;

    RestoreScriptSetting();  // the first to end changes nothing
    EXPECT_EQ(g_lInstanceCount.load(), 1) << c.name;
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn})) << c.name;

    RestoreScriptSetting();  // the last one writes the recorded state back
    EXPECT_EQ(g_lInstanceCount.load(), 0) << c.name;
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, c.after})) << c.name;
  }
}

// Viewers started all at once: every one makes its control while the counter is above 1, so
// none records there; the first to raise the counter has recorded what it found.
TEST(RestoreScriptSetting, ViewersStartedAllAtOnceGiveBackTheSettingTheyFound) {
  const struct {
    const char* name;
    std::optional<StoredValue> before;
    std::string after;
  } cases[] = {
      {"on before", StoredValue{REG_BINARY, kOn}, kOn},
      {"off before", StoredValue{REG_BINARY, kOff}, kOff},
      {"absent before", std::nullopt, kOff},
  };
  for (const auto& c : cases) {
    SetBefore(c.before);
    g_lInstanceCount.store(0);
    g_bScriptsWereOn.store(!c.after.compare(kOn) ? FALSE : TRUE);  // a stale record of a past run
    for (int i = 0; i < 3; ++i) RaiseInstanceCount();
    for (int i = 0; i < 3; ++i) SetRunScripts(TRUE);
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn})) << c.name;
    for (int i = 0; i < 3; ++i) RestoreScriptSetting();
    EXPECT_EQ(g_lInstanceCount.load(), 0) << c.name;
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, c.after})) << c.name;
  }
}

TEST(RestoreScriptSetting, ASecondAttemptAloneRecordsOn) {
  SetBefore(StoredValue{REG_BINARY, kOff});
  g_lInstanceCount.store(1);
  g_bScriptsWereOn.store(SetRunScripts(TRUE));  // first attempt: off recorded
  g_bScriptsWereOn.store(SetRunScripts(TRUE));  // the retry reads its own 01 00 00 00
  RestoreScriptSetting();
  EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn}));
}

// Another program holding the registry's write lock, as a busy program would; readers go on.
class RegistryWriter {
 public:
  RegistryWriter() {
    const char* path = std::getenv("TARNVIEW_REGISTRY");
    EXPECT_EQ(sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~RegistryWriter() { Release(); }
  void Release() {
    if (m_db == nullptr) return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
  }

 private:
  sqlite3* m_db = nullptr;
};

// A restore that cannot be written at the end is owed, and the next run pays it before it
// records, so the user's setting comes back instead of the 01 that was left.
TEST(RestoreScriptSetting, ARestoreThatCannotBeWrittenIsPaidByTheNextViewer) {
  const struct {
    const char* name;
    std::string before;
  } cases[] = {{"off before", kOff}, {"on before", kOn}};
  for (const auto& c : cases) {
    SetBefore(StoredValue{REG_BINARY, c.before});
    g_lInstanceCount.store(0);
    g_bRestoreOwed.store(FALSE);
    RaiseInstanceCount();
    SetRunScripts(TRUE);
    {
      RegistryWriter busy;
      RestoreScriptSetting();
      EXPECT_EQ(g_lInstanceCount.load(), 0) << c.name;
      EXPECT_EQ(g_bRestoreOwed.load(), TRUE) << c.name;
      EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn})) << c.name;
    }
    // The next viewer, alone: the debt first, then its own record of the user's value.
    RaiseInstanceCount();
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, c.before})) << c.name;
    EXPECT_EQ(g_bRestoreOwed.load(), FALSE) << c.name;
    EXPECT_EQ(SetRunScripts(TRUE), c.before == kOn ? TRUE : FALSE) << c.name;
    RestoreScriptSetting();
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, c.before})) << c.name;
  }
}

// Words left by viewers that died holding the setting on: the next viewer alone gives back
// what they recorded, and its control's record reads the user's value, not their 01.
TEST(RestoreScriptSetting, AnOwedRestoreIsPaidBeforeTheControlRecords) {
  for (const BOOL bWereOn : {FALSE, TRUE}) {
    SetBefore(StoredValue{REG_BINARY, kOn});  // what the dead viewers left
    g_lInstanceCount.store(0);
    g_bScriptsWereOn.store(bWereOn);
    g_bScriptsRecorded.store(TRUE);
    g_bRestoreOwed.store(TRUE);
    InterlockedIncrement(&g_lInstanceCount);
    g_bScriptsWereOn.store(SetRunScripts(TRUE));  // the pane of a viewer alone
    EXPECT_EQ(g_bScriptsWereOn.load(), bWereOn);
    EXPECT_EQ(g_bRestoreOwed.load(), FALSE);
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn}));
    RestoreScriptSetting();
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, bWereOn ? kOn : kOff}));
  }
}

// Without shared words the viewer cannot tell whether others run: it changes nothing.
TEST(RestoreScriptSetting, WithoutAUsableRuntimeFolderTheSettingIsLeftAsItIs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const std::string open = saved + "-open-guard";
  if (!::testing::internal::InDeathTestChild()) {
    std::filesystem::create_directories(open);
    chmod(open.c_str(), 0777);
    SetBefore(StoredValue{REG_BINARY, kOff});
    setenv("TARNVIEW_RUNTIME_DIR", open.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        RaiseInstanceCount();
        const BOOL wasOn = SetRunScripts(TRUE);
        const bool untouched = (Setting() == StoredValue{REG_BINARY, kOff});
        RestoreScriptSetting();
        _exit(!IsSharedDataAttached() && wasOn == FALSE && untouched ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "runtime folder .* may be written by others");
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOff}));
}

TEST(InterlockedCounter, ReturnsTheValueAfterTheChange) {
  std::atomic<LONG> n{0};
  EXPECT_EQ(InterlockedIncrement(&n), 1);
  EXPECT_EQ(InterlockedIncrement(&n), 2);
  EXPECT_EQ(InterlockedDecrement(&n), 1);
  EXPECT_EQ(InterlockedDecrement(&n), 0);
  EXPECT_EQ(InterlockedDecrement(&n), -1);
}

}  // namespace
