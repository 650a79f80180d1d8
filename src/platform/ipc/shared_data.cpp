#include "platform/ipc/shared_data.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/ipc/runtime_dir.h"

namespace {

static_assert(std::atomic<LONG>::is_always_lock_free && std::atomic<BOOL>::is_always_lock_free,
              "the shared words must be lock-free to work across processes");

// What the file holds: a mark that says the words were made by this program, then the words.
struct SharedFile {
  std::atomic<uint32_t> nMagic;
  SHARED_D words;
};
constexpr uint32_t kMagic = 0x54565344;  // "TVSD", version 1 of the layout

// An open descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

int FlockRetry(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Why an open file may not hold the shared words; empty when it may.
std::string ForeignReason(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != geteuid()) return "belongs to another user";
  if ((st.st_mode & 077) != 0) return "may be used by others";
  if (st.st_nlink != 1) return "has other names";
  return {};
}

void WarnNotShared(const std::string& path, const std::string& why) {
  g_warning(
      "shared state %s %s: not used; this viewer counts as the only one and leaves the "
      "script setting as it is",
      path.c_str(), why.c_str());
}

class SharedSection {
 public:
  SharedSection() { Attach(); }

  // The mapping stays valid for whatever still runs during exit; the file stays for the next
  // viewer. A child made by fork shares this process's lock (one open file description), so
  // only the process that attached may let it go.
  ~SharedSection() {
    if (m_pFile == nullptr || getpid() != m_pid) return;
    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    if (gate.Get() < 0 || FlockRetry(gate.Get(), LOCK_EX) != 0) return;
    m_holder.Reset();
  }

  SHARED_D& Words() { return m_pFile != nullptr ? m_pFile->words : m_local; }

  // Under the gate, as attaching is: no newcomer can look for holders while this process's
  // shared lock is converted (the conversion gives it up for a moment, also when it fails).
  bool Alone() {
    if (m_pFile == nullptr || getpid() != m_pid) return false;
    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    if (gate.Get() < 0 || FlockRetry(gate.Get(), LOCK_EX) != 0) return false;
    const bool alone = flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0;
    FlockRetry(m_holder.Get(), LOCK_SH);
    return alone;
  }
  bool Attached() const { return m_pFile != nullptr; }

 private:
  void Attach() {
    m_strDir = RuntimeDir();
    if (m_strDir.empty()) return;  // RuntimeDir has said why
    const std::string path = m_strDir + "/shared.data";

    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    m_holder.Reset(OpenLockFile(m_strDir + "/shared.lock"));
    if (gate.Get() < 0 || m_holder.Get() < 0) {
      WarnNotShared(m_strDir + "/shared.lock",
                    std::string("cannot be opened: ") + std::strerror(errno));
      return;
    }
    // Held only while attaching or leaving; the kernel drops it if its holder dies.
    if (FlockRetry(gate.Get(), LOCK_EX) != 0) return;

    Fd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.Get() < 0) {
      WarnNotShared(path, std::string("cannot be opened: ") + std::strerror(errno));
      return;
    }
    if (const std::string why = ForeignReason(file.Get()); !why.empty()) {
      WarnNotShared(path, why);
      return;
    }
    // Room is taken before the file is mapped: a mapped page that finds the disk full would end
    // the process.
    if (const int rc = posix_fallocate(file.Get(), 0, sizeof(SharedFile)); rc != 0) {
      WarnNotShared(path, std::string("has no room: ") + std::strerror(rc));
      return;
    }
    void* p = mmap(nullptr, sizeof(SharedFile), PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (p == MAP_FAILED) {
      WarnNotShared(path, std::string("cannot be mapped: ") + std::strerror(errno));
      return;
    }
    auto* shared = static_cast<SharedFile*>(p);

    // Nobody else may take the gate now, so an exclusive lock here means that no process is
    // attached; converting it to a shared one afterwards cannot let a newcomer in between.
    if (flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0) Settle(shared);
    if (FlockRetry(m_holder.Get(), LOCK_SH) != 0) {
      munmap(p, sizeof(SharedFile));
      return;
    }
    m_pFile = shared;
    m_pid = getpid();
  }

  // Alone with the file: what the processes before left in it.
  static void Settle(SharedFile* shared) {
    SHARED_D& words = shared->words;
    if (shared->nMagic.load() != kMagic) {
      // A new file (all zero), or one this program did not write.
      new (&shared->words) SHARED_D;
      words.lInstanceCount.store(0);
      words.bScriptsWereOn.store(FALSE);
      words.bScriptsRecorded.store(FALSE);
      words.bRestoreOwed.store(FALSE);
      shared->nMagic.store(kMagic);
      return;
    }
    if (words.lInstanceCount.load() != 0) {
      // Viewers died without counting themselves out; what they recorded is the user's.
      if (words.bScriptsRecorded.load()) words.bRestoreOwed.store(TRUE);
      words.lInstanceCount.store(0);
    }
  }

  std::string m_strDir;
  Fd m_holder;
  SharedFile* m_pFile = nullptr;
  pid_t m_pid = 0;  // the process that attached
  SHARED_D m_local{0, FALSE, FALSE, FALSE};
};

SharedSection& Section() {
  static SharedSection section;
  return section;
}

}  // namespace

SHARED_D& SharedData() {
  return Section().Words();
}

BOOL IsOnlyAttachedProcess() {
  return Section().Alone() ? TRUE : FALSE;
}

BOOL IsSharedDataAttached() {
  return Section().Attached() ? TRUE : FALSE;
}

LONG InterlockedIncrement(std::atomic<LONG>* lpAddend) {
  return lpAddend->fetch_add(1) + 1;
}

LONG InterlockedDecrement(std::atomic<LONG>* lpAddend) {
  return lpAddend->fetch_sub(1) - 1;
}
