/*
 * Builds a mutex between processes from flock on a file found by the hash of its name. Lock polls
 * without blocking and accepts the lock only if IsLinked confirms the file; Unlock removes the
 * name before it lets go of the lock, and each of these two steps relies on the other.
 */
#include "platform/ipc/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/debug_log.h"
#include "platform/ipc/runtime_dir.h"

namespace {

int OpenLockFile(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0600);
  // ENOENT is the expected answer when OpenExisting looks for a file that is not there, so it is
  // not logged.
  if (fd < 0 && errno != ENOENT) g_debug("mutex: %s: %s", path.c_str(), g_strerror(errno));
  return fd;
}

}  // namespace

CMutex::CMutex(BOOL bInitiallyOwn, const char* lpszName, void* /*lpsaAttribute*/) {
  const std::string dir = RuntimeDir();
  if (dir.empty()) return;
  m_strPath = dir + "/mutex-" + NameHash(lpszName != nullptr ? lpszName : "") + ".lock";
  m_fd = OpenLockFile(m_strPath, O_CREAT);
  if (m_fd >= 0 && bInitiallyOwn) Lock(0);
}

std::unique_ptr<CMutex> CMutex::OpenExisting(const std::string& strNameHash) {
  const std::string dir = RuntimeDir();
  if (dir.empty() || strNameHash.empty()) return nullptr;
  std::unique_ptr<CMutex> mutex(new CMutex);
  mutex->m_strPath = dir + "/mutex-" + strNameHash + ".lock";
  mutex->m_fd = OpenLockFile(mutex->m_strPath, 0);
  if (mutex->m_fd < 0) return nullptr;
  return mutex;
}

CMutex::~CMutex() {
  Unlock();
  if (m_fd >= 0) close(m_fd);
}

bool CMutex::IsLinked() const {
  struct stat held {};
  struct stat named {};
  // fstat looks at the open file and lstat at the name; equal device and inode numbers mean that
  // both are the same file.
  return fstat(m_fd, &held) == 0 && held.st_nlink > 0 && lstat(m_strPath.c_str(), &named) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

BOOL CMutex::Lock(DWORD dwTimeout) {
  if (m_fd < 0) return FALSE;
  if (m_bOwned) return TRUE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeout);
  for (;;) {
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      if (IsLinked()) {
        m_bOwned = TRUE;
        m_ownerPid = getpid();
        return TRUE;
      }
      // The owner before removed this file: the mutex lives on in the file the name names now.
      close(m_fd);
      m_fd = OpenLockFile(m_strPath, O_CREAT);
      if (m_fd < 0) return FALSE;
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return FALSE;
    // Tested after a try, so a timeout of 0 still makes one attempt, as the constructor does with
    // Lock(0).
    if (std::chrono::steady_clock::now() >= deadline) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

BOOL CMutex::Unlock() {
  if (m_fd < 0 || !m_bOwned) return FALSE;
  m_bOwned = FALSE;
  // The flock belongs to the open file that parent and child share: LOCK_UN in a child would
  // release the parent's lock.
  if (m_ownerPid != getpid()) return TRUE;
  // Removed while still held, so that whoever locks this file after us sees it gone.
  unlink(m_strPath.c_str());
  flock(m_fd, LOCK_UN);
  return TRUE;
}
