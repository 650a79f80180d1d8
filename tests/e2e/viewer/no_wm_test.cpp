// A desktop without a window manager: no frame, so the window's own rectangle is the one the
// program computed; Alt+Space, which no window manager takes here, opens the system menu. The
// test also plays a busy window manager of its own here, one that only answers the question for
// the frame, late.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "x_session.h"

namespace {
// While it lives, a process owns the manager selection WM_S0, offers _NET_REQUEST_FRAME_EXTENTS
// and answers each request with this frame, but only after being busy for a while: it reads its
// requests in order, so the reply to a request for its selection comes after the answer. It
// frames and maps nothing, and tells for each answer whether the window was already on the
// screen when it came.
class BusyFrameAnswerer {
 public:
  BusyFrameAnswerer(const std::vector<long>& frame, std::chrono::milliseconds busy) {
    int channel[2];
    if (pipe(channel) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(channel[0]);
      Serve(frame, busy, channel[1]);
      _exit(0);
    }
    close(channel[1]);
    m_channel = channel[0];
    m_bReady = m_pid > 0 && Next(kStartBound) == 'r';
  }
  ~BusyFrameAnswerer() {
    if (m_channel >= 0) close(m_channel);
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    // The root's list outlives its writer; the next tests find a desktop without a manager again.
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) return;
    XDeleteProperty(pDisplay, DefaultRootWindow(pDisplay),
                    XInternAtom(pDisplay, "_NET_SUPPORTED", False));
    XCloseDisplay(pDisplay);
  }
  BusyFrameAnswerer(const BusyFrameAnswerer&) = delete;
  BusyFrameAnswerer& operator=(const BusyFrameAnswerer&) = delete;

  bool Ready() const { return m_bReady; }
  // Whether the window asked about was on the screen when the answer came; nothing when no
  // question came within the bound.
  std::optional<bool> MappedAtTheAnswer() {
    char c = Next(kStartBound);
    if (c != 'm' && c != 'u') return std::nullopt;
    return c == 'm';
  }

 private:
  char Next(double seconds) {
    pollfd p{m_channel, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1 || read(m_channel, &c, 1) != 1) return 0;
    return c;
  }

  static void Serve(const std::vector<long>& frame, std::chrono::milliseconds busy, int channel) {
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) return;
    Window root = DefaultRootWindow(pDisplay);
    Atom request = XInternAtom(pDisplay, "_NET_REQUEST_FRAME_EXTENTS", False);
    Window owner = XCreateSimpleWindow(pDisplay, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(pDisplay, XInternAtom(pDisplay, "WM_S0", False), owner, CurrentTime);
    XChangeProperty(pDisplay, root, XInternAtom(pDisplay, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&request), 1);
    XSelectInput(pDisplay, root, SubstructureNotifyMask);
    XSync(pDisplay, False);
    if (write(channel, "r", 1) != 1) return;
    for (;;) {
      XEvent ev;
      XNextEvent(pDisplay, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == request) {
        std::this_thread::sleep_for(busy);
        Window w = ev.xclient.window;
        XWindowAttributes attrs{};
        const bool bMapped =
            XGetWindowAttributes(pDisplay, w, &attrs) != 0 && attrs.map_state != IsUnmapped;
        XChangeProperty(pDisplay, w, XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(frame.data()), 4);
        XSync(pDisplay, False);
        if (write(channel, bMapped ? "m" : "u", 1) != 1) return;
      } else if (ev.type == SelectionRequest) {
        XEvent reply{};  // a refusal: only that it comes counts
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = ev.xselectionrequest.requestor;
        reply.xselection.selection = ev.xselectionrequest.selection;
        reply.xselection.target = ev.xselectionrequest.target;
        reply.xselection.property = None;
        reply.xselection.time = ev.xselectionrequest.time;
        XSendEvent(pDisplay, ev.xselectionrequest.requestor, False, 0, &reply);
        XFlush(pDisplay);
      }
    }
  }

  pid_t m_pid = -1;
  int m_channel = -1;
  bool m_bReady = false;
};

// A window manager busy for three times as long as one that says nothing is waited for: the
// window is made for the frame it answers and shown only after the answer. Nothing frames the
// window here, so its own size tells which frame it was made for: the outer size asked for,
// less the frame.
TEST(NoWm, ABusyWindowManagersLateFrameIsTheFirstOne) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  BusyFrameAnswerer manager({4, 4, 24, 4}, std::chrono::milliseconds(1500));
  ASSERT_TRUE(manager.Ready());
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Size=640,480", "/Pos=center,center"});
  const std::optional<bool> mapped = manager.MappedAtTheAnswer();
  ASSERT_TRUE(mapped.has_value()) << "the viewer did not ask for its frame";
  EXPECT_FALSE(*mapped) << "the window was shown before its frame was known";
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.FirstSeen(w).has_value());
  // FirstSeen adds the frame the window carries to its own size.
  EXPECT_EQ(ToString(*x.FirstSeen(w)), ToString(Rect{188, 120, 640, 480}));
  x.KillLeftovers();
}

TEST(NoWm, WindowWithoutFrameAtItsPlace) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  ASSERT_FALSE(x.HasWindowManager());
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Size=640,480", "/Pos=center,center"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.FirstSeen(w).has_value());
  EXPECT_EQ(ToString(*x.FirstSeen(w)), ToString(Rect{192, 144, 640, 480}));
  EXPECT_EQ(ToString(x.FrameRect(w)), ToString(Rect{192, 144, 640, 480}));
  x.KillLeftovers();
}

TEST(NoWm, AltSpaceOpensTheSystemMenu) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Size=640,480", "/Pos=center,center"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  // Keyboard focus follows the pointer on a desktop without a window manager.
  x.WaitExit(
      x.Spawn("/usr/bin/xdotool", {"mousemove", "--window", std::to_string(w), "320", "240"}),
      10.0);
  x.Keys("alt+space");
  ASSERT_TRUE(x.WaitForPopupMenu()) << "Alt+Space opened no menu";
  // The menu holds the keyboard from before it is mapped: the first key typed chooses.
  x.Keys("a");
  Window about = x.WaitForTitle("About Tarnview");
  EXPECT_NE(about, 0u) << "the About program's window did not appear\n" << x.Describe();
  x.KillLeftovers();
}
}  // namespace
