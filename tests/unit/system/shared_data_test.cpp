// The shared words seen from freshly started processes (death-test children re-run this program,
// so they attach anew).
#include "platform/ipc/shared_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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

}  // namespace
