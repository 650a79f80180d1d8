// What a start and the spare viewer process say to each other, and where they meet.
//
// The spare is one viewer process per user, display and environment, started ahead of need:
// it has started the toolkit, loaded the engine and made a web view whose web process is up. A
// start hands it its command line over a Unix socket in the runtime folder, and the spare
// becomes that start's viewer while the start stays alive as its stand-in. docs/system.md
// ("The spare viewer") describes the exchange; the messages, each one frame:
//
//   start -> spare   "start" request (EncodeRequest), with the start's fds 0, 1 and 2
//   spare -> start   "accepted"; from then on the spare is that start's viewer
//   spare -> start   or "shown": a running viewer shows the start's command line, and the start
//                    goes on cold to hand over to it (the spare waits on)
//   start -> viewer  "close <signal>": the start got SIGTERM, SIGHUP or SIGINT
//   viewer -> start  "status <n>": the viewer's exit status, as its process ends
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The internal option that starts a spare (not listed in --help).
inline constexpr const char* kSpareOption = "--resident-spare";

inline constexpr const char* kAcceptedMessage = "accepted";
inline constexpr const char* kShownMessage = "shown";
inline constexpr const char* kCloseMessage = "close ";
inline constexpr const char* kStatusMessage = "status ";

// How long a start waits for "accepted" before it starts cold, in milliseconds.
inline constexpr int kAcceptWaitMs = 300;

// The spare's socket for the viewer program at viewerProgram, this process's display and its
// environment: <runtime folder>/spare-<digest>.sock, the digest (SHA-256, 32 hex digits) taken
// of the program's file (its path, device, inode and time: a spare of another copy or build
// never serves a start) and of the values that change how a page shows or behaves
// (kPageEnvironment in the source). The starter names the viewer program it would run, a viewer
// its own running file (/proc/self/exe), before it sets variables of its own. Empty without a
// usable runtime folder, or when the path would be too long for a socket.
std::string SpareSocketPath(const char* viewerProgram);

// The name of the mutex that the spare of that socket holds while it waits, so that no second
// one starts.
std::string SpareMutexName(const std::string& socketPath);

struct StartRequest {
  pid_t pid = 0;
  std::string folder;             // the start's working folder
  std::string startupId;          // the launcher's startup id, as the start found it
  std::vector<std::string> args;  // the start's argv
};

std::string EncodeRequest(const StartRequest& request);
// nullopt for anything that is not a well-formed request.
std::optional<StartRequest> DecodeRequest(const std::string& payload);

// "close 15" and "status 0" read back: the number after the prefix, or nullopt.
std::optional<int> NumberAfter(const std::string& message, const char* prefix);
