// The window destroyed by another client (XDestroyWindow, as `xdotool windowclose` does): the
// run ends as a closed window's does. GDK would warn about every window of ours that went and
// keep the dialog's loop running for a window that no longer exists, so the destruction is
// taken here, before GDK sees it, and the windows are let go later with their errors ignored.
#include "platform/dialog/gtk_destroy_filter.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

#include "platform/dialog/gtk_dialog_peer.h"
#include "platform/x11/x_error_filter.h"

namespace {
// The dialog windows now open; X errors about them are this file's to judge.
std::vector<GdkWindow*>& OpenWindows() {
  static std::vector<GdkWindow*> windows;
  return windows;
}

// Set once X has refused a request on one of those windows: another client destroyed it.
bool g_bWindowGone = false;

// Requests on a window of ours that another client destroyed, sent before its DestroyNotify
// was read (a frame painted as it went, a placement made as the window manager framed it),
// fail with BadWindow or BadDrawable; GDK's handler would end the process for them. So would
// the requests that built on the failed ones (the paint's pixmap and picture were never made),
// so from the first such error until the window is let go, every error is the window's.
// This is the display's error filter (platform/x11/x_error_filter.h), not an error handler:
// each of GDK's error traps puts GDK's handler in place for its span, and a refusal of an
// earlier request read during a trap's round trip (GDK asks for the window's place on each
// configure) would reach it unjudged. No request is made here: the lookup reads GDK's table of
// windows only.
bool IsErrorOfGoneWindow(Display* pDisplay, const XErrorEvent& error) {
  if (g_bWindowGone) return true;
  if (error.error_code != BadWindow && error.error_code != BadDrawable) return false;
  GdkDisplay* pGdkDisplay = gdk_x11_lookup_xdisplay(pDisplay);
  if (pGdkDisplay == nullptr) return false;
  GdkWindow* pWindow = gdk_x11_window_lookup_for_display(pGdkDisplay, error.resourceid);
  if (pWindow == nullptr) return false;
  const std::vector<GdkWindow*>& open = OpenWindows();
  if (std::find(open.begin(), open.end(), gdk_window_get_toplevel(pWindow)) == open.end()) {
    return false;
  }
  g_bWindowGone = true;
  return true;
}

GdkFilterReturn FilterDestroyNotify(GdkXEvent* pXEvent, GdkEvent*, gpointer data) {
  auto* pEvent = static_cast<XEvent*>(pXEvent);
  if (pEvent->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  auto* pPeer = static_cast<GtkDialogPeer*>(data);
  GdkWindow* pOwn = gtk_widget_get_window(pPeer->Window());
  // Windows that GDK destroyed itself are its own business: it lets them go on this event.
  if (pOwn == nullptr || gdk_window_is_destroyed(pOwn)) return GDK_FILTER_CONTINUE;
  const XDestroyWindowEvent& destroyed = pEvent->xdestroywindow;
  if (destroyed.window == GDK_WINDOW_XID(pOwn)) {
    if (destroyed.event == destroyed.window) {
      g_bWindowGone = true;
      pPeer->OnDestroyedOutside();
    }
    return GDK_FILTER_REMOVE;
  }
  // A native window inside ours (a button's) goes with it.
  GdkWindow* pGone =
      gdk_x11_window_lookup_for_display(gdk_window_get_display(pOwn), destroyed.window);
  if (pGone != nullptr && !gdk_window_is_destroyed(pGone) &&
      gdk_window_get_toplevel(pGone) == pOwn) {
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}
}  // namespace

void IgnoreErrorsOnceGone(GdkWindow* pWindow) {
  SetXErrorFilter(GDK_WINDOW_XDISPLAY(pWindow), IsErrorOfGoneWindow);
  OpenWindows().push_back(pWindow);
}

void StopIgnoringErrorsOnceGone(GdkWindow* pWindow) {
  std::vector<GdkWindow*>& windows = OpenWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), pWindow), windows.end());
  g_bWindowGone = false;
}

void InstallDestroyFilter(GtkDialogPeer& peer) {
  IgnoreErrorsOnceGone(gtk_widget_get_window(peer.Window()));
  gdk_window_add_filter(nullptr, FilterDestroyNotify, &peer);
}

void RemoveDestroyFilter(GtkDialogPeer& peer) {
  gdk_window_remove_filter(nullptr, FilterDestroyNotify, &peer);
  StopIgnoringErrorsOnceGone(gtk_widget_get_window(peer.Window()));
}
