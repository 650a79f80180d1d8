// The X11 desktop against real windows under a real window manager (and without one), each
// answer checked against what the X server itself says.
// gtest first: the X headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/x11/desktop.h"
#include "platform/x11/window_message.h"
#include "platform/x11/x_property.h"

namespace {

// The window manager's frame around a client: the child of the root that holds it.
Window FrameOf(Display* dpy, Window w) {
  Window current = w;
  for (;;) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, current, &root, &parent, &children, &n)) return None;
    if (children != nullptr) XFree(children);
    if (parent == root) return current;
    current = parent;
  }
}

void SendNetState(Display* dpy, Window w, long action, const char* a, const char* b) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = action;
  ev.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, a, False));
  ev.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy, b, False));
  ev.xclient.data.l[3] = 2;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XFlush(dpy);
}

TEST(Desktop, ShowWindowMovesBetweenNormalIconicAndWithdrawn) {
  TestDisplay x;
  const Window w = x.MapNewWindow();
  const struct {
    int cmd;
    BOOL wasVisible;
    long state;  // WM_STATE afterwards; -1 also stands for withdrawn
    BOOL visible;
  } steps[] = {
      {SW_MINIMIZE, TRUE, IconicState, TRUE}, {SW_RESTORE, TRUE, NormalState, TRUE},
      {SW_HIDE, TRUE, WithdrawnState, FALSE}, {SW_SHOW, FALSE, NormalState, TRUE},
      {SW_HIDE, TRUE, WithdrawnState, FALSE}, {SW_MINIMIZE, FALSE, IconicState, TRUE},
      {SW_HIDE, TRUE, WithdrawnState, FALSE}, {SW_RESTORE, FALSE, NormalState, TRUE},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(ShowWindow(w, s.cmd), s.wasVisible) << "command " << s.cmd;
    const bool reached = Eventually([&] {
      const long st = x.WmState(w);
      return s.state == WithdrawnState ? (st == WithdrawnState || st == -1) : st == s.state;
    });
    EXPECT_TRUE(reached) << "command " << s.cmd << " state " << x.WmState(w);
    EXPECT_EQ(IsWindowVisible(w), s.visible) << "command " << s.cmd;
  }
}

