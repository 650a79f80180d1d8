// The end signals of a start (SIGTERM, SIGHUP and SIGINT) held across the exec of the viewer
// program (viewer_program.h): blocked from the start's first step until the viewer program has
// its own handlers for them (platform/dialog/end_signals.h), so that one that comes in between
// waits and then ends the run as the viewer's own end signal does, instead of killing the
// process with the signal's default. A blocked mask and pending signals go along through exec.
#pragma once

#include <signal.h>

// The end signals a start takes: those it was not started with ignored (an ignored one stays
// ignored, as the viewer's own handlers leave it).
sigset_t TakenEndSignals();

// Blocks the taken end signals.
void HoldEndSignals();

// Unblocks the three end signals; one that came while they were held is delivered now. The
// viewer program calls it once its handlers are in place.
void ReleaseEndSignals();
