// SetXErrorFilter: errors of one display connection judged before any error handler sees them.
//
// Xlib gives every error it reads to the process's error handler (XSetErrorHandler). That
// handler is one for the whole process and is swapped by others: each GDK error trap puts GDK's
// own handler in place for its span, and its end puts back whatever it replaced. A filter
// belongs to the connection instead (Xlib's per-display error hooks): Xlib asks it first, for
// every error of the connection, whichever handler is in place. An error the filter takes
// (returns true for) is dropped; every other goes on as before.
//
// One connection per process has a filter (the toolkit's): a second call for it replaces the
// filter, a call for another connection changes nothing and returns false. The filter runs while
// Xlib reads from the connection: it must make no request.
#pragma once

#include <X11/Xlib.h>

using XErrorFilter = bool (*)(Display* dpy, const XErrorEvent& error);

bool SetXErrorFilter(Display* dpy, XErrorFilter filter);
