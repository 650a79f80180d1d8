/*
 * Runs programs as child processes and watches their windows through a separate X connection, so
 * that tests can wait for either. A child's stdout comes through a pipe and is split into lines
 * that are consumed in order, while its stderr goes to a scratch file read back afterwards.
 * Waiting is done by polling against a steady-clock deadline. Before the first test, a registered
 * environment holds things up until the window manager handles new windows.
 */
#include "e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever". Fractions are cut off,
// so 0.9 ms left already counts as expired.
int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string ScratchFile(const char* stem) {
  const char* session = std::getenv("TARNVIEW_SESSION_DIR");
  // The counter separates files of one process and the pid separates processes, giving for example
  // /tmp/stderr-4321-1 and then /tmp/stderr-4321-2.
  static int s_n = 0;
  return std::string(session != nullptr ? session : "/tmp") + "/" + stem + "-" +
         std::to_string(getpid()) + "-" + std::to_string(++s_n);
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of started programs; the dup2 copy on descriptor 1 does
  // not inherit the flag and survives. If this fails, m_pid and m_out stay -1 and Wait() returns
  // -1.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  m_errFile = ScratchFile("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argStore, so it must not grow or go away before posix_spawn returns.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    m_pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must go, or read() would never report end of file after the child
  // exits.
  close(fds[1]);
  m_out = fds[0];
}

Child::~Child() {
  // Once the child has been reaped its pid may belong to another process, so m_bEnded has to block
  // the signal here and in Kill().
  if (m_pid > 0 && !m_bEnded) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
  if (!m_errFile.empty()) unlink(m_errFile.c_str());
}

// Returns false on timeout as well as on end of file or error; only the latter two set m_out to
// -1, which is how WaitLine() knows to stop early.
bool Child::ReadMore(int timeoutMs) {
  if (m_out < 0) return false;
  pollfd pfd{m_out, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(m_out, buf, sizeof(buf));
  if (n <= 0) {
    close(m_out);
    m_out = -1;
    return false;
  }
  m_buffer.append(buf, static_cast<size_t>(n));
  // A read may end in the middle of a line: "ab\ncd" yields the line "ab" and leaves "cd" in
  // m_buffer for the next read to complete.
  for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
    m_lines.push_back(m_buffer.substr(0, nl));
    m_buffer.erase(0, nl + 1);
  }
  return true;
}

std::optional<std::string> Child::WaitLine(const std::string& prefix, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Lines that don't match are passed over for good, so callers must wait for lines in the order
    // the program prints them. Lines() still holds them all.
    for (; m_next < m_lines.size(); ++m_next) {
      if (m_lines[m_next].rfind(prefix, 0) == 0) return m_lines[m_next++];
    }
    if (MsLeft(deadline) == 0 || m_out < 0) return std::nullopt;
    ReadMore(MsLeft(deadline));
  }
}

unsigned long Child::WaitId(const std::string& prefix, int timeoutMs) {
  const std::optional<std::string> line = WaitLine(prefix, timeoutMs);
  if (!line) return 0;
  // Without a space rfind gives npos, and npos + 1 wraps to 0, so the whole line is parsed. Text
  // that is not a number gives 0.
  return std::strtoul(line->substr(line->rfind(' ') + 1).c_str(), nullptr, 10);
}

int Child::Wait(int timeoutMs) {
  if (m_pid <= 0) return -1;
  if (!m_bEnded) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_bEnded = true;
        // An exit with 1 gives 1; death by SIGKILL (9) gives 128 + 9 = 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (MsLeft(deadline) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_bEnded = true;
        // m_status keeps its initial -1, so later calls report the timeout again.
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Collects output still in the pipe after the exit, so that Lines() has it. Stops at end of
    // file or after 100 ms of silence, should a descendant hold the pipe open.
    while (ReadMore(100)) {
    }
  }
  return m_status;
}

void Child::Kill(int sig) {
  if (m_pid > 0 && !m_bEnded) kill(m_pid, sig);
}

