// The named mutex on lock files: ownership between holders, its time-out, a holder that dies,
// lock files that go with their last owner, and the runtime folders it refuses.
#include "platform/ipc/mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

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

std::string LockFileOf(const std::string& name) {
  return RuntimeDir() + "/mutex-" + NameHash(name) + ".lock";
}

// Five viewers of distinct command lines, each with a second start of its line that finds it
// held, and one more whose owner was killed: while they run their files exist; when they have
// ended, none is left (the killed owner's at the next owner's end).
TEST(CMutex, LockFilesGoWithTheirLastOwner) {
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) names.push_back("TarnviewMutex line " + std::to_string(i));
  {
    std::vector<std::unique_ptr<CMutex>> running;
    for (const std::string& name : names) {
      running.push_back(std::make_unique<CMutex>(FALSE, name.c_str()));
      ASSERT_TRUE(running.back()->Lock(0));
      CMutex second(FALSE, name.c_str());
      EXPECT_FALSE(second.Lock(0));
    }
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(LockFileOf(name))) << name;
    running[0]->Unlock();
    EXPECT_FALSE(fs::exists(LockFileOf(names[0])));
    EXPECT_TRUE(running[0]->Lock(0));  // the same object owns it again, on a new file
    EXPECT_TRUE(fs::exists(LockFileOf(names[0])));
  }
  for (const std::string& name : names) EXPECT_FALSE(fs::exists(LockFileOf(name))) << name;

  const std::string killed = "TarnviewMutex killed owner";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CMutex held(TRUE, killed.c_str());
    raise(SIGKILL);
  }
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(fs::exists(LockFileOf(killed)));
  {
    CMutex next(TRUE, killed.c_str());
    EXPECT_TRUE(next.IsOwned());
  }
  EXPECT_FALSE(fs::exists(LockFileOf(killed)));
}

// What the holders of one name count, in memory that forked holders share too.
struct HolderCounts {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> owned{0};
};

// One holder's rounds: takes and gives up the name as fast as it can, keeping its object or
// (with `fresh`) opening the name anew each round.
void Hammer(HolderCounts& counts, const char* name, int rounds, bool fresh) {
  auto hold = [&](CMutex& mutex) {
    if (!mutex.Lock(5000)) return;
    counts.owned.fetch_add(1);
    if (counts.inside.fetch_add(1) != 0) counts.overlaps.fetch_add(1);
    std::this_thread::yield();
    counts.inside.fetch_sub(1);
    mutex.Unlock();
  };
  CMutex kept(FALSE, name);
  for (int i = 0; i < rounds; ++i) {
    if (fresh) {
      CMutex opened(FALSE, name);
      hold(opened);
    } else {
      hold(kept);
    }
  }
}

// Holders in threads and in processes that take and give up one name, while every release
// removes the file: never two at once, and no file left.
TEST(CMutex, TwoOwnersNeverHoldItWhileItsFileComesAndGoes) {
  constexpr int kHolders = 6;
  constexpr int kRounds = 3000;
  for (const bool processes : {false, true}) {
    SCOPED_TRACE(processes ? "processes" : "threads");
    const std::string name =
        processes ? "TarnviewMutex hammered by processes" : "TarnviewMutex hammered by threads";
    void* shared = mmap(nullptr, sizeof(HolderCounts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* counts = new (shared) HolderCounts;
    std::vector<std::thread> threads;
    std::vector<pid_t> children;
    for (int h = 0; h < kHolders; ++h) {
      const bool fresh = h % 2 == 1;
      if (!processes) {
        threads.emplace_back([&, fresh] { Hammer(*counts, name.c_str(), kRounds, fresh); });
        continue;
      }
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        Hammer(*counts, name.c_str(), kRounds, fresh);
        _exit(0);
      }
      children.push_back(pid);
    }
    for (std::thread& thread : threads) thread.join();
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    EXPECT_EQ(counts->overlaps.load(), 0);
    EXPECT_EQ(counts->owned.load(), kHolders * kRounds);
    EXPECT_FALSE(fs::exists(LockFileOf(name)));
    counts->~HolderCounts();
    munmap(shared, sizeof(HolderCounts));
  }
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
