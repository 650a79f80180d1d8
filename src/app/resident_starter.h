// A start served by the spare viewer process (resident_protocol.h): this process hands its
// command line, working folder, startup id and standard streams to the spare, which becomes
// its viewer, and stays alive as the viewer's stand-in. To its caller nothing changes: it lives
// as long as the window, ends with the viewer's exit status, and its SIGTERM, SIGHUP and SIGINT
// close the window as they would close its own (one it was started with ignored stays ignored).
// Its death, even by SIGKILL, closes the window too. A viewer that dies without a status (a
// crash) ends this process as a lost display does: one line on stderr, status 1.
#pragma once

#include <optional>

// Serves this start through the spare when one listens for the viewer program, its display and
// environment, and gives the exit status once the viewer has ended. nullopt, at once and with
// one debug line, when it cannot be served: then the start goes on as a cold start. A start that
// will hand over to a running viewer of the same command line is left to the cold path (the
// spare answers "shown"), which hands over as it always does and leaves the spare for the next
// start.
std::optional<int> StartThroughSpare(int argc, char* argv[]);
