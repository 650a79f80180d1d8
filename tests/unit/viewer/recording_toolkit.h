// An in-memory desktop and dialog toolkit that write what the program asks of them into one
// log, so a test sees the order of the start-up sequence across the dialog and other windows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog/toolkit.h"
#include "platform/x11/desktop.h"

struct CallLog {
  std::vector<std::string> entries;
  void Add(std::string entry) { entries.push_back(std::move(entry)); }
  // Index of the first entry equal to text, or -1.
  int Find(const std::string& text) const;
  bool Has(const std::string& text) const { return Find(text) >= 0; }
  // Entries that begin with prefix, in order.
  std::vector<std::string> StartingWith(const std::string& prefix) const;
};

class RecordingDesktop : public Desktop {
 public:
  explicit RecordingDesktop(CallLog& log) : m_log(log) {}

  RECT screen{0, 0, 1024, 768};
  RECT workArea{0, 0, 1024, 740};
  std::map<HWND, RECT> windows;  // windows that exist, with their rectangles
  std::map<HWND, BOOL> visible;  // IsWindowVisible's answers
  HWND foreground = 0;

  BOOL ShowWindow(HWND hWnd, int nCmdShow) override;
  BOOL SetForegroundWindow(HWND hWnd) override;
  BOOL IsWindowVisible(HWND hWnd) override;
  BOOL GetWindowRect(HWND hWnd, RECT* lpRect) override;
  HWND GetForegroundWindow() override { return foreground; }
  BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override;
  UINT RegisterWindowMessage(const char*) override { return 0xC123; }
  BOOL GetDesktopClientRect(RECT* lpRect) override;
  BOOL GetWorkArea(RECT* lpRect) override;
  int GetSystemMetrics(int nIndex) override;

 private:
  CallLog& m_log;
};

// What the user does while the dialog runs: called once the window is shown.
using UserScript = std::function<void(CWnd& dialog)>;

class RecordingToolkit : public DialogToolkit {
 public:
  explicit RecordingToolkit(CallLog& log) : m_log(log) {}

  // The window manager's frame around every window: left, right, top, bottom.
  int frame[4] = {1, 1, 20, 5};
  BOOL iconic = FALSE;
  UserScript script;
  HWND nextHandle = 0x00A00001;
  bool fail = false;  // the window cannot be made

  std::unique_ptr<DialogWindowPeer> CreateDialogWindow(const DialogTemplate& tmpl,
                                                       CWnd& owner) override;
  int MessageBox(const std::string& strText, const std::string& strCaption, UINT) override {
    m_log.Add("MessageBox(" + strText + ")");
    caption = strCaption;
    return IDOK;
  }
  std::string caption;  // of the last message box

 private:
  CallLog& m_log;
};

std::string RectText(int x, int y, int cx, int cy);
