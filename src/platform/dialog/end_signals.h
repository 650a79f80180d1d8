// Ends asked for from outside the process: SIGTERM (a launcher, a kiosk manager, systemd),
// SIGHUP (the session ends) and SIGINT (Ctrl+C in a terminal).
//
// Each ends the run as WM_CLOSE does: the main loop sends WM_CLOSE to the application's main
// window, so the run ends through its own handlers and everything that follows a close (the
// instance released, the caller's window dealt with, the exit handlers) runs as it always does.
// A window that is still being made gets it as soon as its start-up sequence is over, before
// it is shown; an open message box is closed. The signal handler itself only counts the signal
// and writes one byte to a pipe that the main loop watches. A second signal while the run ends
// changes nothing; the third ends the process at once, as the signal's default does.
//
// A signal that the process was started with ignored (nohup, a background job of a shell)
// stays ignored.
#pragma once

#include "platform/types.h"

// Installs the handlers and the pipe's watch in the main loop (GLib's default context); only the
// first call does anything. When the pipe cannot be made (no file descriptor left), that is
// said once with g_warning and the signals keep their defaults.
void InstallEndSignals();

// Whether one of the signals has arrived.
BOOL EndRequested();
