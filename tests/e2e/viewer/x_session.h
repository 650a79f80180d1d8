// What an end-to-end test sees of the desktop: real processes of the program, and the windows,
// frames and properties the X server and the window manager report about them. Every wait is
// bounded; a test that waits in vain fails instead of hanging, and the wait prints what the
// desktop held at that moment (Describe).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};
std::string ToString(const Rect& r);

inline constexpr double kStartBound = 20.0;  // seconds for a window to appear or a process to end

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* dpy() const { return m_dpy; }
  Atom AtomOf(const char* name) const;

  // Starts build/tarnview (or another program) with these arguments, the end signals (SIGTERM,
  // SIGHUP, SIGINT) at their defaults whatever the test was started with; env entries
  // ("NAME=value") replace or add to the environment, and stderr goes to stderrPath when given.
  pid_t LaunchViewer(const std::vector<std::string>& args);
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, const std::string& stderrPath = "");
  // The exit status once the process has ended, nothing when it still runs after the bound.
  std::optional<int> WaitExit(pid_t pid, double seconds = kStartBound);
  // Whether the process has ended, without waiting; WaitExit then gives its status.
  bool HasEnded(pid_t pid);
  // Kills what the test started and has not seen end, and the programs those started.
  void KillLeftovers();

  // The managed top-level window of the process once it is mapped; 0 after the bound.
  Window WaitForWindow(pid_t pid, double seconds = kStartBound);
  // The top-level window of any process whose title is this, looked up in the window tree as it
  // is now (so also one mapped before the test looked); 0 after the bound.
  Window WaitForTitle(const std::string& title, double seconds = kStartBound);
  // The client windows on the screen now: those the window manager manages (WM_STATE, inside
  // their frames), or on a desktop without one the plain top-level windows.
  std::vector<Window> ClientWindows();
  // What a failed wait saw: the windows on the screen (title, class, owner, state, popups), the
  // active window and the keyboard focus, and the processes this test started, with their
  // children.
  std::string Describe();
  // The outer (frame) rectangle when the window was first mapped, and now.
  std::optional<Rect> FirstSeen(Window w) const;
  Rect FrameRect(Window w);
  // Whether a process mapped any top-level window since the session began watching.
  bool EverMapped(pid_t pid);
  // How many top-level windows (not override-redirect) have been created since the session
  // began watching, mapped or not, and whether they are still there or not.
  int TopLevelsCreated();

  std::vector<std::string> AtomNames(Window w, const char* property);
  std::vector<long> Cardinals(Window w, const char* property);
  std::string Title(Window w);
  // WM_CLASS as "name/class"; empty when the window has none.
  std::string ClassOf(Window w);
  // The rectangles (relative to the window) of its mapped child windows.
  std::vector<Rect> MappedChildren(Window w);
  bool IsIconic(Window w);
  bool HasWindowManager();
  bool IsShown(Window w);
  Window ActiveWindow();

  // The window manager's close box, as a user's click on it.
  void CloseBox(Window w);
  // Activates the window and waits until it has the focus.
  bool Activate(Window w);
  // Whether the keyboard focus is on the window or inside it.
  bool HasInputFocus(Window w);
  // Types keys (xdotool names, blank-separated: "Escape", "End Return") into the focused window.
  void Keys(const std::string& keys);
  // Clicks the right mouse button at (x, y) of the window.
  void RightClick(Window w, int x, int y);
  // Waits until a popup menu (a mapped override-redirect window) is on the screen; false after
  // the bound. GTK takes the pointer and the keyboard before it maps a menu (and drops the menu
  // when it cannot), so keys typed once it is on the screen reach it.
  bool WaitForPopupMenu(double seconds = kStartBound);
  // The query of the registered recall message; its answer proves the window's loop runs.
  std::optional<long> QueryRecall(Window w);

  // A top-level window of the test itself, framed at rect (the recall window).
  Window CreateWindowAt(const Rect& rect, const std::string& title);
  // A dock that reserves strips of the screen (_NET_WM_STRUT_PARTIAL: left, right, top, bottom).
  Window CreatePanel(int left, int right, int top, int bottom);
  void MapWindow(Window w);
  // Whether the window manager asked our window to close (WM_DELETE_WINDOW).
  bool DeleteRequested(Window w);

  // Handles the events that have arrived; true as soon as pred holds, false after the bound.
  bool WaitUntil(const std::function<bool()>& pred, double seconds = kStartBound);

 private:
  // Sends the window manager an EWMH request about the window (a ClientMessage to the root).
  void AskWindowManager(Window w, const char* request, long l0, long l1);
  void Pump();
  void Watch(Window w);
  void NoteMapped(Window w);
  pid_t PidOf(Window w);
  // Prints Describe() when a named wait ends in vain.
  void ReportTimeout(const std::string& what);

  Display* m_dpy = nullptr;
  Window m_root = 0;
  std::set<pid_t> m_children;
  std::map<Window, Rect> m_firstSeen;
  std::map<Window, pid_t> m_mappedBy;
  std::set<Window> m_deleteRequested;
  int m_nTopLevelsCreated = 0;
  std::map<pid_t, int> m_exitStatus;  // of children HasEnded reaped
};

// The folder of this session (TARNVIEW_SESSION_DIR) and a file in it.
std::string SessionPath(const std::string& name);
void WriteText(const std::string& path, const std::string& text);
// Runs build/tarnview-reg with these arguments; its exit status.
int RunReg(const std::vector<std::string>& args);
// What build/tarnview-reg prints for these arguments (without the last line break); nothing
// when it fails: `get` of a missing value, `list` of a missing key.
std::optional<std::string> RegOutput(const std::vector<std::string>& args);
// Whether the process has its own handler for the signal in place (/proc/PID/status, SigCgt).
bool CatchesSignal(pid_t pid, int signal);

// While it lives, the registry names no engine library for either control's class id: a viewer
// started then shows its message box about the missing engine, then its window without a page.
// The libraries the registry named come back when it goes.
class NoEngine {
 public:
  NoEngine();
  ~NoEngine();
  NoEngine(const NoEngine&) = delete;
  NoEngine& operator=(const NoEngine&) = delete;

 private:
  std::vector<std::string> m_libraries;
};
