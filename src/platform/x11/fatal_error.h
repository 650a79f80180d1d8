// A library's fatal error (GLib's g_error, as the web engine raises when its web process dies
// at once, at the X server's client limit for one) ends the viewer as a lost display does.
//
// GLib ends the process with SIGTRAP after such a message, skipping the exit handlers: the script
// setting would stay on and the instance key stay behind. EndCleanlyOnFatalErrors installs the
// program's log writer (once, first thing in main; every other message goes to GLib's default
// writer unchanged). On a message of level G_LOG_LEVEL_ERROR it calls pfnOnFatal (which may end
// the process itself, as a lost display does), prints one line on stderr with the library's own
// message, and ends the process with exit(1), so the exit handlers run. A second fatal error
// while that runs ends the process at once with _exit(1).
#pragma once

void EndCleanlyOnFatalErrors(void (*pfnOnFatal)());
