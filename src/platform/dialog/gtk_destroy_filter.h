// The dialog's window destroyed by another client: the peer hears it (OnDestroyedOutside)
// before GDK does, and X's refusals of requests on the window that went are not fatal.
#pragma once

#include <gdk/gdk.h>

class GtkDialogPeer;

// On the peer's realised window, until removed (before the window goes).
void InstallDestroyFilter(GtkDialogPeer& peer);
void RemoveDestroyFilter(GtkDialogPeer& peer);

// The error side alone, for a realised toplevel of GDK's X display: from now until stopped,
// X's refusals (BadWindow, BadDrawable) of requests on the window or a window inside it, and
// every error after the first such refusal, are dropped before any error handler sees them,
// also while GDK's own error trap is in place. Other errors go on as before.
void IgnoreErrorsOnceGone(GdkWindow* pWindow);
void StopIgnoringErrorsOnceGone(GdkWindow* pWindow);
