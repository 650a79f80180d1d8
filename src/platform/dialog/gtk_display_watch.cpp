#include "platform/dialog/gtk_display_watch.h"

#include "platform/x11/desktop.h"
#include "platform/x11/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>

void WatchDisplayFromToolkitStart(void (*pfnOnLost)()) {
  // A class, once made, lives as long as the process: the reference need not be kept.
  g_type_class_unref(g_type_class_ref(GDK_TYPE_X11_DISPLAY));
  WatchDisplayConnection(pfnOnLost);
}

bool CheckRoomOnToolkitDisplay() {
  GdkDisplay* pToolkit = gdk_display_get_default();
  if (pToolkit == nullptr || !GDK_IS_X11_DISPLAY(pToolkit)) return true;
  Display* pToolkitX = gdk_x11_display_get_xdisplay(pToolkit);
  const char* pszName = DisplayString(pToolkitX);
  // An atom every display has: registering it only makes the desktop open its connection.
  bool bRoom = RegisterWindowMessageA("WM_PROTOCOLS") != 0;
  if (bRoom) {
    Display* pEngine = XOpenDisplay(pszName);
    bRoom = pEngine != nullptr;
    if (pEngine != nullptr) XCloseDisplay(pEngine);
  }
  if (bRoom) return true;
  // A server that has gone refuses connections too: a round trip on the toolkit's own tells,
  // and ends the process through the watch when it has.
  XSync(pToolkitX, False);
  std::fprintf(stderr,
               "tarnview: the X display \"%s\" takes no more clients (its client limit is "
               "reached): the viewer cannot start\n",
               pszName);
  return false;
}
