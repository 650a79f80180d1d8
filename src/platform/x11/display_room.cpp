#include "platform/x11/display_room.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "platform/x11/desktop.h"

bool CheckRoomOnDisplay(const char* pszDisplay) {
  // An atom every display has: registering it only makes the desktop open its connection.
  bool bRoom = RegisterWindowMessageA("WM_PROTOCOLS") != 0;
  if (bRoom) {
    Display* pEngine = XOpenDisplay(pszDisplay);
    bRoom = pEngine != nullptr;
    if (pEngine != nullptr) XCloseDisplay(pEngine);
  }
  if (!bRoom) {
    std::fprintf(stderr,
                 "tarnview: the X display \"%s\" takes no more clients (its client limit is "
                 "reached): the viewer cannot start\n",
                 pszDisplay);
  }
  return bRoom;
}
