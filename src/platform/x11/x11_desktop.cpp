// Placeholder until the X11 desktop is built: every call fails.
#include "platform/x11/desktop.h"

namespace {
class NoDesktop : public Desktop {
 public:
  BOOL ShowWindow(HWND, int) override { return FALSE; }
  BOOL SetForegroundWindow(HWND) override { return FALSE; }
  BOOL IsWindowVisible(HWND) override { return FALSE; }
  BOOL GetWindowRect(HWND, RECT*) override { return FALSE; }
  HWND GetForegroundWindow() override { return 0; }
  BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
  LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  UINT RegisterWindowMessage(const char*) override { return 0; }
  BOOL GetDesktopClientRect(RECT*) override { return FALSE; }
  BOOL GetWorkArea(RECT*) override { return FALSE; }
  int GetSystemMetrics(int) override { return 0; }
};
}  // namespace

Desktop& X11Desktop() {
  static NoDesktop desktop;
  return desktop;
}
