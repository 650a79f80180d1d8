/*
 * Runs one viewer process per session and watches it through X. The constructor spawns it and
 * polls until one of its windows is viewable, then keeps that window for the queries and input
 * that follow. The process id is shared state: Running() clears it on seeing the process end, and
 * window lookup and the destructor depend on it. WaitUntil() does the waiting throughout, because
 * the viewer, the window manager and the X server act in their own time.
 */
#include "tests/e2e/browser/viewer_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Xlib hands over format 32 items as an array of unsigned long, even where a long has 64 bits,
// hence the cast. A missing property or one of another type gives an empty vector.
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type) {
  Atom atom = XInternAtom(d, name, False);
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, atom, 0, 1024, False, type, &actual, &format, &n, &after, &data) ==
          Success &&
      data) {
    if (format == 32) {
      auto* p = reinterpret_cast<unsigned long*>(data);
      out.assign(p, p + n);
    }
    XFree(data);
  }
  return out;
}

// Xlib's default handler ends the process on an error. A window can vanish between being listed
// and being queried, and with this handler the query just fails. It applies to the whole test
// process.
int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

void Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunProgram(argv);
}

}  // namespace

ViewerSession::ViewerSession(const std::vector<std::string>& args) {
  XSetErrorHandler(&IgnoreXErrors);
  m_display = XOpenDisplay(nullptr);
  std::vector<std::string> all{ViewerPath()};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in all, which must stay unchanged until the spawn; the list
  // ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its standard error goes to a file of its own, and on to ours when the session ends.
  static int s_nSession = 0;
  // Process id and counter keep the names apart, so sessions sharing the folder don't truncate
  // each other's output: viewer-4242-1.err, then viewer-4242-2.err.
  m_errorsPath = TestDir() + "/viewer-" + std::to_string(getpid()) + "-" +
                 std::to_string(++s_nSession) + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On a timeout m_window stays 0, which is why tests check MainWindow() first.
  WaitUntil([this] {
    for (Window w : Windows()) {
      XWindowAttributes a;
      if (XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable) {
        m_window = w;
        return true;
      }
    }
    return false;
  });
}

