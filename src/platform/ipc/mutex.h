// CMutex: a named mutex shared by every process of the user.
//
// On Linux it is an flock on a lock file in the runtime folder ($TARNVIEW_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/tarnview, else /tmp/tarnview-<uid>; 0700, owner checked). The file's name is
// a fixed hash of the mutex name ("mutex-<sha256 hex>.lock"), so a name never becomes a path.
// The kernel drops the lock when its process dies (SIGKILL included), as an abandoned mutex is
// given to the next waiter. Names are compared exactly: letter case counts.
#pragma once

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
  // Gives up ownership; FALSE (and no effect) when not owned.
  BOOL Unlock();

  // The mutex whose name has that NameHash, when its lock file exists already (none is made):
  // for looking at another name's mutex, knowing only its hash. Null when there is no such file.
  static std::unique_ptr<CMutex> OpenExisting(const std::string& strNameHash);

 private:
  CMutex() = default;
  int m_fd = -1;
  BOOL m_bOwned = FALSE;
};