std::string Child::Stderr() {
  std::ifstream in(m_errFile);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the deadline, so the condition runs at least once even with a timeout of 0.
    if (condition()) return true;
    if (MsLeft(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {
// Xlib's default handler ends the process on a protocol error. With this one, a request on a
// destroyed window just returns failure. The handler applies to the whole process, not to one
// connection.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}
}  // namespace

TestDisplay::TestDisplay() {
  m_dpy = XOpenDisplay(nullptr);
  XSetErrorHandler(&IgnoreErrors);  // the test's own connection looks at windows that go away
}

TestDisplay::~TestDisplay() {
  // Closing the connection also makes the server destroy the windows created through it, such as
  // those of MapNewWindow().
  if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

long TestDisplay::WmState(Window w) {
  const Atom wmState = XInternAtom(m_dpy, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(m_dpy, w, wmState, 0, 2, False, wmState, &type, &format, &n, &after,
                         &data) == Success &&
      data != nullptr) {
    // Xlib hands back format 32 items as an array of long, even where long is 64 bits wide, so the
    // data must not be read as 32-bit integers.
    if (n >= 1 && format == 32) state = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  XSync(m_dpy, False);
  return state;
}

Window TestDisplay::ActiveWindow() {
  const Atom active = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window w = None;
  if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), active, 0, 1, False, XA_WINDOW, &type,
                         &format, &n, &after, &data) == Success &&
      data != nullptr) {
    if (n == 1) w = static_cast<Window>(reinterpret_cast<long*>(data)[0]);
    XFree(data);
  }
  return w;
}

bool TestDisplay::Exists(Window w) {
  XWindowAttributes attrs;
  // Attributes can be read for unmapped windows too, so a minimised window still exists.
  const bool ok = XGetWindowAttributes(m_dpy, w, &attrs) != 0;
  XSync(m_dpy, False);
  return ok;
}

bool TestDisplay::HasNetState(Window w, const char* atomName) {
  const Atom netState = XInternAtom(m_dpy, "_NET_WM_STATE", False);
  const Atom wanted = XInternAtom(m_dpy, atomName, False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(m_dpy, w, netState, 0, 64, False, XA_ATOM, &type, &format, &n, &after,
                         &data) == Success &&
      data != nullptr) {
    for (unsigned long i = 0; i < n; ++i) {
      if (static_cast<Atom>(reinterpret_cast<long*>(data)[i]) == wanted) found = true;
    }
    XFree(data);
  }
  return found;
}

Window TestDisplay::MapNewWindow(int x, int y, int width, int height) {
  const Window w = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, width, height, 0, 0,
                                       WhitePixel(m_dpy, DefaultScreen(m_dpy)));
  XSizeHints hints{};
  // Marks position and size as chosen by the user, which window managers usually respect over
  // their own placement.
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(m_dpy, w, &hints);
  XMapWindow(m_dpy, w);
  XSync(m_dpy, False);
  // XSync only ensures that the server has the map request; the window manager acts on it later,
  // in its own time.
  Eventually([&] { return WmState(w) == NormalState; });
  return w;
}

RunResult RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  Child child(program, args);
  RunResult result;
  // Must come before Lines() and Stderr(), so that both are read after the program has ended. A
  // run over 15 seconds gives code -1.
  result.code = child.Wait(15000);
  for (const std::string& line : child.Lines()) result.out += line + "\n";
  result.err = child.Stderr();
  return result;
}

namespace {

// A window manager that has only just started can drop the map requests that reach it while it
// sets itself up. Before the first test, map probe windows until one is really managed.
class WindowManagerReady : public ::testing::Environment {
 public:
  void SetUp() override {
    TestDisplay x;
    if (x.Get() == nullptr) return;
    const Atom check = XInternAtom(x.Get(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.Get(), DefaultRootWindow(x.Get()), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) != Success ||
        data == nullptr) {
      return;  // no window manager
    }
    XFree(data);
    // Up to 40 tries of 250 ms each, about 10 seconds. Each try maps a new window, since a dropped
    // request is not repeated for the old one.
    for (int attempt = 0; attempt < 40; ++attempt) {
      const Window probe =
          XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(x.Get(), probe);
      XSync(x.Get(), False);
      const bool managed = Eventually([&] { return x.WmState(probe) == NormalState; }, 250);
      XDestroyWindow(x.Get(), probe);
      XSync(x.Get(), False);
      if (managed) return;
    }
  }
};

// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_pWindowManagerReady =
    ::testing::AddGlobalTestEnvironment(new WindowManagerReady);

}  // namespace