ViewerSession::~ViewerSession() {
  // Running() comes first so that a viewer that has already ended is reaped and no signal is sent
  // to its old id.
  if (m_pid > 0 && Running()) {
    kill(m_pid, SIGTERM);
    if (!WaitForExit(5)) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  if (m_display) XCloseDisplay(m_display);
  // Read only after the process has ended, so its last messages are included.
  std::string errors = Errors();
  if (!errors.empty()) std::fprintf(stderr, "%s", errors.c_str());
}

std::string ViewerSession::Errors() const {
  std::ifstream in(m_errorsPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The exit status can be collected only once, so it is stored on the call that reaps the process.
// Setting m_pid to -1 makes later calls return false without waiting again.
bool ViewerSession::Running() {
  if (m_pid <= 0) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

bool ViewerSession::WaitForExit(double seconds) {
  return WaitUntil([this] { return !Running(); }, seconds);
}

std::vector<Window> ViewerSession::Windows() const {
  std::vector<Window> out;
  Window root = DefaultRootWindow(m_display);
  for (unsigned long w : Property(m_display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    std::vector<unsigned long> pid = Property(m_display, w, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty() && static_cast<pid_t>(pid[0]) == m_pid) out.push_back(w);
  }
  return out;
}

std::string ViewerSession::Caption() const {
  Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
  Atom atom = XInternAtom(m_display, "_NET_WM_NAME", False);
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string caption;
  // The length counts 32-bit units, so up to 16384 bytes are read, while n counts bytes for this
  // 8-bit text.
  if (XGetWindowProperty(m_display, m_window, atom, 0, 4096, False, utf8, &actual, &format, &n,
                         &after, &data) == Success &&
      data) {
    caption.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return caption;
}

Frame ViewerSession::OuterRect() const {
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
  std::vector<unsigned long> extents =
      Property(m_display, m_window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // A window without the property gets a frame of zero width. With extents 5, 5, 30, 5, a 400x300
  // client area at (105, 130) gives 410x335 at (100, 100).
  extents.resize(4, 0);  // left, right, top, bottom
  const int left = static_cast<int>(extents[0]);
  const int right = static_cast<int>(extents[1]);
  const int top = static_cast<int>(extents[2]);
  const int bottom = static_cast<int>(extents[3]);
  return {x - left, y - top, ClientWidth() + left + right, ClientHeight() + top + bottom};
}

bool ViewerSession::IsAbove() const {
  const Atom above = XInternAtom(m_display, "_NET_WM_STATE_ABOVE", False);
  for (unsigned long state : Property(m_display, m_window, "_NET_WM_STATE", XA_ATOM)) {
    if (state == above) return true;
  }
  return false;
}

std::string ToString(const Frame& f) {
  return std::to_string(f.w) + "x" + std::to_string(f.h) + " at (" + std::to_string(f.x) + ", " +
         std::to_string(f.y) + ")";
}

int ViewerSession::ClientWidth() const {
  XWindowAttributes a{};
  XGetWindowAttributes(m_display, m_window, &a);
  return a.width;
}

int ViewerSession::ClientHeight() const {
  XWindowAttributes a{};
  XGetWindowAttributes(m_display, m_window, &a);
  return a.height;
}

Colour ViewerSession::PixelAt(int x, int y) const {
  int rx = 0;
  int ry = 0;
  Window child = 0;
  Window root = DefaultRootWindow(m_display);
  XTranslateCoordinates(m_display, m_window, root, x, y, &rx, &ry, &child);
  // Reading the root window gives what is really on screen, including a menu lying over the page.
  XImage* image = XGetImage(m_display, root, rx, ry, 1, 1, AllPlanes, ZPixmap);
  // No real colour equals this one, since channels run from 0 to 255.
  if (!image) return {-1, -1, -1};
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Takes red from the high byte: 0xC81E3C becomes 200, 30, 60.
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>(p & 0xFF)};
}

int ViewerSession::FirstRowWith(const Colour& c, int x) const {
  int h = ClientHeight();
  for (int y = 0; y < h; ++y) {
    if (PixelAt(x, y) == c) return y;
  }
  return -1;
}

void ViewerSession::Click(int x, int y) const {
  Xdotool({"mousemove", "--window", std::to_string(m_window), std::to_string(x), std::to_string(y),
           "click", "1"});
}

void ViewerSession::Key(const std::string& key) const {
  // Keys sent to a window directly are marked as synthetic, and GTK drops them: the window is
  // made the active one and the key typed.
  Xdotool({"windowactivate", "--sync", std::to_string(m_window), "key", key});
}

void ViewerSession::Resize(int width, int height) const {
  // Doesn't wait for the new size; callers poll ClientWidth().
  Xdotool({"windowsize", std::to_string(m_window), std::to_string(width), std::to_string(height)});
}

bool ViewerSession::HasLibrary(const std::string& name) const {
  std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& pred, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    // One last check after the deadline catches a condition that came true during the final sleep.
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The argument array needs writable strings, which the const argv can't give.
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
               nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

void RegSet(const std::string& key, const std::string& name, const std::string& type,
            const std::string& data) {
  RunProgram({RegToolPath(), "set", key, name, type, data});
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Moving on by one character counts overlaps too: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string TestDir() {
  // Runs once per process; a folder left by an earlier run makes mkdir fail harmlessly.
  static std::string dir = [] {
    const char* session = std::getenv("TARNVIEW_SESSION_DIR");
    std::string d = std::string(session ? session : "/tmp") + "/browser-pages";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& content) {
  std::string path = TestDir() + "/" + name;
  // The temporary stream closes at the end of this statement, so the content is written before the
  // path is returned. Subfolders in name must already exist.
  std::ofstream(path) << content;
  return path;
}

std::string Hex(const Colour& c) {
  // Room for seven characters and the terminator: 200, 30, 60 gives "#c81e3c".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string ViewerPath() {
  return TARNVIEW_PROGRAM;
}

std::string RegToolPath() {
  return TARNVIEW_REG_PROGRAM;
}
