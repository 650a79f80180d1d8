// The spare viewer process (resident_protocol.h): started ahead of need by a viewer whose
// first page is on the screen, it starts the toolkit, loads the engine and makes the ready web
// view, then waits on its socket for a start. Until a start takes it, it touches neither the
// instance keys nor the script-setting count nor the shared state (the viewer that starts it tells
// it its quiet time, engine and memory bound). Taken, it is that start's viewer from the point
// where a cold start has its command line: the start's working folder, standard streams and startup
// id are its own, its window names the start's pid in _NET_WM_PID, the start's closes reach it as
// its own end signals, and its exit status goes back to the start as the process's last act.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The socket of this viewer program's spare (resident_protocol.h), named at the first call, which
// main makes before the viewer sets variables of its own: the environment is then the one that
// a start looking for a spare sees.
const std::string& OwnSpareSocketPath();

// Whether the command line is the one that starts a spare: the option, the quiet time in seconds,
// the engine library's file and the web process memory bound in MiB, as the viewer that starts it
// read them from the registry.
bool IsSpareCommandLine(int argc, char* argv[]);

// The spare's wait, for the command line above. The taken start's argv; nullopt when the spare
// ends untaken: its quiet time is over, another spare waits already, or the engine cannot be
// loaded.
std::optional<std::vector<std::string>> WaitAsSpare(char* argv[]);

// Makes this viewer start the next spare once its first page has finished loading, unless one
// waits already or spares are turned off. Call it before the window is made.
void StartSpareAfterFirstPage();
