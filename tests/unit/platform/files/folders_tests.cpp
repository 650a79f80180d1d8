// The folder calls: what they return and how they answer a buffer that is too small.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/folders.h"

namespace {

// Runs each folder call through one table of buffer sizes, so the Windows contract is checked
// alike for the windows, system and current folders. Each call is wrapped in a lambda taking
// buffer then size, which hides that GetCurrentDirectoryA takes them in the opposite order. The
// current-folder test changes the working folder of the whole process, so it must go back before
// removing its temporary tree.
struct FolderCall {
  const char* label;
  std::function<DWORD(char*, DWORD)> call;
};

void ExpectWindowsBufferRules(const FolderCall& f, const std::string& folder) {
  SCOPED_TRACE(f.label);
  const DWORD length = static_cast<DWORD>(folder.size());
  struct Case {
    DWORD size;
    DWORD result;
    bool copied;
  } cases[] = {
      {260, length, true},
      {length + 1, length, true},
      {length, length + 1, false},  // no room for the zero
      {1, length + 1, false},
  };
  // For "/usr" (length 4), sizes 260 and 5 return 4, while sizes 4 and 1 return 5, the room needed
  // with the zero.
  for (const Case& c : cases) {
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(f.call(buffer, c.size), c.result) << "size " << c.size;
    if (c.copied) {
      // The extra '#' shows that nothing was written past the terminating zero.
      EXPECT_EQ(std::string(buffer, length + 2), folder + std::string("\0#", 2));
    } else {
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
    }
  }
  EXPECT_EQ(f.call(nullptr, 0), length + 1);
}

TEST(FoldersTest, SystemFoldersAndTheirBufferRules) {
  ExpectWindowsBufferRules({"windows", [](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); }},
                           "/usr");
  ExpectWindowsBufferRules({"system", [](char* b, DWORD n) { return GetSystemDirectoryA(b, n); }},
                           "/usr/lib");
}

TEST(FoldersTest, CurrentFolderIsTheProcesssWorkingFolder) {
  char pattern[] = "/tmp/tarnview-cwd-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char resolved[PATH_MAX];
  // The working folder is reported with symbolic links resolved, so the expected text must be
  // resolved too.
  ASSERT_NE(realpath(pattern, resolved), nullptr);
  const std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir(resolved), 0);
  ExpectWindowsBufferRules({"current", [](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); }},
                           resolved);
  // A folder deeper than the 260 bytes the program offers.
  std::string deep = resolved;
  while (deep.size() < 400) deep += "/" + std::string(50, 'd');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  char buffer[260];
  std::memset(buffer, '#', sizeof buffer);
  // A folder that does not fit gives the needed size and leaves the buffer untouched.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), deep.size() + 1);
  EXPECT_EQ(buffer[0], '#');
  ASSERT_EQ(chdir(old.c_str()), 0);
  std::filesystem::remove_all(resolved);
}

}  // namespace
