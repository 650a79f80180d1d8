// The shared words seen from freshly started processes (death-test children re-run this program,
// so they attach anew).
#include "platform/ipc/shared_data.h"

#include "platform/ipc/runtime_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