TEST(Desktop, RestoreLeavesTheMaximisedState) {
  TestDisplay x;
  const Window w = x.MapNewWindow();
  SendNetState(x.Get(), w, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(Eventually([&] { return x.HasNetState(w, "_NET_WM_STATE_MAXIMIZED_HORZ"); }));
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(Eventually([&] {
    return !x.HasNetState(w, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
           !x.HasNetState(w, "_NET_WM_STATE_MAXIMIZED_VERT");
  }));
  EXPECT_EQ(x.WmState(w), NormalState);
}

TEST(Desktop, SetForegroundWindowActivatesAndGetForegroundWindowReports) {
  TestDisplay x;
  const Window a = x.MapNewWindow(10, 10);
  const Window b = x.MapNewWindow(300, 10);
  for (const Window w : {a, b, a}) {
    EXPECT_TRUE(SetForegroundWindow(w));
    // Both read at once: a busy window manager may still be giving the focus to the window
    // mapped last, and clears the active window on the way.
    EXPECT_TRUE(Eventually([&] { return x.ActiveWindow() == w && GetForegroundWindow() == w; }))
        << "active " << x.ActiveWindow() << ", foreground " << GetForegroundWindow();
  }
}

TEST(Desktop, GetWindowRectIsTheFrameRectangle) {
  TestDisplay x;
  const Window w = x.MapNewWindow(120, 140, 300, 200);
  RECT r{};
  RECT frameRect{};
  // The frame settles (reparenting, extents published) shortly after the map.
  const bool same = Eventually([&] {
    const Window frame = FrameOf(x.Get(), w);
    Window root = None;
    int fx = 0, fy = 0;
    unsigned int fw = 0, fh = 0, fbw = 0, depth = 0;
    if (frame == w || !XGetGeometry(x.Get(), frame, &root, &fx, &fy, &fw, &fh, &fbw, &depth)) {
      return false;
    }
    frameRect =
        RECT{fx, fy, fx + static_cast<int>(fw + 2 * fbw), fy + static_cast<int>(fh + 2 * fbw)};
    return GetWindowRect(w, &r) && r.left == frameRect.left && r.top == frameRect.top &&
           r.right == frameRect.right && r.bottom == frameRect.bottom;
  });
  EXPECT_TRUE(same) << "desktop " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                    << " frame " << frameRect.left << "," << frameRect.top << "," << frameRect.right
                    << "," << frameRect.bottom;
  XWindowAttributes client;
  ASSERT_TRUE(XGetWindowAttributes(x.Get(), w, &client));
  EXPECT_GT(r.bottom - r.top, client.height);  // the title bar is part of it
}

// A window hidden here and shown again is mapped by the window manager as a new window; it comes
// back where its frame was, from the place recorded on the window itself, so that any process
// that shows it gives it back. The window has no position of its own in its hints (as the
// windows of most programs, which the window manager places) and was moved since.
TEST(Desktop, AHiddenWindowComesBackWhereItsFrameWas) {
  TestDisplay x;
  const Window w = x.MapNewWindow(120, 140, 300, 200);
  XSizeHints hints{};
  XSetWMNormalHints(x.Get(), w, &hints);
  RECT before{};
  ASSERT_TRUE(GetWindowRect(w, &before));
  const LONG placedLeft = before.left;
  XMoveWindow(x.Get(), w, 333, 222);
  XFlush(x.Get());
  ASSERT_TRUE(Eventually([&] { return GetWindowRect(w, &before) && before.left != placedLeft; }));
  const Atom place = XInternAtom(x.Get(), "_TARNVIEW_HIDDEN_PLACE", False);
  auto recorded = [&] {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(x.Get(), w, place, 0, 8, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
      XFree(data);
    }
    return out;
  };

  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  ASSERT_TRUE(Eventually([&] { return x.WmState(w) <= 0; }));
  EXPECT_EQ(recorded(), (std::vector<long>{before.left, before.top}));

  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  RECT after{};
  EXPECT_TRUE(Eventually([&] {
    return x.WmState(w) == NormalState && GetWindowRect(w, &after) && after.left == before.left &&
           after.top == before.top;
  })) << "shown at "
      << after.left << "," << after.top << ", hidden at " << before.left << "," << before.top;
  EXPECT_TRUE(recorded().empty()) << "the place is used up";
}

// WM_CLOSE to a caller's window: one that takes WM_DELETE_WINDOW is asked; one that does not
// has its client's connection ended, as a window manager's close does, and the window goes.
TEST(Desktop, CloseReachesAWindowWithOrWithoutDeleteWindow) {
  TestDisplay x;
  const struct {
    const char* role;
    int exitCode;  // the caller's: 0 after "delete", 1 from Xlib once its connection is gone
  } cases[] = {{"recall", 0}, {"bare-recall", 1}};
  for (const auto& c : cases) {
    Child caller(INSTANCE_WINDOW, {}, {std::string("INSTANCE_WINDOW_ROLE=") + c.role});
    const Window w = caller.WaitId("window ");
    ASSERT_NE(w, 0u) << c.role;
    ASSERT_TRUE(Eventually([&] { return x.WmState(w) == NormalState; })) << c.role;
    EXPECT_TRUE(PostMessage(w, WM_CLOSE, 0, 0)) << c.role;
    EXPECT_EQ(caller.Wait(), c.exitCode) << c.role;
    EXPECT_TRUE(Eventually([&] { return !x.Exists(w); })) << c.role << ": the window stayed";
  }
}

// WM_CLOSE to one of the window manager's own windows (the frame around a caller that takes no
// WM_DELETE_WINDOW, its check window) ends nobody: the window manager and the caller stay.
TEST(Desktop, CloseLeavesTheWindowManagersOwnWindows) {
  TestDisplay x;
  Child caller(INSTANCE_WINDOW, {}, {"INSTANCE_WINDOW_ROLE=bare-recall"});
  const Window w = caller.WaitId("window ");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(Eventually([&] { return x.WmState(w) == NormalState; }));
  Window root = None, frame = None;
  Window* children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(x.Get(), w, &root, &frame, &children, &count));
  if (children != nullptr) XFree(children);
  ASSERT_NE(frame, root) << "the window manager does not frame its windows";
  const Atom checkAtom = XInternAtom(x.Get(), "_NET_SUPPORTING_WM_CHECK", False);
  const std::vector<long> check = ReadProperty32(x.Get(), root, checkAtom, XA_WINDOW);
  ASSERT_FALSE(check.empty());
  const Window wmCheck = static_cast<Window>(check[0]);
  for (const Window target : {frame, wmCheck}) {
    PostMessage(target, WM_CLOSE, 0, 0);
    XSync(x.Get(), False);
    EXPECT_TRUE(x.Exists(wmCheck))
        << "WM_CLOSE to 0x" << std::hex << target << " ended the window manager";
    EXPECT_TRUE(x.Exists(w)) << "WM_CLOSE to 0x" << std::hex << target << " ended the caller";
  }
  EXPECT_TRUE(PostMessage(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(caller.Wait(), 1);
}

TEST(Desktop, ScreenWorkAreaAndMetrics) {
  TestDisplay x;
  RECT screen;
  ASSERT_TRUE(CurrentDesktop().GetDesktopClientRect(&screen));
  EXPECT_EQ(screen.left, 0);
  EXPECT_EQ(screen.top, 0);
  EXPECT_EQ(screen.right, DisplayWidth(x.Get(), DefaultScreen(x.Get())));
  EXPECT_EQ(screen.bottom, DisplayHeight(x.Get(), DefaultScreen(x.Get())));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.right);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.bottom);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);

  // A panel of 40 pixels at the bottom takes its strut off the work area.
  const Window panel = XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 0,
                                           screen.bottom - 40, screen.right, 40, 0, 0, 0);
  const long strut[4] = {0, 0, 0, 40};
  XChangeProperty(x.Get(), panel, XInternAtom(x.Get(), "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
  const Atom dock = XInternAtom(x.Get(), "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(x.Get(), panel, XInternAtom(x.Get(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
  XMapWindow(x.Get(), panel);
  XSync(x.Get(), False);
  EXPECT_TRUE(Eventually([&] {
    RECT area;
    return CurrentDesktop().GetWorkArea(&area) && area.bottom == screen.bottom - 40;
  }));
  RECT area;
  ASSERT_TRUE(CurrentDesktop().GetWorkArea(&area));
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, screen.right);
  XDestroyWindow(x.Get(), panel);
  XSync(x.Get(), False);
}

TEST(Desktop, RegisteredMessagesHaveOneNumberAboveThePlainMessages) {
  const UINT a = RegisterWindowMessageA("Orv_RecallManagement");
  TestDisplay x;
  EXPECT_GE(a, kRegisteredMessageBase);
  EXPECT_EQ(a, kRegisteredMessageBase + XInternAtom(x.Get(), "Orv_RecallManagement", False));
  EXPECT_EQ(RegisterWindowMessageA("Orv_RecallManagement"), a);
  EXPECT_NE(RegisterWindowMessageA("Another message"), a);
}

// The receiver takes only requests that carry the protocol's mark; the toolkit keeps the rest.
TEST(Desktop, OnlyMarkedRequestsReachTheHandlerAndGetTheirReply) {
  TestDisplay x;
  Display* dpy = x.Get();
  const Window reply = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Window target = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom recall = XInternAtom(dpy, "Orv_RecallManagement", False);
  const Atom mark = XInternAtom(dpy, kMessageReplyAtomName, False);
  auto message = [&](Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    return ev;
  };
  struct Call {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Call> calls;
  const RegisteredMessageHandler acceptAll = [&](UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
    calls.push_back({msg, w, l});
    *r = static_cast<LRESULT>(0x123456789LL);
    return true;
  };
  const XEvent ignored[] = {
      message(XInternAtom(dpy, "WM_PROTOCOLS", False),
              static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False)), CurrentTime, 0, 0, 0),
      message(XInternAtom(dpy, "WM_PROTOCOLS", False),
              static_cast<long>(XInternAtom(dpy, "_NET_WM_PING", False)), CurrentTime,
              static_cast<long>(target), 0, 0),
      message(recall, 5, 0, static_cast<long>(reply), 1, 0),                      // no mark
      message(mark, 5, 0, static_cast<long>(reply), 1, static_cast<long>(mark)),  // a reply
  };
  for (const XEvent& ev : ignored) {
    EXPECT_FALSE(AnswerRegisteredMessage(dpy, ev, acceptAll)) << ev.xclient.message_type;
  }
  EXPECT_TRUE(calls.empty());

  const XEvent request =
      message(recall, 0xFEDCBA98L, -1, static_cast<long>(reply), 77, static_cast<long>(mark));
  EXPECT_TRUE(AnswerRegisteredMessage(dpy, request, acceptAll));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].msg, kRegisteredMessageBase + recall);
  EXPECT_EQ(calls[0].wParam, 0xFEDCBA98u);  // all 32 bits of a handle
  EXPECT_EQ(calls[0].lParam, -1);
  XEvent answer{};
  ASSERT_TRUE(Eventually([&] {
    XSync(dpy, False);
    return XCheckTypedWindowEvent(dpy, reply, ClientMessage, &answer) == True;
  }));
  EXPECT_EQ(answer.xclient.message_type, mark);
  EXPECT_EQ(answer.xclient.data.l[0] & 0xFFFFFFFF, 0x23456789);
  EXPECT_EQ(answer.xclient.data.l[1], 77);
  EXPECT_EQ(answer.xclient.data.l[2], 1);
  EXPECT_EQ(static_cast<Atom>(answer.xclient.data.l[3]), recall);
}

