#include "platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "platform/process/command_line.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace {

constexpr UINT kErrorPathNotFound = 3;
constexpr UINT kErrorBadFormat = 11;
constexpr const char* kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Variables this process set for itself (SetOwnEnvironmentVariable), kept from its children.
std::vector<std::string> g_ownVariables;

// The environment a started program inherits: ours, without our own variables.
std::vector<char*> ChildEnvironment() {
  std::vector<char*> env;
  for (char** p = environ; *p != nullptr; ++p) {
    const std::string_view entry(*p);
    bool own = false;
    for (const std::string& name : g_ownVariables) {
      own = own || (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                    entry[name.size()] == '=');
    }
    if (!own) env.push_back(*p);
  }
  env.push_back(nullptr);
  return env;
}

// Children started here and not yet reaped. Only these are ever waited for.
std::vector<pid_t> g_children;

void OnChildEnded(GPid pid, gint, gpointer) {
  g_spawn_close_pid(pid);
}

// A child started while a main loop runs is reaped by that loop as soon as it ends; one
// started outside any loop waits for the next start or CloseHandle. GLib's child watch waits
// for that one pid only, and leaves SIGCHLD handled (never ignored) for the engine's children.
void WatchChild(pid_t pid) {
  if (g_main_depth() > 0) {
    g_child_watch_add(pid, OnChildEnded, nullptr);
  } else {
    g_children.push_back(pid);
  }
}

void ReapEndedChildren() {
  std::vector<pid_t> running;
  for (const pid_t pid : g_children) {
    int status = 0;
    const pid_t rc = waitpid(pid, &status, WNOHANG);
    if (rc == 0) running.push_back(pid);
  }
  g_children.swap(running);
}

bool IsRunnableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool HasFolder(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsRunnableFile(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

// A program name as written (a path, or a bare name looked up in PATH) resolved to a program
// file that can be started; empty when it names none.
std::string ResolveProgram(const std::string& name) {
  if (!HasFolder(name)) return FindInPath(name);
  std::string program = NativePath(name);
  return IsRunnableFile(program) ? program : std::string();
}

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}

// Where the program of an unquoted text ends, as Windows finds it: each prefix that ends at a
// blank (and then the whole text) is tried from the shortest, and the first that names a program
// file is the program; the rest is its command line. npos when no prefix names one.
size_t UnquotedProgramEnd(std::string_view text) {
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i < text.size() && !IsBlankChar(text[i])) continue;
    if (IsBlankChar(text[i - 1])) continue;  // a run of blanks counts once, at its start
    if (!ResolveProgram(std::string(text.substr(0, i))).empty()) return i;
  }
  return std::string_view::npos;
}

// The argument vector of a command line: the program as written first. An unquoted program
// with blanks in its path ends where UnquotedProgramEnd finds it; otherwise (and when nothing
// names a program) the line is split as SplitCommandLine does.
std::vector<std::string> CommandLineArguments(std::string_view line) {
  while (!line.empty() && IsBlankChar(line.front())) line.remove_prefix(1);
  if (!line.empty() && line.front() != '"') {
    const size_t end = UnquotedProgramEnd(line);
    if (end != std::string_view::npos) {
      std::vector<std::string> args{std::string(line.substr(0, end))};
      for (std::string& arg : SplitArguments(line.substr(end))) args.push_back(std::move(arg));
      return args;
    }
  }
  return SplitCommandLine(line);
}

// The default value of the program's App Paths key, without surrounding quotes.
std::string FindInAppPaths(const std::string& name) {
  BYTE buffer[4096] = {};
  DWORD cb = sizeof(buffer) - 1;
  std::string value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, (kAppPaths + name).c_str(), nullptr, RRF_RT_ANY, nullptr,
                   buffer, &cb) == ERROR_SUCCESS) {
    value.assign(reinterpret_cast<const char*>(buffer),
                 strnlen(reinterpret_cast<const char*>(buffer), cb));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return NativePath(value);
}

