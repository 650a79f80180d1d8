// The display going away under a running program (the X server or XWayland ends at a logout or
// in a crash).
//
// Xlib then calls its I/O error handler and ends the process; the toolkit's own handler ends it
// at once, without the exit handlers. WatchDisplayConnection puts a handler of its own in place
// (once the toolkit has opened its display): it prints one line on stderr, calls pfnOnLost, and
// ends the process with exit(1), so the exit handlers of the program run. Neither pfnOnLost nor
// the exit handlers may make X requests: every connection to that server is gone. Should one
// make them all the same, the process ends there with _exit(1). (The desktop's own connection is
// closed by a static object made before main that holds nothing, so its end comes after every
// exit handler registered later, the script setting's among them.)
#pragma once

void WatchDisplayConnection(void (*pfnOnLost)());
