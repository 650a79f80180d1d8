// The display watch of platform/x11/display_loss.h, in place before GTK opens its display.
//
// GTK puts its own X I/O error handler in place when its X11 display class is first made (as
// gtk_init_check opens the display), and that handler ends the process at once, with no line and
// without the exit handlers. WatchDisplayFromToolkitStart makes that class first and then puts
// the watch's handler over GTK's, so a display that goes away while GTK starts is named in one
// line and the exit handlers run, as for a display lost later. Call it before gtk_init_check.
#pragma once

void WatchDisplayFromToolkitStart(void (*pfnOnLost)());
