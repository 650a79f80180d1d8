// What the viewer knows about itself: the plain members of the viewer window, with the values
// its constructor gives them. The window's own members (buttons, browser wrappers, icon) are in
// CBrowserDlg, which derives from this; the configuration and system operations take this state
// so that they run and are tested without a window.
#pragma once

#include <memory>
#include <string>

#include "platform/ipc/mutex.h"
#include "platform/types.h"

struct CViewerState {
  // The caller's window, minimised or hidden while the viewer is open; 0 if none.
  HWND m_hRecallWnd = 0;
  // The recall window is hidden rather than minimised.
  BOOL m_bHideRecall = FALSE;
  // 0: no browser control yet; 1: the version-1 control; 2: the version-2 control.
  int m_nBrowserVersion = 0;
  // Height of the button row above the browser; -1 until the dialog has initialised.
  int m_nToolbarHeight = -1;
  // The window's outer rectangle in screen pixels; set while the dialog initialises. While
  // m_bTopRight is set, m_nLeft is the distance of the right edge from the screen's right edge.
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLeft = 0;
  int m_nTop = 0;
  BOOL m_bTopRight = FALSE;
  BOOL m_bOnTop = FALSE;
  // The page to show: a local file path or an address.
  std::string m_strURL;
  // The caption shown once a page has loaded.
  std::string m_strTitle;
  // The named mutex that marks this viewer as the running one for its command line.
  std::unique_ptr<CMutex> m_pMutex;
  // The instance key below HKEY_LOCAL_MACHINE that holds this viewer's window handle.
  std::string m_strRegKey;
};
