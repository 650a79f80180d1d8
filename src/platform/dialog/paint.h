// Painting the client area while WM_PAINT is handled.
#pragma once

#include "platform/dialog/wnd.h"

// The client area's drawing surface for the message being handled (WM_PAINT).
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  // Draws the icon with its top-left corner at (x, y) of the client area.
  BOOL DrawIcon(int x, int y, void* hIcon);

  void* m_hDC = nullptr;

 private:
  CWnd* m_pWnd;
};

// The program icon (resource nID) as an icon handle, nullptr when there is none.
void* AfxLoadIcon(UINT nID);