// Every call on a handle that names no window fails quietly: no crash, nothing on stderr.
TEST(Desktop, AHandleOfNoWindowFailsQuietly) {
  TestDisplay x;
  const Window gone = XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(x.Get(), gone);
  XSync(x.Get(), False);
  const HWND dead = static_cast<HWND>(gone);
  const UINT msg = RegisterWindowMessageA("Orv_RecallManagement");

  const std::string errFile = std::string(std::getenv("TARNVIEW_SESSION_DIR")) + "/dead-stderr";
  fflush(stderr);
  const int saved = dup(2);
  const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  RECT r{1, 2, 3, 4};
  const BOOL shown[] = {ShowWindow(dead, SW_HIDE), ShowWindow(dead, SW_SHOW),
                        ShowWindow(dead, SW_MINIMIZE), ShowWindow(dead, SW_RESTORE)};
  const BOOL foreground = SetForegroundWindow(dead);
  const BOOL visible = IsWindowVisible(dead);
  const BOOL rect = GetWindowRect(dead, &r);
  const BOOL posted = PostMessage(dead, WM_CLOSE, 0, 0);
  const LRESULT closed = SendMessageA(dead, WM_CLOSE, 0, 0);
  const LRESULT sent = SendMessageA(dead, msg, 0, 0);
  const LRESULT none = SendMessageA(0, msg, 0, 0);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);

  for (const BOOL b : shown) EXPECT_FALSE(b);
  EXPECT_FALSE(foreground);
  EXPECT_FALSE(visible);
  EXPECT_FALSE(rect);
  EXPECT_EQ(r.left, 1);  // untouched
  EXPECT_FALSE(posted);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(none, 0);
  std::ifstream in(errFile);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "");
  // The desktop still works afterwards.
  EXPECT_TRUE(SetForegroundWindow(x.MapNewWindow()));
}

