// The real desktop: Xlib and the window-manager conventions (ICCCM, EWMH) over a display
// connection of its own, opened on first use. Without DISPLAY every call fails quietly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "platform/debug_log.h"
#include "platform/x11/desktop.h"
#include "platform/x11/startup_id.h"
#include "platform/x11/window_message.h"
#include "platform/x11/x_error_trap.h"
#include "platform/x11/x_property.h"

namespace {

constexpr long kSourceApplication = 1;  // EWMH source indication: an application's request
constexpr long kSourcePager = 2;  // EWMH source indication: a pager, obeyed without focus rules
constexpr long kStateRemove = 0;  // _NET_WM_STATE action
constexpr long kWithdrawnState = 0;
// How long a window asked to be shown again may take the window manager.
constexpr auto kShowBound = std::chrono::seconds(5);

// Where a window hidden here had its frame (x, y in device pixels, root coordinates): kept on
// the window itself, so that whichever viewer shows it again, also after the one that hid it
// has died, gives it back its place.
constexpr char kHiddenPlace[] = "_TARNVIEW_HIDDEN_PLACE";

// Device pixels per logical pixel: the scale GTK gives the program's own windows, whatever set
// it (GDK_SCALE, the XSETTINGS daemon's Gdk/WindowScalingFactor), so that every rectangle given
// to the program is in the units its windows take. Before GTK has opened its display (a tool),
// GDK_SCALE.
int WindowScale() {
  GdkDisplay* pDisplay = gdk_display_get_default();
  if (pDisplay != nullptr && GDK_IS_X11_DISPLAY(pDisplay)) {
    GdkMonitor* pMonitor = gdk_display_get_primary_monitor(pDisplay);
    if (pMonitor == nullptr) pMonitor = gdk_display_get_monitor(pDisplay, 0);
    if (pMonitor != nullptr) return std::max(1, gdk_monitor_get_scale_factor(pMonitor));
  }
  const char* value = std::getenv("GDK_SCALE");
  if (value == nullptr) return 1;
  const int scale = std::atoi(value);
  return scale >= 1 ? scale : 1;
}

RECT Logical(const RECT& device, int scale) {
  return RECT{device.left / scale, device.top / scale, device.right / scale, device.bottom / scale};
}

struct DisplayCloser {
  void operator()(Display* dpy) const { XCloseDisplay(dpy); }
};

class X11DesktopImpl : public Desktop {
 public:
  BOOL ShowWindow(HWND hWnd, int nCmdShow) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || hWnd == 0) return FALSE;
    XErrorTrap trap(dpy);
    const long state = WmState(hWnd);
    const BOOL bWasVisible = VisibleFromState(hWnd, state);
    if (trap.Failed()) return FALSE;
    if (nCmdShow == SW_HIDE) {
      m_withdrawn.insert(hWnd);
    } else {
      m_withdrawn.erase(hWnd);
    }
    const bool bWithdrawn = state == kWithdrawnState || state < 0;
    switch (nCmdShow) {
      case SW_HIDE:
        if (bWasVisible) RecordPlace(hWnd);
        XWithdrawWindow(dpy, hWnd, DefaultScreen(dpy));
        break;
      case SW_SHOW:
        if (bWithdrawn) GiveBackPlace(hWnd);
        XMapWindow(dpy, hWnd);
        break;
      case SW_MINIMIZE:
        if (bWithdrawn) {
          SetInitialState(hWnd, IconicState);
          XMapWindow(dpy, hWnd);
        } else {
          XIconifyWindow(dpy, hWnd, DefaultScreen(dpy));
        }
        break;
      case SW_RESTORE: {
        // Mapping an iconic window brings it back to the normal state (ICCCM 4.1.4). Where that
        // map goes to the window manager (the window is unmapped; a compositor such as mutter
        // keeps minimised windows mapped, and the raise restores them), the call returns once
        // it has shown the window, as the raise that follows expects: metacity drops the focus
        // it is asked to give a window it has not yet shown again.
        XWindowAttributes attrs;
        const bool bUnmapped = XGetWindowAttributes(dpy, hWnd, &attrs) &&
                               attrs.map_state == IsUnmapped && state != NormalState;
        if (bWithdrawn) {
          GiveBackPlace(hWnd);
          SetInitialState(hWnd, NormalState);
        } else {
          SendToRoot(hWnd, Intern("_NET_WM_STATE"), kStateRemove,
                     static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
                     static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager);
        }
        XMapWindow(dpy, hWnd);
        if (bUnmapped) AwaitNormalState(hWnd);
        break;
      }
      default:
        return bWasVisible;
    }
    XFlush(dpy);
    return bWasVisible;
  }

  BOOL SetForegroundWindow(HWND hWnd) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || hWnd == 0) return FALSE;
    XErrorTrap trap(dpy);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, hWnd, &attrs) || trap.Failed()) return FALSE;
    // Asked as an application, with the time of the user's action behind it, so that a window
    // manager's focus-stealing prevention can weigh it against the user's last input.
    SendToRoot(hWnd, Intern("_NET_ACTIVE_WINDOW"), kSourceApplication,
               static_cast<long>(UserActionTime()), 0, 0);
    XRaiseWindow(dpy, hWnd);
    return trap.Failed() ? FALSE : TRUE;
  }

  BOOL IsWindowVisible(HWND hWnd) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || hWnd == 0) return FALSE;
    XErrorTrap trap(dpy);
    const long state = WmState(hWnd);
    BOOL bVisible = VisibleFromState(hWnd, state);
    // Hidden by this process a moment ago (a viewer that ends as it starts): the window is
    // unmapped already, but the window manager has not yet said so in WM_STATE.
    if (bVisible && state == NormalState && m_withdrawn.count(hWnd) != 0) {
      XWindowAttributes attrs;
      if (XGetWindowAttributes(dpy, hWnd, &attrs) && attrs.map_state == IsUnmapped)
        bVisible = FALSE;
    }
    return trap.Failed() ? FALSE : bVisible;
  }

  BOOL GetWindowRect(HWND hWnd, RECT* lpRect) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || hWnd == 0 || lpRect == nullptr) return FALSE;
    XErrorTrap trap(dpy);
    RECT frame;
    if (!FrameRect(hWnd, &frame) || trap.Failed()) return FALSE;
    *lpRect = Logical(frame, WindowScale());
    return TRUE;
  }

  HWND GetForegroundWindow() override {
    Display* dpy = Dpy();
    if (dpy == nullptr) return 0;
    XErrorTrap trap(dpy);
    const std::vector<long> active =
        Cardinals(DefaultRootWindow(dpy), Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (trap.Failed() || active.empty()) return 0;
    return static_cast<HWND>(active[0] & 0xFFFFFFFF);
  }

  BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM, LPARAM) override {
    if (Msg != WM_CLOSE) return FALSE;
    return RequestClose(hWnd);
  }

  LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override {
    if (Msg == WM_CLOSE) {
      RequestClose(hWnd);
      return 0;
    }
    LRESULT result = 0;
    if (!SendRegisteredMessage(Dpy(), hWnd, Msg, wParam, lParam, &result)) return 0;
    return result;
  }

  UINT RegisterWindowMessage(const char* lpString) override {
    return RegisterMessageName(Dpy(), lpString);
  }

  BOOL GetDesktopClientRect(RECT* lpRect) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || lpRect == nullptr) return FALSE;
    RECT screen;
    if (!PrimaryMonitor(&screen)) return FALSE;
    *lpRect = Logical(screen, WindowScale());
    return TRUE;
  }

  BOOL GetWorkArea(RECT* lpRect) override {
    Display* dpy = Dpy();
    if (dpy == nullptr || lpRect == nullptr) return FALSE;
    RECT screen;
    if (!PrimaryMonitor(&screen)) return FALSE;
    XErrorTrap trap(dpy);
    const Window root = DefaultRootWindow(dpy);
    const std::vector<long> current = Cardinals(root, Intern("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    const std::vector<long> areas = Cardinals(root, Intern("_NET_WORKAREA"), XA_CARDINAL);
    const size_t index = current.empty() ? 0 : static_cast<size_t>(current[0]);
    RECT area = screen;  // no window manager: the whole monitor
    if (!trap.Failed() && areas.size() >= 4 * (index + 1)) {
      // _NET_WORKAREA spans all monitors; the primary's part of it is its work area.
      const long* a = &areas[4 * index];
      area = RECT{std::max<LONG>(screen.left, static_cast<LONG>(a[0])),
                  std::max<LONG>(screen.top, static_cast<LONG>(a[1])),
                  std::min<LONG>(screen.right, static_cast<LONG>(a[0] + a[2])),
                  std::min<LONG>(screen.bottom, static_cast<LONG>(a[1] + a[3]))};
      if (area.right <= area.left || area.bottom <= area.top) area = screen;
    }
    *lpRect = Logical(area, WindowScale());
    return TRUE;
  }

  int GetSystemMetrics(int nIndex) override {
    switch (nIndex) {
      case SM_CXICON:
      case SM_CYICON:
        return 32;
      case SM_CXSCREEN:
      case SM_CYSCREEN: {
        RECT screen;
        if (!GetDesktopClientRect(&screen)) return 0;
        return nIndex == SM_CXSCREEN ? screen.right - screen.left : screen.bottom - screen.top;
      }
      default:
        return 0;
    }
  }

  // Closes the connection; later calls find no display.
  void CloseDisplay() { m_display.reset(); }

 private:
  Display* Dpy() {
    if (!m_bOpened) {
      m_bOpened = true;
      const char* name = std::getenv("DISPLAY");
      if (name != nullptr && *name != '\0') m_display.reset(XOpenDisplay(name));
      if (!m_display) g_debug("X: cannot open the display \"%s\"", name != nullptr ? name : "");
    }
    return m_display.get();
  }

  Atom Intern(const char* name) { return XInternAtom(Dpy(), name, False); }

  // The outer rectangle in device pixels: the window's place on the root, its border and the
  // frame extents the window manager set. Errors are the caller's trap's.
  bool FrameRect(Window w, RECT* pRect) {
    Display* dpy = Dpy();
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs)) return false;
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(dpy, w, attrs.root, 0, 0, &x, &y, &child)) return false;
    long left = 0, right = 0, top = 0, bottom = 0;
    const std::vector<long> extents = Cardinals(w, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (extents.size() >= 4) {
      left = extents[0];
      right = extents[1];
      top = extents[2];
      bottom = extents[3];
    }
    const int bw = attrs.border_width;
    *pRect = RECT{static_cast<LONG>(x - bw - left), static_cast<LONG>(y - bw - top),
                  static_cast<LONG>(x + attrs.width + bw + right),
                  static_cast<LONG>(y + attrs.height + bw + bottom)};
    return true;
  }

  // Before a window is withdrawn: its frame's corner, on the window (kHiddenPlace).
  void RecordPlace(Window w) {
    RECT frame;
    if (!FrameRect(w, &frame)) return;
    long place[2] = {frame.left, frame.top};
    XChangeProperty(Dpy(), w, Intern(kHiddenPlace), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(place), 2);
  }

  // Before a withdrawn window is mapped again: a window manager places a window it maps as a
  // new one, elsewhere, unless the window asks for its position. The recorded frame corner
  // becomes the window's position with north-west gravity (the frame's corner goes there) and
  // the hint that a user placed it; the record is used up.
  void GiveBackPlace(Window w) {
    Display* dpy = Dpy();
    const Atom place = Intern(kHiddenPlace);
    const std::vector<long> corner = Cardinals(w, place, XA_CARDINAL);
    if (corner.size() != 2) return;
    XDeleteProperty(dpy, w, place);
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(dpy, w, &hints, &supplied)) hints = XSizeHints{};
    const int x = static_cast<int>(corner[0]);
    const int y = static_cast<int>(corner[1]);
    hints.flags |= USPosition | PWinGravity;
    hints.x = x;
    hints.y = y;
    hints.win_gravity = NorthWestGravity;
    XSetWMNormalHints(dpy, w, &hints);
    XMoveWindow(dpy, w, x, y);
  }

  // The primary monitor in device pixels (RandR 1.5 monitors, as GDK reports them), else the
  // first monitor, else the root window.
  bool PrimaryMonitor(RECT* pRect) {
    Display* dpy = Dpy();
    XErrorTrap trap(dpy);
    const Window root = DefaultRootWindow(dpy);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
      int count = 0;
      XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
      if (monitors != nullptr) {
        const XRRMonitorInfo* chosen = count > 0 ? &monitors[0] : nullptr;
        for (int i = 0; i < count; ++i) {
          if (monitors[i].primary) chosen = &monitors[i];
        }
        const bool found = chosen != nullptr && chosen->width > 0 && chosen->height > 0;
        if (found) {
          *pRect =
              RECT{chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height};
        }
        XRRFreeMonitors(monitors);
        if (found && !trap.Failed()) return true;
      }
    }
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, root, &attrs) || trap.Failed()) return false;
    *pRect = RECT{0, 0, attrs.width, attrs.height};
    return true;
  }

  // The 32-bit items of a window property of that type; empty when it is missing.
  std::vector<long> Cardinals(Window w, Atom property, Atom type) {
    return ReadProperty32(Dpy(), w, property, type);
  }

  // WM_STATE's state (0 withdrawn, 1 normal, 3 iconic), or -1 when the property is missing.
  long WmState(Window w) {
    const Atom wmState = Intern("WM_STATE");
    const std::vector<long> state = Cardinals(w, wmState, wmState);
    return state.empty() ? -1 : state[0];
  }

  // Normal and iconic windows count as visible; without WM_STATE (no window manager) a mapped
  // window does.
  BOOL VisibleFromState(Window w, long state) {
    if (state >= 0) return (state == NormalState || state == IconicState) ? TRUE : FALSE;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(Dpy(), w, &attrs)) return FALSE;
    return attrs.map_state != IsUnmapped ? TRUE : FALSE;
  }

  // Waits until the window manager has shown the window (WM_STATE normal), a few seconds at
  // most; at once without a window manager, which sets no WM_STATE. Errors are the caller's
  // trap's.
  void AwaitNormalState(Window w) {
    Display* dpy = Dpy();
    const Window root = DefaultRootWindow(dpy);
    if (Cardinals(root, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty()) return;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs)) return;
    XSelectInput(dpy, w, attrs.your_event_mask | PropertyChangeMask | StructureNotifyMask);
    const auto deadline = std::chrono::steady_clock::now() + kShowBound;
    while (WmState(w) != NormalState) {
      // An event of the window read in with the state's reply: the state is read again.
      XEvent ev;
      if (XCheckWindowEvent(dpy, w, PropertyChangeMask | StructureNotifyMask, &ev)) {
        if (ev.type == DestroyNotify) return;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
      const int ready = left.count() > 0 ? poll(&connection, 1, static_cast<int>(left.count())) : 0;
      if (ready == 0) {
        g_debug("X: window 0x%lx not shown by the window manager in time", w);
        break;
      }
      XEventsQueued(dpy, QueuedAfterReading);
    }
    XSelectInput(dpy, w, attrs.your_event_mask);
  }

  void SetInitialState(Window w, int initialState) {
    XWMHints* old = XGetWMHints(Dpy(), w);
    XWMHints hints = old != nullptr ? *old : XWMHints{};
    if (old != nullptr) XFree(old);
    hints.flags |= StateHint;
    hints.initial_state = initialState;
    XSetWMHints(Dpy(), w, &hints);
  }

  // The launcher's (from its startup id) until the user works with the viewer's window, else the
  // X server's time now (a property change on a window of our own tells it). Once the user has
  // worked with the window, a raise follows from what they did there (Escape gives the caller
  // back), but the window has gone by then and the window manager has given the focus to
  // another window at a later time than that key: the raise carries the time it is asked at.
  Time UserActionTime() {
    if (!UserActedOnTheWindow()) {
      if (const unsigned long time = LatestUserActionTime(); time != 0) return time;
    }
    Display* dpy = Dpy();
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, InputOnly,
                                   CopyFromParent, CWEventMask, &attrs);
    const Atom stamp = Intern("_TARNVIEW_TIMESTAMP");
    XChangeProperty(dpy, w, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev{};
    XWindowEvent(dpy, w, PropertyChangeMask, &ev);
    XDestroyWindow(dpy, w);
    return ev.xproperty.time;
  }

  void SendToRoot(Window w, Atom type, long l0, long l1, long l2, long l3) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(Dpy(), DefaultRootWindow(Dpy()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }

  // Whether the window names WM_DELETE_WINDOW among its WM_PROTOCOLS.
  bool TakesDeleteWindow(Window w) {
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(Dpy(), w, &protocols, &count) && protocols != nullptr) {
      takes =
          std::find(protocols, protocols + count, Intern("WM_DELETE_WINDOW")) != protocols + count;
      XFree(protocols);
    }
    return takes;
  }

  // A client's own top-level window: managed (WM_STATE), or a child of the root (a withdrawn
  // one is given back to the root by the window manager). The window manager's own windows are
  // children of the root too, and ending their client would end the window manager: its check
  // window and the frames it puts around managed windows are none.
  bool IsTopLevel(Window w) {
    if (WmState(w) >= 0) return true;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Dpy(), w, &root, &parent, &children, &count)) return false;
    bool frame = false;
    for (unsigned int i = 0; i < count && !frame; ++i) frame = WmState(children[i]) >= 0;
    if (children != nullptr) XFree(children);
    const std::vector<long> check = Cardinals(root, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    const bool wmCheck = !check.empty() && static_cast<Window>(check[0]) == w;
    return parent == root && w != root && !frame && !wmCheck;
  }

  // WM_CLOSE: the WM_DELETE_WINDOW request of WM_PROTOCOLS, as a window manager's close box. A
  // top-level window that does not take the request is closed as a window manager closes it:
  // its client's connection is ended (XKillClient), or the window would stay, hidden, for good.
  BOOL RequestClose(HWND hWnd) {
    Display* dpy = Dpy();
    if (dpy == nullptr || hWnd == 0) return FALSE;
    XErrorTrap trap(dpy);
    if (!TakesDeleteWindow(hWnd) && !trap.Failed()) {
      if (!IsTopLevel(hWnd) || trap.Failed()) {
        g_debug("X: window 0x%lx takes no WM_DELETE_WINDOW and is no top-level window: left",
                static_cast<unsigned long>(hWnd));
        return FALSE;
      }
      g_debug("X: window 0x%lx takes no WM_DELETE_WINDOW: its client is closed (XKillClient)",
              static_cast<unsigned long>(hWnd));
      XKillClient(dpy, hWnd);
      XSync(dpy, False);
      return trap.Failed() ? FALSE : TRUE;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = hWnd;
    ev.xclient.message_type = Intern("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, hWnd, False, NoEventMask, &ev);
    return trap.Failed() ? FALSE : TRUE;
  }

  bool m_bOpened = false;
  std::unique_ptr<Display, DisplayCloser> m_display;
  std::set<Window> m_withdrawn;  // hidden by this process, not shown again by it since
};

}  // namespace

namespace {
X11DesktopImpl* g_pDesktop = nullptr;

// Closes the desktop's connection as the last thing of the exit. The object holds nothing to
// initialise, so nothing runs before main; being made before main, its end comes after every
// exit handler registered since (the script setting's restore, which a lost display must not
// keep from running) and after every static object made since.
struct CDesktopCloser {
  constexpr CDesktopCloser() = default;
  ~CDesktopCloser() {
    if (g_pDesktop != nullptr) g_pDesktop->CloseDisplay();
  }
};
constinit CDesktopCloser g_desktopCloser;
}  // namespace

// Made at the first call and never torn down: an exit handler may still ask it (and then meets
// no display once it is closed).
Desktop& X11Desktop() {
  static X11DesktopImpl* const pDesktop = g_pDesktop = new X11DesktopImpl;
  return *pDesktop;
}
