// CMutex: a named mutex shared by every process of the user.
//
// On Linux it is an flock on a lock file in the runtime folder ($TARNVIEW_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/tarnview, else /tmp/tarnview-<uid>; 0700, owner checked). The file's name is
// a fixed hash of the mutex name, so a name never becomes a path. The kernel drops the lock when
// its process dies, as an abandoned mutex is given to the next waiter.
#pragma once

#include <string>

#include "platform/types.h"

class CMutex {
 public:
  // Opens the mutex of that name, creating its lock file when needed; never owned at first.
  CMutex(BOOL bInitiallyOwn, const char* lpszName, void* lpsaAttribute = nullptr);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Waits up to dwTimeout milliseconds for ownership; TRUE when owned.
  BOOL Lock(DWORD dwTimeout);
  // Gives up ownership; no effect when not owned.
  BOOL Unlock();

 private:
  int m_fd = -1;
  BOOL m_bOwned = FALSE;
};
