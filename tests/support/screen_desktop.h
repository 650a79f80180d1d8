// A desktop for tests, fuzzers and benchmarks of the placement rules: a screen, a work area and
// a few windows given as plain values, every rectangle query recorded. No window is ever shown,
// activated or sent anything.
#pragma once

#include <map>
#include <vector>

#include "platform/x11/desktop.h"

class ScreenDesktop : public Desktop {
 public:
  RECT rcDesktop{0, 0, 1024, 768};
  RECT rcWorkArea{0, 0, 1024, 740};
  int nScreenWidth = 1024;
  int nScreenHeight = 768;
  HWND hForeground = 0;
  std::map<HWND, RECT> windows;   // windows that exist, with their outer rectangles
  std::vector<HWND> rectQueries;  // every GetWindowRect, in order
  int nForegroundQueries = 0;

  BOOL GetWindowRect(HWND hWnd, RECT* lpRect) override {
    rectQueries.push_back(hWnd);
    const auto it = windows.find(hWnd);
    if (it == windows.end()) return FALSE;
    *lpRect = it->second;
    return TRUE;
  }
  HWND GetForegroundWindow() override {
    ++nForegroundQueries;
    return hForeground;
  }
  BOOL GetDesktopClientRect(RECT* lpRect) override {
    *lpRect = rcDesktop;
    return TRUE;
  }
  BOOL GetWorkArea(RECT* lpRect) override {
    *lpRect = rcWorkArea;
    return TRUE;
  }
  int GetSystemMetrics(int nIndex) override {
    return nIndex == SM_CXSCREEN ? nScreenWidth : nIndex == SM_CYSCREEN ? nScreenHeight : 0;
  }
};
