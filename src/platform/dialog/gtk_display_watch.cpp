#include "platform/dialog/gtk_display_watch.h"

#include <gdk/gdkx.h>

#include "platform/x11/display_loss.h"

void WatchDisplayFromToolkitStart(void (*pfnOnLost)()) {
  // A class, once made, lives as long as the process: the reference need not be kept.
  g_type_class_unref(g_type_class_ref(GDK_TYPE_X11_DISPLAY));
  WatchDisplayConnection(pfnOnLost);
}
