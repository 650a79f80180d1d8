// What the configuration readers set on the viewer window: its placement and chrome from the
// command line and the page, and its caption. The viewer window holds this among its members
// (CViewerState); the readers take only this, so they run and are tested without a window.
#pragma once

#include <string>

#include "platform/types.h"

struct CWindowState {
  // Height of the button row above the browser; -1 until the dialog has initialised.
  int m_nToolbarHeight = -1;
  // The window's outer rectangle in screen pixels counted from the primary monitor's top-left
  // corner (window_layout.h); set while the dialog initialises. While
  // m_bTopRight is set, m_nLeft is the distance of the right edge from the screen's right edge.
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLeft = 0;
  int m_nTop = 0;
  BOOL m_bTopRight = FALSE;
  BOOL m_bOnTop = FALSE;
  // The caption shown once a page has loaded.
  std::string m_strTitle;
};
