/*
 * Drives X11 programs from a test: it starts them with posix_spawn, follows their top-level
 * windows over the test's own X connection, and acts on them through window manager requests and
 * xdotool. Pump turns X events into the records of first positions, owning processes and delete
 * requests, and WaitUntil calls it before each look at its condition. A started process stays in
 * m_children until WaitExit or HasEnded reaps it; the destructor kills what is left. The session
 * must exist before a program starts, or the creation of its window goes unseen. The waits for a
 * process, window, title or popup menu describe the screen on stderr when time runs out.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry/class_ids.h"
#include "platform/x11/window_message.h"

extern char** environ;

namespace {
// Xlib's default handler ends the process on an error such as BadWindow. With this one the failing
// call just returns its failure value, which the queries below check.
int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;  // windows of other processes come and go under a test
}

// The returned pointers lead into storage, so the caller must keep storage alive and unchanged
// until the spawn is done. They are taken after the last insertion because a growing vector moves
// its strings.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args,
                        std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

using Clock = std::chrono::steady_clock;

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
  std::string name;
};

// Every process of the machine, from /proc/PID/stat ("pid (name) state ppid ...").
std::vector<ProcessEntry> Processes() {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string pid = it->path().filename();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Plain reads: a process that ends meanwhile only makes the read fail.
    int fd = open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) continue;
    // The name may itself hold spaces or parentheses, so it runs from the first '(' to the last
    // ')'. In "12 (a b) S 1" the last ')' is at 7, which puts the state at 9 and the parent's pid
    // at 11.
    std::string stat(buffer, static_cast<size_t>(n));
    size_t nameStart = stat.find('(');
    size_t nameEnd = stat.rfind(')');
    if (nameStart == std::string::npos || nameEnd == std::string::npos ||
        nameEnd + 4 > stat.size()) {
      continue;
    }
    ProcessEntry p;
    p.pid = std::atoi(pid.c_str());
    p.name = stat.substr(nameStart + 1, nameEnd - nameStart - 1);
    p.state = stat[nameEnd + 2];
    p.parent = std::atoi(stat.c_str() + nameEnd + 4);
    out.push_back(p);
  }
  return out;
}

// Works on one snapshot of the process table and indents two more spaces per generation. The depth
// limit ends the descent after five generations, depths 0 to 4.
void DescribeChildren(const std::vector<ProcessEntry>& all, pid_t parent, int depth,
                      std::string& out) {
  for (const ProcessEntry& p : all) {
    if (p.parent != parent) continue;
    out += std::string(2 * depth, ' ') + "  " + std::to_string(p.pid) + " " + p.name + " (" +
           (p.state == 'Z' ? std::string("ended, not yet reaped")
                           : "state " + std::string(1, p.state)) +
           ")\n";
    if (depth < 4) DescribeChildren(all, p.pid, depth + 1, out);
  }
}

// The processes below this one, deepest first.
std::vector<pid_t> Descendants(const std::vector<ProcessEntry>& all, pid_t parent) {
  std::vector<pid_t> out;
  for (const ProcessEntry& p : all) {
    if (p.parent != parent) continue;
    // The recursion adds the children of p before p itself, which gives the deepest-first order.
    std::vector<pid_t> below = Descendants(all, p.pid);
    out.insert(out.end(), below.begin(), below.end());
    out.push_back(p.pid);
  }
  return out;
}
}  // namespace

// Position, then size: {10, 20, 640, 480} gives "10,20 640x480".
std::string ToString(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

// Without TARNVIEW_SESSION_DIR the file lands in /tmp, so "a.htm" becomes "/tmp/a.htm".
std::string SessionPath(const std::string& name) {
  const char* dir = std::getenv("TARNVIEW_SESSION_DIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns what the registry tool printed, less one trailing newline. A pipe or spawn that fails,
// an end by signal and a nonzero exit status all give nullopt, while a successful run that prints
// nothing gives an empty string.
std::optional<std::string> RegOutput(const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(TARNVIEW_REG_BINARY, args, storage);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, TARNVIEW_REG_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end: read reports the end of the output only when no process
  // holds one open. After a failed spawn this leaves no writer, and the loop below ends at once.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  // The pipe is drained before waitpid, because a child with more output than the pipe holds would
  // block in write and never exit.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, n);
  close(fds[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

namespace {
// Gives the keys in the same order on each call; NoEngine relies on that to match saved values to
// keys by index.
std::vector<std::string> ClassLibraryKeys() {
  std::vector<std::string> keys;
  for (const char* clsid : {kWebBrowser2Clsid, kWebBrowserClsid}) {
    keys.push_back(std::string("HKLM\\Software\\Classes\\CLSID\\") + clsid + "\\InprocServer32");
  }
  return keys;
}
}  // namespace

// Points the registered library of both browser classes at a name meant not to load, for as long
// as the object lives. The previous value is read before it is overwritten, so the destructor can
// put it back.
NoEngine::NoEngine() {
  for (const std::string& key : ClassLibraryKeys()) {
    m_libraries.push_back(RegOutput({"get", key, ""}).value_or(""));
    RunReg({"set", key, "", "REG_SZ", "nosuch.so"});
  }
}

NoEngine::~NoEngine() {
  const std::vector<std::string> keys = ClassLibraryKeys();
  for (size_t i = 0; i < keys.size(); ++i) RunReg({"set", keys[i], "", "REG_SZ", m_libraries[i]});
}

// Reads the mask of caught signals that Linux shows in /proc. Signal n is bit n - 1: SIGTERM, 15,
// is bit 14 or hex 4000. A process that is gone has no readable file and gives false.
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

// Waits for the tool to exit and returns its status; -1 stands for a tool that did not start or
// was ended by a signal.
int RunReg(const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(TARNVIEW_REG_BINARY, args, storage);
  pid_t pid = 0;
  if (posix_spawn(&pid, TARNVIEW_REG_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XSession::XSession() {
  XSetErrorHandler(IgnoreXErrors);
  m_dpy = XOpenDisplay(nullptr);
  // Without a display the object still exists with a null dpy(), which callers must test before
  // they use anything that talks to the server.
  if (m_dpy == nullptr) return;
  m_root = DefaultRootWindow(m_dpy);
  // Reports windows created directly under the root, which is how Pump learns of new top-levels.
  // The XSync makes sure the server has the selection before the constructor returns, so a program
  // started next cannot create a window unnoticed.
  XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
  XSync(m_dpy, False);
}

XSession::~XSession() {
  KillLeftovers();
  if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

Atom XSession::AtomOf(const char* name) const {
  return XInternAtom(m_dpy, name, False);
}

// Starts a program with the test's environment, in which entries of env replace those of the same
// name. The pid joins m_children, to be reaped by HasEnded or WaitExit or killed by KillLeftovers.
// An empty stderrPath leaves stderr shared with the test; a failed spawn returns -1.
pid_t XSession::Spawn(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& stderrPath) {
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(program, args, storage);
  std::vector<std::string> envStorage;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool bReplaced = false;
    // Names are compared up to and including '=', so an added "LANG=C" replaces "LANG=de" but
    // leaves "LANGUAGE=de" in place.
    for (const std::string& add : env) {
      bReplaced =
          bReplaced || entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1);
    }
    if (!bReplaced) envStorage.push_back(entry);
  }
  envStorage.insert(envStorage.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStorage) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec. Resetting these three lets the program start with
  // their default action, however the test itself was started.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderrPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  m_children.insert(pid);
  return pid;
}

pid_t XSession::LaunchViewer(const std::vector<std::string>& args) {
  return Spawn(TARNVIEW_BINARY, args);
}

// Looks without waiting. Reaping uses up the kernel's record of the exit, so the status is kept in
// m_exitStatus for later calls and for WaitExit.
bool XSession::HasEnded(pid_t pid) {
  if (m_exitStatus.count(pid)) return true;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  m_children.erase(pid);
  // An end by signal is reported as the shell does, 128 plus the number: SIGKILL, 9, gives 137.
  m_exitStatus[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Polls instead of blocking, so that the time limit holds and X events are still taken in. A
// status found by HasEnded is returned at once. One reaped here is not stored, so the caller must
// keep it: a second call for the same pid returns nullopt.
std::optional<int> XSession::WaitExit(pid_t pid, double seconds) {
  if (auto it = m_exitStatus.find(pid); it != m_exitStatus.end()) return it->second;
  int status = 0;
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      m_children.erase(pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The pid is no child of the test or has already been reaped; waiting longer would not change
    // that.
    if (r < 0) return std::nullopt;
    if (Clock::now() >= deadline) {
      ReportTimeout("process " + std::to_string(pid) + " to end");
      return std::nullopt;
    }
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void XSession::KillLeftovers() {
  // What the programs started themselves (the About program of a viewer) goes first, while its
  // parent still runs: a leftover box would stand in for the next test's.
  std::vector<ProcessEntry> all = Processes();
  // The pids in m_children have not been reaped, so the kernel cannot have given them to other
  // processes.
  for (pid_t pid : m_children) {
    for (pid_t below : Descendants(all, pid)) kill(below, SIGKILL);
  }
  for (pid_t pid : m_children) {
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is for the kernel to finish the process; it also
    // removes the zombie.
    waitpid(pid, nullptr, 0);
  }
  m_children.clear();
}

void XSession::Watch(Window w) {
  XSelectInput(m_dpy, w, StructureNotifyMask | PropertyChangeMask);
  // A program that maps its window right after creating it may do so before the selection above
  // reaches the server, and its MapNotify never comes here: the server answers this query after
  // the selection, so a window it reports mapped is one whose map was missed.
  XWindowAttributes attrs;
  if (XGetWindowAttributes(m_dpy, w, &attrs) && attrs.map_state != IsUnmapped) NoteMapped(w);
}

// Records just the first mapping of a window; later ones, such as a return from the iconic state,
// change nothing. The pid is read at that moment, and a window without _NET_WM_PID gets a first
// position but no owner, so WaitForWindow and EverMapped do not find it.
void XSession::NoteMapped(Window w) {
  if (m_firstSeen.count(w)) return;
  // A client window, mapped inside its frame: where the user first sees it.
  pid_t pid = PidOf(w);
  if (pid > 0) m_mappedBy[w] = pid;
  m_firstSeen[w] = FrameRect(w);
}

// Handles what has arrived and returns without waiting for more. XPending also flushes requests
// still held in the output buffer.
void XSession::Pump() {
  while (XPending(m_dpy) > 0) {
    XEvent ev;
    XNextEvent(m_dpy, &ev);
    switch (ev.type) {
      case CreateNotify:
        // Menus and tooltips set override_redirect to stay out of the window manager's hands; they
        // are neither counted nor watched.
        if (ev.xcreatewindow.parent == m_root && !ev.xcreatewindow.override_redirect) {
          ++m_nTopLevelsCreated;
          Watch(ev.xcreatewindow.window);
        }
        break;
      case MapNotify:
        // The root selection reports the mapping of its direct children too, with the root as
        // event window. Taking only what the window's own selection reports also covers a client
        // that was moved into a frame.
        if (ev.xmap.event == ev.xmap.window) NoteMapped(ev.xmap.window);
        break;
      case ClientMessage:
        // Such a message reaches the connection that created the window, so this concerns windows
        // from CreateWindowAt and not those of the viewer.
        if (static_cast<Atom>(ev.xclient.message_type) == AtomOf("WM_PROTOCOLS") &&
            static_cast<Atom>(ev.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW")) {
          m_deleteRequested.insert(ev.xclient.window);
        }
        break;
      default:
        break;
    }
  }
}

// The condition is tested at least once, even with zero seconds, and once more after the last
// sleep, before the deadline is looked at. Events are pumped first, so a condition may rely on the
// recorded maps.
bool XSession::WaitUntil(const std::function<bool()>& pred, double seconds) {
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    Pump();
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

pid_t XSession::PidOf(Window w) {
  std::vector<long> pid = Cardinals(w, "_NET_WM_PID");
  return pid.empty() ? 0 : static_cast<pid_t>(pid[0]);
}

// Gives "name/class" from WM_CLASS, or an empty string if the window has none. Xlib allocates the
// two strings separately, and each must be freed.
std::string XSession::ClassOf(Window w) {
  XClassHint hint{};
  if (!XGetClassHint(m_dpy, w, &hint)) return {};
  std::string out = std::string(hint.res_name != nullptr ? hint.res_name : "") + "/" +
                    (hint.res_class != nullptr ? hint.res_class : "");
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return out;
}

std::string XSession::Describe() {
  std::string out = "windows on the screen:\n";
  for (Window w : ClientWindows()) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", w);
    pid_t pid = PidOf(w);
    out += std::string("  ") + id + " \"" + Title(w) + "\" class " + ClassOf(w) + " pid " +
           (pid > 0 ? std::to_string(pid) : "?") + (IsShown(w) ? " shown" : " not shown") +
           (IsIconic(w) ? " iconic" : "") + (ActiveWindow() == w ? " active" : "") + " frame " +
           ToString(FrameRect(w));
    for (const std::string& state : AtomNames(w, "_NET_WM_STATE")) out += " " + state;
    out += "\n";
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(m_dpy, &focus, &revert);
  char ids[64];
  std::snprintf(ids, sizeof ids, "0x%lx, the input focus 0x%lx", ActiveWindow(), focus);
  out += std::string("the active window ") + ids + "\n";
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(m_dpy, m_root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attrs;
      // Popups are not in ClientWindows. The size test leaves out the 1x1 helper windows that
      // toolkits keep under the root.
      if (XGetWindowAttributes(m_dpy, children[i], &attrs) && attrs.override_redirect &&
          attrs.map_state == IsViewable && attrs.width > 1 && attrs.height > 1) {
        out += "  popup " + ToString({attrs.x, attrs.y, attrs.width, attrs.height}) + "\n";
      }
    }
    if (children != nullptr) XFree(children);
  }
  out += "processes started by the test:\n";
  DescribeChildren(Processes(), getpid(), 0, out);
  return out;
}

void XSession::ReportTimeout(const std::string& what) {
  std::fprintf(stderr, "waited in vain for %s; %s", what.c_str(), Describe().c_str());
}

// Goes by m_mappedBy, so the window must have been mapped while this session was watching. It must
// also be viewable now: one that was mapped and has since been hidden does not count. Returns 0
// after a timeout.
Window XSession::WaitForWindow(pid_t pid, double seconds) {
  Window found = 0;
  WaitUntil(
      [&] {
        for (const auto& [w, owner] : m_mappedBy) {
          // Managed by the window manager (WM_STATE), or mapped on a desktop that has none.
          bool managed = !HasWindowManager() || !AtomNames(w, "WM_STATE").empty();
          if (owner == pid && managed && IsShown(w)) {
            found = w;
            return true;
          }
        }
        return false;
      },
      seconds);
  if (found == 0) ReportTimeout("a window of process " + std::to_string(pid));
  return found;
}

// Unlike WaitForWindow this asks the server for the present windows, whatever process owns them;
// the title must match exactly.
Window XSession::WaitForTitle(const std::string& title, double seconds) {
  Window found = 0;
  WaitUntil(
      [&] {
        for (Window w : ClientWindows()) {
          if (IsShown(w) && Title(w) == title) {
            found = w;
            return true;
          }
        }
        return false;
      },
      seconds);
  if (found == 0) ReportTimeout("a window titled \"" + title + "\"");
  return found;
}

// Walks the window tree afresh on each call. With a window manager the search goes through frames,
// at most four levels below the root, and does not look inside a window that has WM_STATE. Without
// one, direct children of the root that are not override_redirect count as clients.
std::vector<Window> XSession::ClientWindows() {
  std::vector<Window> out;
  bool managed = HasWindowManager();
  // A frame holds its client a level or two down; the client is the window with WM_STATE.
  std::function<void(Window, int)> visit = [&](Window parent, int depth) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_dpy, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
      Window w = children[i];
      if (!Cardinals(w, "WM_STATE").empty()) {
        out.push_back(w);
      } else if (!managed && parent == m_root) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(m_dpy, w, &attrs) && !attrs.override_redirect) out.push_back(w);
      } else if (managed && depth < 3) {
        visit(w, depth + 1);
      }
    }
    if (children != nullptr) XFree(children);
  };
  visit(m_root, 0);
  return out;
}

// Accepts any visible popup larger than 1x1, whichever program owns it, so one left open earlier
// would satisfy the wait.
bool XSession::WaitForPopupMenu(double seconds) {
  bool found = WaitUntil(
      [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_dpy, m_root, &root, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
          XWindowAttributes attrs;
          found = XGetWindowAttributes(m_dpy, children[i], &attrs) && attrs.override_redirect &&
                  attrs.map_state == IsViewable && attrs.width > 1 && attrs.height > 1;
        }
        if (children != nullptr) XFree(children);
        return found;
      },
      seconds);
  if (!found) ReportTimeout("a popup menu");
  return found;
}

// Reads the record without pumping; nullopt means that no mapping has been noted so far.
std::optional<Rect> XSession::FirstSeen(Window w) const {
  auto it = m_firstSeen.find(w);
  if (it == m_firstSeen.end()) return std::nullopt;
  return it->second;
}

// Entries of m_mappedBy outlive their windows, so this stays true after the window has closed.
bool XSession::EverMapped(pid_t pid) {
  Pump();
  for (const auto& [w, owner] : m_mappedBy) {
    if (owner == pid) return true;
  }
  return false;
}

// Counts creations, not present windows, and includes those made by CreateWindowAt, whose events
// come through the same root selection.
int XSession::TopLevelsCreated() {
  Pump();
  return m_nTopLevelsCreated;
}

// Takes the client's origin in root coordinates and widens it by the frame borders. A client at
// 104,126 of 640x480 with extents 4, 4, 22, 4 gives 100,104 648x506. Without the property the
// borders count as 0, and a window that is gone gives a default Rect.
Rect XSession::FrameRect(Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(m_dpy, w, &attrs)) return {};
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(m_dpy, w, m_root, 0, 0, &x, &y, &child);
  std::vector<long> ext = Cardinals(w, "_NET_FRAME_EXTENTS");
  long l = 0, r = 0, t = 0, b = 0;
  if (ext.size() == 4) {
    l = ext[0];
    r = ext[1];
    t = ext[2];
    b = ext[3];
  }
  return {static_cast<int>(x - l), static_cast<int>(y - t), static_cast<int>(attrs.width + l + r),
          static_cast<int>(attrs.height + t + b)};
}

// Reads a property of any type whose items have 32 bits. A missing property, a failed request or
// another item size gives an empty vector, which callers take as "not set".
std::vector<long> XSession::Cardinals(Window w, const char* property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(m_dpy, w, AtomOf(property), 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib hands out 32-bit items as an array of long, even where long has 64 bits; reading them
      // as int would split the values wrongly.
      auto* values = reinterpret_cast<long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

std::vector<std::string> XSession::AtomNames(Window w, const char* property) {
  std::vector<std::string> names;
  for (long a : Cardinals(w, property)) {
    // WM_STATE holds a state number and an icon window, not atoms, so its values are returned as
    // digits: a normal window without an icon window gives "1" and "0".
    if (std::string(property) == "WM_STATE") {
      names.push_back(std::to_string(a));
      continue;
    }
    char* name = XGetAtomName(m_dpy, static_cast<Atom>(a));
    if (name != nullptr) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME when _NET_WM_NAME yields no data.
// The items are bytes here, so count is the length of the string.
std::string XSession::Title(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(m_dpy, w, AtomOf("_NET_WM_NAME"), 0, 4096, False, AtomOf("UTF8_STRING"),
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(m_dpy, w, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// Lists direct children only, from the bottom of the stack to the top, with positions relative to
// w and not to the screen.
std::vector<Rect> XSession::MappedChildren(Window w) {
  std::vector<Rect> out;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(m_dpy, w, &root, &parent, &children, &n)) return out;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(m_dpy, children[i], &attrs) && attrs.map_state == IsViewable) {
      out.push_back({attrs.x, attrs.y, attrs.width, attrs.height});
    }
  }
  if (children != nullptr) XFree(children);
  return out;
}

// A window manager that follows the EWMH convention sets this property on the root. The answer is
// fetched anew each time, so a manager started later is noticed.
bool XSession::HasWindowManager() {
  return !Cardinals(m_root, "_NET_SUPPORTING_WM_CHECK").empty();
}

bool XSession::IsIconic(Window w) {
  std::vector<long> state = Cardinals(w, "WM_STATE");
  return !state.empty() && state[0] == IconicState;
}

// Viewable means that the window and all its ancestors are mapped, so a client inside an unmapped
// frame is not shown.
bool XSession::IsShown(Window w) {
  XWindowAttributes attrs;
  return XGetWindowAttributes(m_dpy, w, &attrs) && attrs.map_state == IsViewable;
}

Window XSession::ActiveWindow() {
  std::vector<long> active = Cardinals(m_root, "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : static_cast<Window>(active[0]);
}

void XSession::AskWindowManager(Window w, const char* request, long l0, long l1) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = AtomOf(request);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  // The request names w but is sent to the root with these two masks, which is where a window
  // manager listens for it. Without a window manager nobody acts on it.
  XSendEvent(m_dpy, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(m_dpy);
}

// The source indication 2: a pager or a user's own tool, as a user's action.
void XSession::CloseBox(Window w) {
  AskWindowManager(w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

bool XSession::Activate(Window w) {
  // This request carries the source first and the time second, the reverse of _NET_CLOSE_WINDOW.
  AskWindowManager(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  if (!WaitUntil([&] { return ActiveWindow() == w; }, 5.0)) return false;
  // The window manager names the active window before it moves the keyboard focus, and fluxbox
  // leaves the focus where it was when a window of the same program (its message box) has just
  // gone: keys typed then would go elsewhere. The focus is put there as a click would put it.
  if (WaitUntil([&] { return HasInputFocus(w); }, 1.0)) return true;
  XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
  XFlush(m_dpy);
  return WaitUntil([&] { return HasInputFocus(w); }, 5.0);
}

bool XSession::HasInputFocus(Window w) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(m_dpy, &focus, &revert);
  // The focus is on the window or on a window inside it.
  while (focus != None && focus != PointerRoot && focus != m_root) {
    if (focus == w) return true;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(m_dpy, focus, &root, &parent, &children, &n) == 0) return false;
    if (children != nullptr) XFree(children);
    focus = parent;
  }
  return false;
}

// Splits at spaces and passes each part as one xdotool key: "ctrl+o Return" becomes two, and
// doubled spaces add no empty argument. No window is named, so the keys go to whatever has the
// focus; call Activate first.
void XSession::Keys(const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", "30"};
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find(' ', start);
    if (end == std::string::npos) end = keys.size();
    if (end > start) args.push_back(keys.substr(start, end - start));
    start = end + 1;
  }
  WaitExit(Spawn("/usr/bin/xdotool", args), 10.0);
}

// The coordinates are relative to the top left corner of w; button 3 is the right one.
void XSession::RightClick(Window w, int x, int y) {
  WaitExit(Spawn("/usr/bin/xdotool", {"mousemove", "--window", std::to_string(w), std::to_string(x),
                                      std::to_string(y), "click", "3"}),
           10.0);
}

// The message goes straight to the window and its result is handed back, so a value, even 0, shows
// that the send succeeded. A failed send gives nullopt.
std::optional<long> XSession::QueryRecall(Window w) {
  UINT msg = RegisterMessageName(m_dpy, "Orv_RecallManagement");
  LRESULT result = 0;
  if (!SendRegisteredMessage(m_dpy, w, msg, 0, 0, &result)) return std::nullopt;
  return static_cast<long>(result);
}

// Creates the window without mapping it, so that callers can add properties first; MapWindow then
// shows it.
Window XSession::CreateWindowAt(const Rect& rect, const std::string& title) {
  Window w = XCreateSimpleWindow(m_dpy, m_root, rect.x, rect.y, rect.w, rect.h, 0, 0,
                                 WhitePixel(m_dpy, DefaultScreen(m_dpy)));
  XStoreName(m_dpy, w, title.c_str());
  XSizeHints hints{};
  // Position and size are marked as the user's choice, which window managers generally respect.
  // North-west gravity puts the top left corner of the frame, not of the client, at rect.x,
  // rect.y.
  hints.flags = USPosition | USSize | PWinGravity;
  hints.x = rect.x;
  hints.y = rect.y;
  hints.width = rect.w;
  hints.height = rect.h;
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(m_dpy, w, &hints);
  Atom del = AtomOf("WM_DELETE_WINDOW");
  XSetWMProtocols(m_dpy, w, &del, 1);
  // Format 32 data is passed to Xlib as long, so a pid_t would be too small to read from here. The
  // property lets PidOf name the test as owner.
  long pid = getpid();
  XChangeProperty(m_dpy, w, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSelectInput(m_dpy, w, StructureNotifyMask | PropertyChangeMask);
  return w;
}

void XSession::MapWindow(Window w) {
  XMapWindow(m_dpy, w);
  XFlush(m_dpy);
  // With a window manager, being viewable is not enough: WM_STATE shows that it has taken charge
  // of the window.
  WaitUntil(
      [&] { return IsShown(w) && (!HasWindowManager() || !AtomNames(w, "WM_STATE").empty()); },
      10.0);
}

// Makes a dock along one screen edge. One argument should be above 0, since the panel has a single
// rectangle and a later one replaces an earlier one.
Window XSession::CreatePanel(int left, int right, int top, int bottom) {
  int sw = DisplayWidth(m_dpy, DefaultScreen(m_dpy));
  int sh = DisplayHeight(m_dpy, DefaultScreen(m_dpy));
  Rect r{0, 0, sw, sh};
  if (left > 0) r = {0, 0, left, sh};
  if (right > 0) r = {sw - right, 0, right, sh};
  if (top > 0) r = {0, 0, sw, top};
  if (bottom > 0) r = {0, sh - bottom, sw, bottom};
  Window w = CreateWindowAt(r, "test panel");
  Atom dock = AtomOf("_NET_WM_WINDOW_TYPE_DOCK");
  XChangeProperty(m_dpy, w, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dock), 1);
  // After the four widths come start and end along each edge, as inclusive pixels. With top = 30
  // on a 1280x800 screen the window is 0,0 1280x30, the third value is 30 and the top range is 0
  // to 1279. Type and struts are set before mapping, so they are there when the window manager
  // first handles the window.
  long strut[12] = {left, right,
                    top,  bottom,
                    0,    left > 0 ? sh - 1 : 0,
                    0,    right > 0 ? sh - 1 : 0,
                    0,    top > 0 ? sw - 1 : 0,
                    0,    bottom > 0 ? sw - 1 : 0};
  XChangeProperty(m_dpy, w, AtomOf("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 12);
  long plain[4] = {left, right, top, bottom};
  XChangeProperty(m_dpy, w, AtomOf("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(plain), 4);
  MapWindow(w);
  // The panel counts once the window manager has taken it off the work area.
  WaitUntil(
      [&] {
        std::vector<long> wa = Cardinals(m_root, "_NET_WORKAREA");
        return wa.size() >= 4 && wa[0] == left && wa[1] == top;
      },
      10.0);
  return w;
}

// Pumps first, so a request that has already arrived counts. The mark is never cleared, and later
// calls for the same window stay true.
bool XSession::DeleteRequested(Window w) {
  Pump();
  return m_deleteRequested.count(w) > 0;
}
