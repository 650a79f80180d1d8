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

// The words of a run that recorded the user's value, as the first raise leaves them.
void StartRunWithRecord() {
  g_lInstanceCount.store(0);
  g_bScriptsRecorded.store(TRUE);
  g_bRestoreOwed.store(FALSE);
}

TEST(SetRunScripts, ReportsWhetherTheValueWasExactlyOneAndWritesBinary) {
  for (const BeforeCase& c : kBefore) {
    for (const BOOL bOn : {TRUE, FALSE}) {
      SetBefore(c.before);
      StartRunWithRecord();
      EXPECT_EQ(SetRunScripts(bOn), c.wasOn) << c.name;
      EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, bOn ? kOn : kOff})) << c.name;
    }
  }
}

// A run whose first viewer could not read the value has nothing to give back: nothing is
// switched on.
TEST(SetRunScripts, WritesNothingInARunWithoutARecord) {
  for (const BeforeCase& c : kBefore) {
    SetBefore(c.before);
    StartRunWithRecord();
    g_bScriptsRecorded.store(FALSE);
    EXPECT_EQ(SetRunScripts(TRUE), c.wasOn) << c.name;
    EXPECT_EQ(Setting(), c.before) << c.name;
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

// Viewers of one run, step by step, in one process: '+' raises the count (the dialog is made),
// '*' switches scripts on (the pane makes its control), '-' is the exit handler. After each step
// the setting reads as the user sees it: on from the first control on while any viewer runs,
// the user's value once the last has ended (a later viewer starts a new run). The first rows replay
// a viewer closed while another starts: it counts out after the newcomer's raise and before its
// control.
TEST(RestoreScriptSetting, EveryInterleavingOfARunGivesBackTheValueTheRunFound) {
  const struct {
    const char* name;
    const char* steps;
  } orders[] = {
      {"A closed between B's raise and B's control", "+*+-*-"},
      {"A closed before B starts", "+*-+*-"},
      {"B's control before A is closed", "+*+*--"},
      {"three started at once, then their controls", "+++***---"},
      {"A's control made twice (a first size without room)", "+**-"},
      {"A ends before its control, B runs on", "++-*-"},
  };
  const struct {
    const char* name;
    std::optional<StoredValue> before;
    std::string after;
  } befores[] = {
      {"off", StoredValue{REG_BINARY, kOff}, kOff},
      {"on", StoredValue{REG_BINARY, kOn}, kOn},
      {"absent", std::nullopt, kOff},
      {"two", StoredValue{REG_BINARY, Bytes4(2)}, kOff},
  };
  for (const auto& order : orders) {
    for (const auto& before : befores) {
      SCOPED_TRACE(std::string(order.name) + ", " + before.name + " before");
      SetBefore(before.before);
      g_lInstanceCount.store(0);
      g_bRestoreOwed.store(FALSE);
      // A stale record of a past run that must not come back.
      g_bScriptsRecorded.store(TRUE);
      g_bScriptsWereOn.store(before.after == kOn ? FALSE : TRUE);
      int nRunning = 0;
      bool bControl = false;
      for (const char* p = order.steps; *p != '\0'; ++p) {
        if (*p == '+') {
          RaiseInstanceCount();
          ++nRunning;
        } else if (*p == '*') {
          SetRunScripts(TRUE);
          bControl = true;
        } else {
          RestoreScriptSetting();
          if (--nRunning == 0) bControl = false;
        }
        if (nRunning > 0 && bControl) {
          EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOn})) << "after step " << p - order.steps;
        }
      }
      EXPECT_EQ(g_lInstanceCount.load(), 0);
      EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, before.after}));
    }
  }
}

// Every end of the process after the raise counts the viewer out, also an exit before the viewer
// has a window (a lost display, say): the count is back at 0 and the setting the user's.
TEST(RaiseInstanceCount, AnExitAtAnyLaterStepGivesTheCountBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    bool bControl;
  } steps[] = {{"before the control", false}, {"after the control", true}};
  for (const auto& c : steps) {
    if (!::testing::internal::InDeathTestChild()) {
      SetBefore(StoredValue{REG_BINARY, kOff});
      g_lInstanceCount.store(0);
      g_bRestoreOwed.store(FALSE);
    }
    EXPECT_EXIT(
        {
          RaiseInstanceCount();
          if (c.bControl) SetRunScripts(TRUE);
          std::exit(Setting() == StoredValue{REG_BINARY, c.bControl ? kOn : kOff} ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "")
        << c.name;
    EXPECT_EQ(g_lInstanceCount.load(), 0) << c.name;
    EXPECT_EQ(Setting(), (StoredValue{REG_BINARY, kOff})) << c.name;
  }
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
// records, so the user's setting comes back instead of the 01 that was left. When the value
// still means what the user had, nothing is owed.
TEST(RestoreScriptSetting, ARestoreThatCannotBeWrittenIsPaidByTheNextViewer) {
  const struct {
    const char* name;
    std::string before;
    BOOL bOwed;
    const char* said;
  } cases[] = {
      {"off before", kOff, TRUE, "could not be given back (00 00 00 00); the next viewer gives"},
      {"on before", kOn, FALSE, "the script setting was never changed and stays as the user has"},
  };
  for (const auto& c : cases) {
    SetBefore(StoredValue{REG_BINARY, c.before});
    g_lInstanceCount.store(0);
    g_bRestoreOwed.store(FALSE);
    RaiseInstanceCount();
    SetRunScripts(TRUE);
    {
      RegistryWriter busy;
      ::testing::internal::CaptureStderr();
      RestoreScriptSetting();
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
      EXPECT_EQ(said.find("next viewer") != std::string::npos, c.bOwed == TRUE) << c.name;
      EXPECT_EQ(g_lInstanceCount.load(), 0) << c.name;
      EXPECT_EQ(g_bRestoreOwed.load(), c.bOwed) << c.name;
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

// Words left by viewers that died holding the setting on, and a raise that could not pay them
// (the registry busy then): the control of the run pays them before it switches scripts on, and
// the end gives back what the dead viewers recorded, not their 01.
TEST(RestoreScriptSetting, AnOwedRestoreIsPaidBeforeTheControlSwitchesScriptsOn) {
  for (const BOOL bWereOn : {FALSE, TRUE}) {
    SetBefore(StoredValue{REG_BINARY, kOn});  // what the dead viewers left
    g_lInstanceCount.store(0);
    g_bScriptsWereOn.store(bWereOn);
    g_bScriptsRecorded.store(TRUE);
    g_bRestoreOwed.store(TRUE);
    {
      RegistryWriter busy;
      RaiseInstanceCount();
    }
    EXPECT_EQ(g_bRestoreOwed.load(), TRUE);
    SetRunScripts(TRUE);
    EXPECT_EQ(g_bRestoreOwed.load(), FALSE);
    EXPECT_EQ(g_bScriptsWereOn.load(), bWereOn);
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

}  // namespace
