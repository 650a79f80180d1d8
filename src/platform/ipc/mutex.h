// CMutex: a named mutex shared by every process of the user.
//
// On Linux it is an flock on a lock file in the runtime folder ($TARNVIEW_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/tarnview, else /tmp/tarnview-<uid>; 0700, owner checked). The file's name is
// a fixed hash of the mutex name ("mutex-<sha256 hex>.lock"), so a name never becomes a path.
// The kernel drops the lock when its process dies (SIGKILL included), as an abandoned mutex is
// given to the next waiter. Names are compared exactly: letter case counts.
//
// The owner removes the lock file when it gives the mutex up, so the folder keeps no file per
// name ever used (a file left by a killed owner goes at the next Unlock of that name). A lock
// taken on a file that was removed meanwhile is noticed (the file has no link, or the name now
// names another file) and taken again on the file the name names now, so two owners never hold
// the mutex at once.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/types.h"

class CMutex {
 public:
  // Opens the mutex of that name, creating its lock file when needed. bInitiallyOwn TRUE takes
  // ownership at once when it is free. Without a usable runtime folder the object is not open.
  CMutex(BOOL bInitiallyOwn, const char* lpszName, void* lpsaAttribute = nullptr);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Whether the lock file could be opened; a mutex that is not open can never be owned.
  bool IsOpen() const { return m_fd >= 0; }
  // Whether this object owns the mutex now.
  bool IsOwned() const { return m_bOwned != FALSE; }

  // Waits up to dwTimeout milliseconds for ownership (polling every millisecond); TRUE when
  // owned, also when this object owned it already.
  BOOL Lock(DWORD dwTimeout);
  // Gives up ownership and removes the lock file; FALSE (and no effect) when not owned.
  BOOL Unlock();

  // The mutex whose name has that NameHash, when its lock file exists already (none is made):
  // for looking at another name's mutex, knowing only its hash. Null when there is no such file.
  static std::unique_ptr<CMutex> OpenExisting(const std::string& strNameHash);

 private:
  CMutex() = default;
  // Whether the locked file is still the one the name names.
  bool IsLinked() const;
  std::string m_strPath;
  int m_fd = -1;
  BOOL m_bOwned = FALSE;
  // The process that took ownership: a child made by fork shares the lock with its parent and
  // leaves it (and the file) to the parent.
  pid_t m_ownerPid = 0;
};
