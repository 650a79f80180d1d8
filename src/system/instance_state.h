// What the instance coordination keeps for one viewer: the caller's window it stands in for,
// and the mutex and instance key that mark it as the running viewer of its command line. The
// viewer window holds this among its members (CViewerState).
#pragma once

#include <memory>
#include <string>

#include "platform/ipc/mutex.h"
#include "platform/types.h"

struct CInstanceState {
  // The caller's window, minimised or hidden while the viewer is open; 0 if none.
  HWND m_hRecallWnd = 0;
  // The recall window is hidden rather than minimised.
  BOOL m_bHideRecall = FALSE;
  // The named mutex that marks this viewer as the running one for its command line.
  std::unique_ptr<CMutex> m_pMutex;
  // The instance key below HKEY_LOCAL_MACHINE that holds this viewer's window handle.
  std::string m_strRegKey;
  // The window this viewer wrote into that key; 0 when it wrote none.
  HWND m_hPublishedWnd = 0;
};
