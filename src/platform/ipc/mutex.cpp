#include "platform/ipc/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/debug_log.h"
#include "platform/ipc/runtime_dir.h"

CMutex::CMutex(BOOL bInitiallyOwn, const char* lpszName, void* /*lpsaAttribute*/) {
  const std::string dir = RuntimeDir();
  if (dir.empty()) return;
  const std::string path =
      dir + "/mutex-" + NameHash(lpszName != nullptr ? lpszName : "") + ".lock";
  m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) g_debug("mutex: %s: %s", path.c_str(), g_strerror(errno));
  if (m_fd >= 0 && bInitiallyOwn) Lock(0);
}

std::unique_ptr<CMutex> CMutex::OpenExisting(const std::string& strNameHash) {
  const std::string dir = RuntimeDir();
  if (dir.empty() || strNameHash.empty()) return nullptr;
  const std::string path = dir + "/mutex-" + strNameHash + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  std::unique_ptr<CMutex> mutex(new CMutex);
  mutex->m_fd = fd;
  return mutex;
}

CMutex::~CMutex() {
  if (m_fd >= 0) close(m_fd);  // closing drops the lock
}

BOOL CMutex::Lock(DWORD dwTimeout) {
  if (m_fd < 0) return FALSE;
  if (m_bOwned) return TRUE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeout);
  for (;;) {
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      m_bOwned = TRUE;
      return TRUE;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return FALSE;
    if (std::chrono::steady_clock::now() >= deadline) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

BOOL CMutex::Unlock() {
  if (m_fd < 0 || !m_bOwned) return FALSE;
  flock(m_fd, LOCK_UN);
  m_bOwned = FALSE;
  return TRUE;
}
