#include "platform/ipc/shared_data.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/debug_log.h"
#include "platform/ipc/runtime_dir.h"

namespace {

static_assert(std::atomic<LONG>::is_always_lock_free && std::atomic<BOOL>::is_always_lock_free,
              "the shared words must be lock-free to work across processes");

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

class SharedSection {
 public:
  SharedSection() {
    Attach();
    if (m_pShared == nullptr) g_debug("shared data: not attached; the words stay this process's");
  }

  // The last process to leave removes the object's name; the mapping itself stays valid for
  // whatever still runs during exit. A child made by fork shares this process's lock (one open
  // file description), so only the process that attached may touch it.
  ~SharedSection() {
    if (m_pShared == nullptr || getpid() != m_pid) return;
    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    if (gate.Get() < 0 || FlockRetry(gate.Get(), LOCK_EX) != 0) return;
    if (flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0) shm_unlink(m_strName.c_str());
    m_holder.Reset();
  }

  SHARED_D& Words() { return m_pShared != nullptr ? *m_pShared : m_local; }
  bool Attached() const { return m_pShared != nullptr; }

 private:
  void Attach() {
    m_strDir = RuntimeDir();
    if (m_strDir.empty()) return;
    m_strName = "/tarnview-" + NameHash(m_strDir).substr(0, 32);

    Fd gate(OpenLockFile(m_strDir + "/shared.gate"));
    m_holder.Reset(OpenLockFile(m_strDir + "/shared.lock"));
    if (gate.Get() < 0 || m_holder.Get() < 0) return;
    // Held only while attaching or leaving; the kernel drops it if its holder dies.
    if (FlockRetry(gate.Get(), LOCK_EX) != 0) return;

    Fd shm(shm_open(m_strName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (shm.Get() < 0) return;
    struct stat st {};
    if (fstat(shm.Get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return;
    if (st.st_size < static_cast<off_t>(sizeof(SHARED_D)) &&
        ftruncate(shm.Get(), sizeof(SHARED_D)) != 0) {
      return;
    }
    void* p = mmap(nullptr, sizeof(SHARED_D), PROT_READ | PROT_WRITE, MAP_SHARED, shm.Get(), 0);
    if (p == MAP_FAILED) return;

    // Nobody else may take the gate now, so an exclusive lock here means that no process is
    // attached; converting it to a shared one afterwards cannot let a newcomer in between.
    const bool alone = flock(m_holder.Get(), LOCK_EX | LOCK_NB) == 0;
    if (alone) {
      auto* words = new (p) SHARED_D;
      words->lInstanceCount.store(0);
      words->bScriptsWereOn.store(FALSE);
    }
    if (FlockRetry(m_holder.Get(), LOCK_SH) != 0) {
      munmap(p, sizeof(SHARED_D));
      return;
    }
    m_pShared = static_cast<SHARED_D*>(p);
    m_pid = getpid();
  }

  std::string m_strDir;
  std::string m_strName;
  Fd m_holder;
  SHARED_D* m_pShared = nullptr;
  pid_t m_pid = 0;  // the process that attached
  SHARED_D m_local{0, FALSE};
};

SharedSection& Section() {
  static SharedSection section;
  return section;
}

}  // namespace

SHARED_D& SharedData() {
  return Section().Words();
}

BOOL IsSharedDataAttached() {
  return Section().Attached() ? TRUE : FALSE;
}

std::atomic<LONG>& g_lInstanceCount = SharedData().lInstanceCount;
std::atomic<BOOL>& g_bScriptsWereOn = SharedData().bScriptsWereOn;

LONG InterlockedIncrement(std::atomic<LONG>* lpAddend) {
  return lpAddend->fetch_add(1) + 1;
}

LONG InterlockedDecrement(std::atomic<LONG>* lpAddend) {
  return lpAddend->fetch_sub(1) - 1;
}
