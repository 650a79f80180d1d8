// Starting programs and ending this one.
//
// Programs are started with posix_spawn and an argument vector, never through a shell: a
// command line or a parameter text is split as Windows splits one (command_line.h), so no text
// can run a command of its own. A path's backslashes are folder separators. Started programs
// inherit the environment and the standard streams; every other descriptor of ours is
// close-on-exec. A program started while a GLib main loop runs is reaped by that loop as soon
// as it ends; others are reaped without blocking whenever a program is started or a process
// handle is closed, so none pile up. SIGCHLD is never ignored (the web engine waits for
// children of its own).
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

using HANDLE = void*;

inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;

struct SHELLEXECUTEINFOA {
  DWORD cbSize = 0;  // not checked
  DWORD fMask = 0;   // SEE_MASK_NOCLOSEPROCESS: hProcess receives the started process
  HWND hwnd = 0;
  const char* lpVerb = nullptr;  // NULL or "open"; no other verb is offered
  const char* lpFile = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;  // the program's working folder; NULL: ours
  int nShow = 0;                      // the program chooses how to show itself
  HANDLE hProcess = nullptr;
};

// Starts lpFile with lpParameters split into its arguments. A bare file name (no folder) is
// looked up in the App Paths key of the registry (HKLM
// "Software\Microsoft\Windows\CurrentVersion\App Paths\<name>", default value: the program's
// path), then in PATH. A path is taken as a whole first (quotes around it are dropped); one that
// names no program file as a whole is read as WinExec reads an unquoted command line, the rest
// becoming the first arguments. TRUE once the program runs; FALSE when it cannot be found or
// started.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* lpExecInfo);

// Starts the program of a command line (the first item: a path, or a bare name found in PATH)
// with the rest as its arguments. An unquoted program path may hold blanks: as Windows does, each
// prefix of the line that ends at a blank is tried, shortest first, and the first that names a
// program file is started with the rest of the line as its command line (so
// "/opt/My Apps/Orv/Dashvane.exe /opt/My Apps/Orv/Tessline.cfg" starts Dashvane.exe with the
// arguments "/opt/My" and "Apps/Orv/Tessline.cfg"). Above 31 on success; on failure
// ERROR_FILE_NOT_FOUND, 3 when a folder of the path is missing, 11 when the file is no program,
// 0 otherwise.
UINT WinExec(const char* lpCmdLine, UINT uCmdShow);

// Hands an address to the desktop's handler for it, as xdg-open does: GIO's default application
// for its scheme (a web browser for http and https) or, for a file, for its content type. Our own
// variables stay out of the handler's environment, as for any program started here. FALSE when
// no handler is registered or it would not start (logged with g_debug).
BOOL OpenWithDesktopHandler(const std::string& uri);

// Starts program (a path) with that argument vector as a process of its own: a new session and
// process group, stdin, stdout and stderr on /dev/null, no other descriptor of ours, the end
// signals at their defaults, and our environment less our own variables and the launcher's
// startup id. Reaped as any started program. TRUE once it runs.
BOOL StartDetachedProcess(const std::string& program, const std::vector<std::string>& args);

// Forgets a process handle that ShellExecuteExA returned; the child is reaped once it ends.
BOOL CloseHandle(HANDLE hObject);

// Sets an environment variable that only this process's own libraries are meant to read,
// unless the user has set it already; programs started here do not inherit it.
void SetOwnEnvironmentVariable(const char* name, const char* value);

// Ends the process through the normal exit, so atexit handlers and static destructors run.
[[noreturn]] void ExitProcess(UINT uExitCode);
