// XErrorTrap: X errors of one display connection caught for the span of a scope.
//
// Xlib's default handler ends the process on an error such as BadWindow, which any call on a
// window of another program can meet. The trap syncs the connection (so earlier errors still
// reach the handler that was in place), installs its own handler, and on leaving syncs again and
// puts the previous handler back, so a toolkit's own handler keeps working in the same process.
// Errors of other connections are passed on to the previous handler. A trapped error is logged
// with g_debug (platform/debug_log.h), else nothing is printed.
#pragma once

#include <X11/Xlib.h>

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* dpy);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Syncs and tells whether any request made inside the trap so far failed.
  bool Failed();

 private:
  static int OnError(Display* dpy, XErrorEvent* event);

  Display* m_dpy;
  XErrorHandler m_previous = nullptr;
  XErrorTrap* m_outer = nullptr;
  bool m_bFailed = false;
};
