// The desktop: windows of any program, named by their X11 ids, and the screen they live on.
//
// The program calls the free functions below under their usual names; each forwards to the
// Desktop in use. The real one (x11_desktop.cpp) speaks Xlib and the window-manager conventions
// (ICCCM, EWMH) over its own display connection; tests install a recording one with SetDesktop.
// A handle that names no window makes every call fail quietly: X errors are trapped, never fatal.
#pragma once

#include "platform/types.h"

// Each method's default is the answer without a display: the call fails (FALSE, 0, no rectangle
// written), so a test desktop overrides only what it records or answers.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // SW_HIDE withdraws, SW_SHOW maps, SW_MINIMIZE iconifies, SW_RESTORE maps and de-iconifies
  // (and leaves a maximised state). Returns whether the window was visible before. A window
  // hidden here comes back where its frame was when it was hidden, also when another process
  // shows it: the place is kept on the window (the property _TARNVIEW_HIDDEN_PLACE) until then.
  virtual BOOL ShowWindow(HWND /*hWnd*/, int /*nCmdShow*/) { return FALSE; }
  // Raises and activates through _NET_ACTIVE_WINDOW, as an application's request with the time
  // of the latest user action (startup_id.h), else the X server's time now.
  virtual BOOL SetForegroundWindow(HWND /*hWnd*/) { return FALSE; }
  // Mapped, or iconified (a minimised window counts as visible, as WM_STATE says).
  virtual BOOL IsWindowVisible(HWND /*hWnd*/) { return FALSE; }
  // The outer (frame) rectangle in screen pixels, frame extents included. Every rectangle here
  // is in the logical pixels of the program's windows (device pixels divided by the scale GTK
  // gives them: GDK_SCALE or the XSETTINGS daemon's).
  virtual BOOL GetWindowRect(HWND /*hWnd*/, RECT* /*lpRect*/) { return FALSE; }
  // _NET_ACTIVE_WINDOW of the root, 0 when there is none.
  virtual HWND GetForegroundWindow() { return 0; }
  // WM_CLOSE becomes a WM_DELETE_WINDOW request; a top-level window that does not take it has
  // its client's connection ended, as a window manager's close does (XKillClient). Other
  // messages are not posted.
  virtual BOOL PostMessage(HWND /*hWnd*/, UINT /*Msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
  }
  // WM_CLOSE as above (result 0); a registered message goes to the window as a ClientMessage and
  // the call waits, within a bound, for the reply that carries the result. 0 on failure.
  virtual LRESULT SendMessage(HWND /*hWnd*/, UINT /*Msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
  }
  // The same number in every process for the same name (an X atom); 0 without a display.
  virtual UINT RegisterWindowMessage(const char* /*lpString*/) { return 0; }
  // The primary monitor's rectangle (RandR monitors; else the first; else the root window),
  // at (0, 0) where the primary monitor is, as it usually is.
  virtual BOOL GetDesktopClientRect(RECT* /*lpRect*/) { return FALSE; }
  // _NET_WORKAREA of the current desktop clipped to the primary monitor; the whole monitor
  // without a window manager.
  virtual BOOL GetWorkArea(RECT* /*lpRect*/) { return FALSE; }
  // SM_CXSCREEN, SM_CYSCREEN (the primary monitor's size); SM_CXICON and SM_CYICON are 32.
  virtual int GetSystemMetrics(int /*nIndex*/) { return 0; }
};

// The desktop in use: the X11 one unless a test installed another.
Desktop& CurrentDesktop();
// Installs a desktop for tests (nullptr goes back to the X11 one). Not owned.
void SetDesktop(Desktop* pDesktop);

inline BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  return CurrentDesktop().ShowWindow(hWnd, nCmdShow);
}
inline BOOL SetForegroundWindow(HWND hWnd) {
  return CurrentDesktop().SetForegroundWindow(hWnd);
}
inline BOOL IsWindowVisible(HWND hWnd) {
  return CurrentDesktop().IsWindowVisible(hWnd);
}
inline BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
  return CurrentDesktop().GetWindowRect(hWnd, lpRect);
}
inline HWND GetForegroundWindow() {
  return CurrentDesktop().GetForegroundWindow();
}
inline BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return CurrentDesktop().PostMessage(hWnd, Msg, wParam, lParam);
}
inline LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return CurrentDesktop().SendMessage(hWnd, Msg, wParam, lParam);
}
inline UINT RegisterWindowMessageA(const char* lpString) {
  return CurrentDesktop().RegisterWindowMessage(lpString);
}
inline int GetSystemMetrics(int nIndex) {
  return CurrentDesktop().GetSystemMetrics(nIndex);
}
