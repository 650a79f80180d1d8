// The shared words seen from freshly started processes (death-test children re-run this program,
// so they attach anew), and the file as damage leaves it.
#include "platform/ipc/shared_data.h"

#include "platform/ipc/runtime_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SharedDataTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SharedDataTest, AProcessStartedMeanwhileSeesTheSameWords) {
  ASSERT_TRUE(IsSharedDataAttached());
  // The child runs this test's body again up to the death test; only the parent sets the words.
  if (!::testing::internal::InDeathTestChild()) {
    g_lInstanceCount.store(5);
    g_bScriptsWereOn.store(TRUE);
  }
  // Another process is attached (this one), so the newcomer keeps the words as they are.
  EXPECT_EXIT(
      {
        const bool same = IsSharedDataAttached() && g_lInstanceCount.load() == 5 &&
                          g_bScriptsWereOn.load() == TRUE;
        InterlockedIncrement(&g_lInstanceCount);
        _exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(g_lInstanceCount.load(), 6);
  g_lInstanceCount.store(0);
  g_bScriptsWereOn.store(FALSE);
}

TEST_F(SharedDataTest, WithoutAUsableRuntimeFolderTheWordsAreTheProcessOwn) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const std::string open = saved + "-open-words";
  if (!::testing::internal::InDeathTestChild()) {
    std::filesystem::create_directories(open);
    chmod(open.c_str(), 0777);
    g_lInstanceCount.store(3);
    setenv("TARNVIEW_RUNTIME_DIR", open.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        const bool own = !IsSharedDataAttached() && g_lInstanceCount.load() == 0 &&
                         InterlockedIncrement(&g_lInstanceCount) == 1;
        _exit(own ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(g_lInstanceCount.load(), 3);
  g_lInstanceCount.store(0);
}

// Viewers that died without counting themselves out: the next process to attach alone starts
// the count again and keeps what they recorded, with its restore owed.
TEST_F(SharedDataTest, WordsLeftByProcessesThatDiedKeepTheirRecordAndOweItsRestore) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const struct {
    const char* name;
    LONG lLeft;
    BOOL bRecorded;
    BOOL bOwedAfter;
  } cases[] = {
      {"died holding a record", 2, TRUE, TRUE},
      {"died before it could record", 1, FALSE, FALSE},
      {"all ended cleanly", 0, TRUE, FALSE},
  };
  for (const auto& c : cases) {
    const std::string dir = saved + "-dead-" + std::to_string(&c - cases);
    if (!::testing::internal::InDeathTestChild()) setenv("TARNVIEW_RUNTIME_DIR", dir.c_str(), 1);
    // The first process attaches alone, changes the words and is gone without leaving.
    EXPECT_EXIT(
        {
          g_lInstanceCount.store(c.lLeft);
          g_bScriptsWereOn.store(TRUE);
          g_bScriptsRecorded.store(c.bRecorded);
          g_bRestoreOwed.store(FALSE);
          _exit(IsSharedDataAttached() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    EXPECT_EXIT(
        {
          const bool ok = IsSharedDataAttached() && g_lInstanceCount.load() == 0 &&
                          g_bScriptsWereOn.load() == TRUE &&
                          g_bScriptsRecorded.load() == c.bRecorded &&
                          g_bRestoreOwed.load() == c.bOwedAfter;
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
}

// A shared state file that is not the user's own regular, private file is never mapped.
TEST_F(SharedDataTest, AFileThatIsNotTheUsersOwnIsNotUsed) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const struct {
    const char* name;
    void (*make)(const std::string& path);
    const char* said;
  } cases[] = {
      {"readable by others",
       [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0644)); },
       "may be used by others"},
      {"a symbolic link",
       [](const std::string& p) { EXPECT_EQ(symlink("/dev/zero", p.c_str()), 0); },
       "cannot be opened"},
      {"a folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "cannot be opened"},
      {"a second name",
       [](const std::string& p) {
         close(open((p + ".other").c_str(), O_CREAT | O_WRONLY, 0600));
         EXPECT_EQ(link((p + ".other").c_str(), p.c_str()), 0);
       },
       "has other names"},
  };
  for (const auto& c : cases) {
    const std::string dir = saved + "-foreign-" + std::to_string(&c - cases);
    if (!::testing::internal::InDeathTestChild()) {
      std::filesystem::create_directories(dir);
      chmod(dir.c_str(), 0700);
      c.make(dir + "/shared.data");
      setenv("TARNVIEW_RUNTIME_DIR", dir.c_str(), 1);
    }
    EXPECT_EXIT(_exit(IsSharedDataAttached() ? 1 : 0), ::testing::ExitedWithCode(0), c.said)
        << c.name;
  }
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
}

// The size of the file that holds the record: a header of 3 words, the 4 words, the size of the
// table of hidden callers and the table (16 slots of 16 bytes).
constexpr size_t kRecordSize = 12 + 16 + 4 + 16 * 16;

// The file as damage leaves it: cut short, zeroed, overwritten, grown, or of another layout.
struct Damage {
  const char* name;
  std::string bytes;  // what the file holds afterwards
  const char* said;
};

std::vector<Damage> Damages() {
  const std::string other = [] {
    std::string b(kRecordSize, '\0');
    const uint32_t header[3] = {0x54565344, 1, 28};  // the magic, an older version
    std::memcpy(b.data(), header, sizeof header);
    return b;
  }();
  return {
      {"truncated to 0", "", "is 0 bytes long"},
      {"truncated to 5", std::string(5, 'T'), "is 5 bytes long"},
      {"zeros", std::string(kRecordSize, '\0'), "holds no shared state of this program"},
      {"garbage", std::string(kRecordSize, '\xa5'), "holds no shared state of this program"},
      {"grown", std::string(4096, '\0'), "is 4096 bytes long"},
      {"another version", other, "holds another version"},
  };
}

void Overwrite(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The file damaged under a running process: no fault, one warning, and the words come back from
// the copy kept beside the file, or, with the copy damaged too, as the process last saw them; the
// file holds them again.
TEST_F(SharedDataTest, AFileDamagedDuringARunIsPutBackFromItsCopyOrAsTheProcessLastSawIt) {
  ASSERT_TRUE(IsSharedDataAttached());
  const std::string path = RuntimeDir() + "/shared.data";
  const std::string copy = RuntimeDir() + "/shared.copy";
  for (const bool bCopyToo : {false, true}) {
    for (const Damage& d : Damages()) {
      SCOPED_TRACE(std::string(d.name) + (bCopyToo ? ", the copy too" : ""));
      g_lInstanceCount.store(0);
      EXPECT_EXIT(
          {
            g_lInstanceCount.store(4);
            g_bScriptsRecorded.store(TRUE);
            g_bScriptsWereOn.store(TRUE);
            Overwrite(path, d.bytes);
            if (bCopyToo) Overwrite(copy, d.bytes);
            const bool kept = g_lInstanceCount.load() == 4 && g_bScriptsWereOn.load() == TRUE;
            Overwrite(path, d.bytes);  // said once only
            InterlockedDecrement(&g_lInstanceCount);
            _exit(kept && IsSharedDataAttached() ? 0 : 1);
          },
          ::testing::ExitedWithCode(0),
          std::string(d.said) +
              (bCopyToo ? ".*put back as this viewer last saw it" : ".*put back from its copy"));
      // The next access put the record back; this process reads it too.
      EXPECT_EQ(std::filesystem::file_size(path), kRecordSize);
      EXPECT_EQ(std::filesystem::file_size(copy), kRecordSize);
      EXPECT_EQ(g_lInstanceCount.load(), 3);
      EXPECT_EQ(g_bScriptsRecorded.load(), TRUE);
    }
  }
  g_lInstanceCount.store(0);
  g_bScriptsRecorded.store(FALSE);
  g_bScriptsWereOn.store(FALSE);
}

// Viewers that died holding a record, and then their file cut to 0 bytes: the next process alone
// takes the record from the copy, with its restore owed.
TEST_F(SharedDataTest, ARecordOfDeadViewersOutlivesItsFileCutShort) {
  const std::string dir =
      std::string(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) + "/dead-and-truncated";
  if (!::testing::internal::InDeathTestChild()) {
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0700);
    setenv("TARNVIEW_RUNTIME_DIR", dir.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        g_lInstanceCount.store(1);
        g_bScriptsWereOn.store(FALSE);
        g_bScriptsRecorded.store(TRUE);
        _exit(IsSharedDataAttached() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (!::testing::internal::InDeathTestChild()) Overwrite(dir + "/shared.data", "");
  EXPECT_EXIT(
      {
        const bool owed = IsSharedDataAttached() && g_bRestoreOwed.load() == TRUE &&
                          g_bScriptsRecorded.load() == TRUE && g_lInstanceCount.load() == 0;
        _exit(owed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "is 0 bytes long.*put back from its copy");
  setenv("TARNVIEW_RUNTIME_DIR",
         (std::string(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) + "/run").c_str(), 1);
}

// A damaged file without a whole copy found at the start: a process alone makes it afresh; one
// that joins running processes does not use it (they put it back) and counts as the only viewer.
TEST_F(SharedDataTest, ADamagedFileFoundAtTheStartIsMadeAfreshOnlyByAProcessAlone) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const std::vector<Damage> damages = Damages();
  for (const Damage& d : damages) {
    if (d.bytes.empty()) continue;  // an empty file is a new one
    // Named from the sandbox, which a death-test child sees as its parent does.
    const std::string dir = std::string(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) + "/damaged-" +
                            std::to_string(&d - damages.data());
    if (!::testing::internal::InDeathTestChild()) {
      std::filesystem::create_directories(dir);
      chmod(dir.c_str(), 0700);
      const int fd = open((dir + "/shared.data").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      close(fd);
      Overwrite(dir + "/shared.data", d.bytes);
      setenv("TARNVIEW_RUNTIME_DIR", dir.c_str(), 1);
    }
    EXPECT_EXIT(_exit(IsSharedDataAttached() && g_lInstanceCount.load() == 0 ? 0 : 1),
                ::testing::ExitedWithCode(0), std::string(d.said) + ".*made afresh")
        << d.name;
    EXPECT_EQ(std::filesystem::file_size(dir + "/shared.data"), kRecordSize) << d.name;

    // Beside a running process (this one takes the holder's lock), a damaged file whose copy is
    // damaged too is left alone.
    int holder = -1;
    if (!::testing::internal::InDeathTestChild()) {
      Overwrite(dir + "/shared.data", d.bytes);
      Overwrite(dir + "/shared.copy", d.bytes);
      holder = open((dir + "/shared.lock").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_SH), 0);
    }
    EXPECT_EXIT(_exit(IsSharedDataAttached() ? 1 : 0), ::testing::ExitedWithCode(0),
                std::string(d.said) + ".*not used")
        << d.name;
    if (holder >= 0) close(holder);
  }
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
}

// A caller's window hidden by a process that has ended (by _exit, as a killed viewer ends, or
// still a zombie) is handed out once; one hidden by a running process never.
TEST_F(SharedDataTest, ACallerHiddenByAnEndedProcessIsTakenOnceAndOneOfARunningProcessNever) {
  ASSERT_TRUE(IsSharedDataAttached());
  const auto hideIn = [](HWND hWnd, bool bReap) {
    const pid_t pid = fork();
    if (pid == 0) {
      RecordHiddenCaller(hWnd);
      _exit(0);
    }
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie until it is reaped.
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (bReap ? 0 : WNOWAIT));
    return pid;
  };
  RecordHiddenCaller(0x4001);
  hideIn(0x4002, true);
  const pid_t zombie = hideIn(0x4003, false);
  hideIn(0x4002, true);  // the same window, hidden twice: handed out once

  std::vector<HWND> taken = TakeCallersOfEndedProcesses();
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<HWND>{0x4002, 0x4003}));
  EXPECT_TRUE(TakeCallersOfEndedProcesses().empty());
  waitpid(zombie, nullptr, 0);

  ForgetHiddenCaller(0x4001);  // shown again by this process itself
  hideIn(0x4004, true);
  EXPECT_EQ(TakeCallersOfEndedProcesses(), (std::vector<HWND>{0x4004}));
}

// A child made by fork that ends through exit() runs the leaving code too; it must leave the
// parent's lock and the shared object alone, so newcomers can still attach.
TEST_F(SharedDataTest, AForkedChildEndingThroughExitLeavesTheParentAttached) {
  ASSERT_TRUE(IsSharedDataAttached());
  // The death-test child below runs this body again up to the death test: only the parent forks.
  if (!::testing::internal::InDeathTestChild()) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));

    const int fd = open((RuntimeDir() + "/shared.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int rc = flock(fd, LOCK_SH | LOCK_NB);
    close(fd);
    ASSERT_EQ(rc, 0) << "a newcomer could not attach";
    g_lInstanceCount.store(9);
  }
  // A fresh process still finds the same words.
  EXPECT_EXIT(_exit(g_lInstanceCount.load() == 9 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  g_lInstanceCount.store(0);
}

}  // namespace
