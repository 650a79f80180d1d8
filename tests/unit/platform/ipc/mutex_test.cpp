// The named mutex on lock files: ownership between holders, its time-out, a holder that dies,
// and the runtime folders it refuses.
#include "platform/ipc/mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ipc/runtime_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(CMutex, OneOwnerAtATimeNamesCompareExactly) {
  CMutex a(FALSE, "TarnviewMutex exact");
  CMutex b(FALSE, "TarnviewMutex exact");
  CMutex other(FALSE, "TarnviewMutex EXACT");
  ASSERT_TRUE(a.IsOpen());
  EXPECT_TRUE(a.Lock(10));
  EXPECT_TRUE(a.Lock(0));  // the owner may lock again
  EXPECT_FALSE(b.Lock(10));
  EXPECT_TRUE(other.Lock(0));
  EXPECT_FALSE(b.Unlock());  // not owned: no effect
  EXPECT_FALSE(b.Lock(0));
  EXPECT_TRUE(a.Unlock());
  EXPECT_TRUE(b.Lock(10));
}

TEST(CMutex, InitialOwnershipAndDestructionGiveItUp) {
  {
    CMutex a(TRUE, "TarnviewMutex initial");
    CMutex b(FALSE, "TarnviewMutex initial");
    EXPECT_FALSE(b.Lock(0));
  }
  CMutex c(FALSE, "TarnviewMutex initial");
  EXPECT_TRUE(c.Lock(0));
}

TEST(CMutex, AHolderKilledOutrightLeavesItFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CMutex held(FALSE, "TarnviewMutex killed");
    const char c = held.Lock(0) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  CMutex waiter(FALSE, "TarnviewMutex killed");
  EXPECT_FALSE(waiter.Lock(10));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(waiter.Lock(10));
  close(ready[0]);
  close(ready[1]);
}

TEST(RuntimeDir, RefusesFoldersOthersCouldUse) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const fs::path base = fs::path(saved).parent_path() / "runtime-cases";
  fs::create_directories(base);
  const fs::path good = base / "fresh" / "nested";
  const fs::path open = base / "open";
  const fs::path groupWritable = base / "group";
  const fs::path link = base / "link";
  const fs::path file = base / "file";
  fs::create_directory(open);
  chmod(open.c_str(), 0777);
  fs::create_directory(groupWritable);
  chmod(groupWritable.c_str(), 0770);
  fs::create_directory_symlink(base / "fresh", link);
  { std::ofstream(file.string()) << "x"; }
  const struct {
    fs::path dir;
    bool accepted;
  } cases[] = {{good, true}, {open, false}, {groupWritable, false}, {link, false}, {file, false}};
  for (const auto& c : cases) {
    setenv("TARNVIEW_RUNTIME_DIR", c.dir.c_str(), 1);
    EXPECT_EQ(RuntimeDir(), c.accepted ? c.dir.string() : std::string()) << c.dir;
    CMutex m(FALSE, "TarnviewMutex refused");
    EXPECT_EQ(m.IsOpen(), c.accepted) << c.dir;
    EXPECT_EQ(m.Lock(0), c.accepted ? TRUE : FALSE) << c.dir;
  }
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
  struct stat st {};
  ASSERT_EQ(stat(good.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeDir, FallsBackToTheXdgFolderThenTmp) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const fs::path xdg = fs::path(saved).parent_path() / "xdg";
  fs::create_directories(xdg);
  chmod(xdg.c_str(), 0700);
  unsetenv("TARNVIEW_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  EXPECT_EQ(RuntimeDir(), (xdg / "tarnview").string());
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeDir(), "/tmp/tarnview-" + std::to_string(geteuid()));
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(NameHash, IsTheSha256HexOfTheName) {
  EXPECT_EQ(NameHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(NameHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(NameHash("../../etc/passwd").find('/'), std::string::npos);
}

}  // namespace
