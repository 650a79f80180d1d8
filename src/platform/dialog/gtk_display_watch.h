// The toolkit's X display: the watch of platform/x11/display_loss.h in place before GTK opens it,
// and the room on its server for the viewer's other connections.
#pragma once

// GTK puts its own X I/O error handler in place when its X11 display class is first made (as
// gtk_init_check opens the display), and that handler ends the process at once, with no line and
// without the exit handlers. WatchDisplayFromToolkitStart makes that class first and then puts
// the watch's handler over GTK's, so a display that goes away while GTK starts is named in one
// line and the exit handlers run, as for a display lost later. Call it before gtk_init_check.
void WatchDisplayFromToolkitStart(void (*pfnOnLost)());

// An X server takes a fixed number of clients (256 by default). A viewer holds three: the
// toolkit's, the desktop calls' own (platform/x11/desktop.h), and its web engine's process, which
// connects as the control is made and whose failure the engine does not survive. Once GTK has
// opened its display, CheckRoomOnToolkitDisplay opens the desktop's connection (it is kept) and
// one more for the engine's, which it closes again. When either cannot be had while the server
// still answers the toolkit, it prints one line on stderr naming the display and returns false,
// so the start ends before it shows a window, counts a viewer or writes an instance key; a server
// that has gone meanwhile ends the process through the watch. (A slot freed here can still be
// taken by another client before the engine's process connects: that is the engine's failure,
// caught as platform/x11/fatal_error.h says.)
bool CheckRoomOnToolkitDisplay();
