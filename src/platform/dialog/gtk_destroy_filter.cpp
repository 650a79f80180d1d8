// The window destroyed by another client (XDestroyWindow, as `xdotool windowclose` does): the
// run ends as a closed window's does. GDK would warn about every window of ours that went and
// keep the dialog's loop running for a window that no longer exists, so the destruction is
// taken here, before GDK sees it, and the windows are let go later with their errors ignored.
#include "platform/dialog/gtk_destroy_filter.h"

#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace {
// The dialog windows now open; X errors about them are this file's to judge.
std::vector<GdkWindow*>& OpenWindows() {
  static std::vector<GdkWindow*> windows;
  return windows;
}
XErrorHandler g_pToolkitErrorHandler = nullptr;

// Set once X has refused a request on one of those windows: another client destroyed it.
bool g_bWindowGone = false;

// Requests on a window of ours that another client destroyed, sent before its DestroyNotify
// was read (a frame painted as it went, say), fail with BadWindow or BadDrawable; GDK's handler
// would end the process for them. So would the requests that built on the failed ones (the
// paint's pixmap and picture were never made), so from the first such error until the window
// is let go, every error is the window's. Other errors go on to GDK. No request is made here:
// the lookup reads GDK's table of windows only.
int OnXError(Display* pDisplay, XErrorEvent* pError) {
  GdkDisplay* pGdkDisplay = gdk_x11_lookup_xdisplay(pDisplay);
  if (pGdkDisplay != nullptr && g_bWindowGone) return 0;
  if (pGdkDisplay != nullptr &&
      (pError->error_code == BadWindow || pError->error_code == BadDrawable)) {
    GdkWindow* pWindow = gdk_x11_window_lookup_for_display(pGdkDisplay, pError->resourceid);
    if (pWindow != nullptr) {
      GdkWindow* pTop = gdk_window_get_toplevel(pWindow);
      for (GdkWindow* pOpen : OpenWindows()) {
        if (pOpen == pTop) {
          g_bWindowGone = true;
          return 0;
        }
      }
    }
  }
  return g_pToolkitErrorHandler != nullptr ? g_pToolkitErrorHandler(pDisplay, pError) : 0;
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

void InstallDestroyFilter(GtkDialogPeer& peer) {
  static bool s_bHandlerSet = false;
  if (!s_bHandlerSet) {
    s_bHandlerSet = true;
    g_pToolkitErrorHandler = XSetErrorHandler(OnXError);
  }
  OpenWindows().push_back(gtk_widget_get_window(peer.Window()));
  gdk_window_add_filter(nullptr, FilterDestroyNotify, &peer);
}

void RemoveDestroyFilter(GtkDialogPeer& peer) {
  gdk_window_remove_filter(nullptr, FilterDestroyNotify, &peer);
  std::vector<GdkWindow*>& windows = OpenWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), gtk_widget_get_window(peer.Window())),
                windows.end());
  g_bWindowGone = false;
}
