// A desktop that records what the system code asks of it and answers from a table of windows.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/x11/desktop.h"

struct DesktopCall {
  std::string what;  // "ShowWindow", "SetForegroundWindow", "SendMessage", "PostMessage"
  HWND hWnd = 0;
  UINT msg = 0;  // the message, or the show command
  WPARAM wParam = 0;
  LPARAM lParam = 0;

  bool operator==(const DesktopCall&) const = default;
};

class RecordingDesktop : public Desktop {
 public:
  std::set<HWND> visible;  // windows that count as visible
  std::set<HWND> gone;     // windows that no longer exist; every other handle names one
  LRESULT sendResult = 0;
  std::vector<DesktopCall> calls;

  RecordingDesktop() { SetDesktop(this); }
  ~RecordingDesktop() override { SetDesktop(nullptr); }

  BOOL ShowWindow(HWND hWnd, int nCmdShow) override {
    calls.push_back({"ShowWindow", hWnd, static_cast<UINT>(nCmdShow)});
    return visible.count(hWnd) ? TRUE : FALSE;
  }
  BOOL SetForegroundWindow(HWND hWnd) override {
    calls.push_back({"SetForegroundWindow", hWnd});
    return TRUE;
  }
  BOOL IsWindowVisible(HWND hWnd) override { return visible.count(hWnd) ? TRUE : FALSE; }
  BOOL GetWindowRect(HWND hWnd, RECT* lpRect) override {
    if (gone.count(hWnd)) return FALSE;
    *lpRect = RECT{0, 0, 100, 100};
    return TRUE;
  }
  BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override {
    calls.push_back({"PostMessage", hWnd, Msg, wParam, lParam});
    return TRUE;
  }
  LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override {
    calls.push_back({"SendMessage", hWnd, Msg, wParam, lParam});
    return sendResult;
  }
};