// A window that exists but never answers: the send gives up after its bound and fails.
TEST(Desktop, AWindowThatNeverAnswersFailsTheSend) {
  TestDisplay x;
  const Window silent = x.MapNewWindow();
  LRESULT result = 42;
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  EXPECT_FALSE(SendRegisteredMessage(dpy, silent, RegisterMessageName(dpy, "Orv_RecallManagement"),
                                     0, 0, &result));
  EXPECT_EQ(result, 42);
  XCloseDisplay(dpy);
}

TEST(DesktopWithoutWindowManager, WorkAreaIsTheScreenAndMappedMeansVisible) {
  TestDisplay x;
  RECT screen, area;
  ASSERT_TRUE(CurrentDesktop().GetDesktopClientRect(&screen));
  ASSERT_TRUE(CurrentDesktop().GetWorkArea(&area));
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, screen.right);
  EXPECT_EQ(area.bottom, screen.bottom);
  EXPECT_EQ(GetForegroundWindow(), 0u);

  const Window w =
      XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 30, 40, 100, 50, 0, 0, 0);
  XSync(x.Get(), False);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(w) == TRUE; }));
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 130);
  EXPECT_EQ(r.bottom, 90);
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(w) == FALSE; }));
}

// A 1024 x 768 monitor at +0+0 and the primary one, 1280 x 1024, at +1024+0: the screen is the
// primary monitor, and its work area is its part of _NET_WORKAREA, or the whole monitor where
// that area does not reach it (a window manager that counts the other monitor only).
TEST(DesktopOffsetPrimary, ScreenAndWorkAreaAreThePrimaryMonitors) {
  TestDisplay x;
  RECT screen{};
  ASSERT_TRUE(CurrentDesktop().GetDesktopClientRect(&screen));
  EXPECT_EQ(screen.left, 1024);
  EXPECT_EQ(screen.top, 0);
  EXPECT_EQ(screen.right, 2304);
  EXPECT_EQ(screen.bottom, 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);

  const struct {
    long area[4];  // x, y, width, height, as _NET_WORKAREA gives them
    RECT expected;
  } cases[] = {
      {{0, 0, 2304, 1024}, {1024, 0, 2304, 1024}},
      {{0, 30, 2304, 994}, {1024, 30, 2304, 1024}},  // a panel along the screen's top
      {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}},    // the other monitor's only
  };
  const Window root = DefaultRootWindow(x.Get());
  for (const auto& c : cases) {
    XChangeProperty(x.Get(), root, XInternAtom(x.Get(), "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(c.area), 4);
    XSync(x.Get(), False);
    RECT area{};
    ASSERT_TRUE(CurrentDesktop().GetWorkArea(&area));
    EXPECT_EQ(area.left, c.expected.left) << c.area[0] << "," << c.area[1];
    EXPECT_EQ(area.top, c.expected.top) << c.area[0] << "," << c.area[1];
    EXPECT_EQ(area.right, c.expected.right) << c.area[0] << "," << c.area[1];
    EXPECT_EQ(area.bottom, c.expected.bottom) << c.area[0] << "," << c.area[1];
  }
  XDeleteProperty(x.Get(), root, XInternAtom(x.Get(), "_NET_WORKAREA", False));
  XSync(x.Get(), False);
}

}  // namespace