// Starts the program with that argument vector (argv[0] as given); the errno on failure.
// bDetached: in a session of its own, on /dev/null, with nothing else of ours open.
int Spawn(const std::string& program, const std::vector<std::string>& args, const char* lpDirectory,
          pid_t* pPid, bool bDetached = false) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string directory;
  if (lpDirectory != nullptr && *lpDirectory != '\0') {
    directory = NativePath(lpDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  std::vector<char*> env = ChildEnvironment();
  if (bDetached) {
    for (int nSignal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&defaults, nSignal);
    for (int fd = 0; fd <= 2; ++fd) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    flags |= POSIX_SPAWN_SETSID;
    std::erase_if(env, [](const char* entry) {
      return entry != nullptr && std::strncmp(entry, "DESKTOP_STARTUP_ID=", 19) == 0;
    });
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, flags);

  ReapEndedChildren();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    WatchChild(pid);
    *pPid = pid;
  } else {
    g_debug("spawn: %s: %s", program.c_str(), g_strerror(rc));
  }
  return rc;
}

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* lpExecInfo) {
  if (lpExecInfo == nullptr || lpExecInfo->lpFile == nullptr || *lpExecInfo->lpFile == '\0') {
    return FALSE;
  }
  if (lpExecInfo->lpVerb != nullptr && *lpExecInfo->lpVerb != '\0' &&
      std::strcmp(lpExecInfo->lpVerb, "open") != 0) {
    return FALSE;
  }
  std::string file = lpExecInfo->lpFile;
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') {
    file = file.substr(1, file.size() - 2);
  }
  std::string program;
  std::vector<std::string> leading;  // what follows the program in an unquoted lpFile
  if (HasFolder(file)) {
    program = NativePath(file);
    // The file as a whole comes first: it is a file name. Only a path that names no program as
    // a whole is read as a command line, its program found as WinExec finds it.
    if (!IsRunnableFile(program)) {
      const size_t end = UnquotedProgramEnd(file);
      if (end != std::string_view::npos) {
        program = NativePath(file.substr(0, end));
        leading = SplitArguments(std::string_view(file).substr(end));
      }
    }
  } else {
    program = FindInAppPaths(file);
    if (program.empty()) program = FindInPath(file);
  }
  if (program.empty()) return FALSE;

  std::vector<std::string> args{program};
  for (std::string& arg : leading) args.push_back(std::move(arg));
  if (lpExecInfo->lpParameters != nullptr) {
    for (std::string& arg : SplitArguments(lpExecInfo->lpParameters))
      args.push_back(std::move(arg));
  }
  pid_t pid = 0;
  if (Spawn(program, args, lpExecInfo->lpDirectory, &pid) != 0) return FALSE;
  if ((lpExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    lpExecInfo->hProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(pid));
  }
  return TRUE;
}

UINT WinExec(const char* lpCmdLine, UINT /*uCmdShow*/) {
  if (lpCmdLine == nullptr) return 0;
  std::vector<std::string> args = CommandLineArguments(lpCmdLine);
  if (args.empty() || args[0].empty()) return ERROR_FILE_NOT_FOUND;
  const std::string program = HasFolder(args[0]) ? NativePath(args[0]) : FindInPath(args[0]);
  if (program.empty()) return ERROR_FILE_NOT_FOUND;
  pid_t pid = 0;
  switch (Spawn(program, args, nullptr, &pid)) {
    case 0:
      return 33;
    case ENOENT: {
      const size_t slash = program.rfind('/');
      struct stat st {};
      const bool folderThere =
          slash == std::string::npos || slash == 0 ||
          (stat(program.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      return folderThere ? ERROR_FILE_NOT_FOUND : kErrorPathNotFound;
    }
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case ENOEXEC:
    case EISDIR:
      return kErrorBadFormat;
    default:
      return 0;
  }
}

BOOL OpenWithDesktopHandler(const std::string& uri) {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : g_ownVariables) {
    g_app_launch_context_unsetenv(context, name.c_str());
  }
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (!ok) {
    g_debug("spawn: no desktop handler opened %s: %s", uri.c_str(),
            error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  g_object_unref(context);
  return ok ? TRUE : FALSE;
}

BOOL StartDetachedProcess(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = 0;
  return Spawn(program, args, nullptr, &pid, true) == 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE hObject) {
  if (hObject == nullptr) return FALSE;
  ReapEndedChildren();
  return TRUE;
}

void SetOwnEnvironmentVariable(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) == 0) g_ownVariables.emplace_back(name);
}

void ExitProcess(UINT uExitCode) {
  std::exit(static_cast<int>(uExitCode));
}
