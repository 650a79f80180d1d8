/*
 * Handles the loss of the X connection by printing a line, running the stored hook and exiting
 * with status 1.
 */
#include "platform/x11/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
void (*g_pfnOnLost)() = nullptr;
bool g_bLost = false;

int OnDisplayIoError(Display* pDisplay) {
  if (g_bLost) _exit(1);  // an exit handler or destructor asked the lost server for more
  // Set before the hook and the exit handlers run, since either may enter this handler again.
  g_bLost = true;
  const char* pszName = pDisplay != nullptr ? DisplayString(pDisplay) : nullptr;
  std::fprintf(stderr, "tarnview: lost the connection to the X display \"%s\"\n",
               pszName != nullptr ? pszName : "");
  std::fflush(stderr);
  if (g_pfnOnLost != nullptr) g_pfnOnLost();
  std::exit(1);
}
}  // namespace

void WatchDisplayConnection(void (*pfnOnLost)()) {
  g_pfnOnLost = pfnOnLost;
  XSetIOErrorHandler(OnDisplayIoError);
}
