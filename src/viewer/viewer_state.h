// What the viewer knows about itself: the plain members of the viewer window, with the values
// its constructor gives them. The window's own members (buttons, browser wrappers, icon) are in
// CBrowserDlg, which derives from this. The configuration readers take the window's placement
// (CWindowState) and the instance coordination its recall window and mutex (CInstanceState),
// each the part it owns, so that they run and are tested without a window.
#pragma once

#include <string>

#include "config/window_state.h"
#include "system/instance_state.h"

struct CViewerState : CWindowState, CInstanceState {
  // 0: no browser control yet; 1: the version-1 control; 2: the version-2 control.
  int m_nBrowserVersion = 0;
  // The page to show: a local file path or an address.
  std::string m_strURL;
};
