#include "platform/dialog/frame_extents.h"

#include <X11/Xatom.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x_property.h"

namespace {
// The window managers that answer do so within 2 ms, mutter's first window in 17 ms. A busy one
// answers later: mutter, busy with the window that closed just before, took 150 to 450 ms, and
// on two processors kept busy up to 1.8 s. A window manager reads its requests in
// order, and it maps the window only after it has read the question asked before the map: the
// wait for a slow answer puts the window on the screen no later than it would have come, and
// only a window manager that never answers makes it cost time.
//
// One that owns its manager selection (WM_S<screen>) is waited for as long as it stays busy, up
// to kBusyBound. An owner that replies to a request for the selection sent after the question
// (metacity) tells that it has read it: a reply without an answer means no frame before the
// map. Others own it and never reply (openbox, xfwm4, icewm); they answer the question
// at once, and the answer alone ends the wait. Without an owner of the selection (fluxbox,
// which offers the request and never answers) nothing tells a slow window manager from a silent
// one, and the wait ends after kSilentBound. Either way a frame not known in time is corrected
// after the map.
constexpr auto kBusyBound = std::chrono::seconds(5);
constexpr auto kSilentBound = std::chrono::milliseconds(500);

bool WindowManagerOffers(Display* pDisplay, Atom request) {
  const std::vector<long> supported =
      ReadProperty32(pDisplay, DefaultRootWindow(pDisplay),
                     XInternAtom(pDisplay, "_NET_SUPPORTED", False), XA_ATOM);
  return std::find(supported.begin(), supported.end(), static_cast<long>(request)) !=
         supported.end();
}

// Asks the owner of the manager selection for its time stamp, the reply to come to window;
// FALSE when the selection has no owner.
bool AskManagerSelection(Display* pDisplay, Window window, Atom reply) {
  const std::string name = "WM_S" + std::to_string(DefaultScreen(pDisplay));
  Atom selection = XInternAtom(pDisplay, name.c_str(), False);
  if (XGetSelectionOwner(pDisplay, selection) == None) return false;
  XConvertSelection(pDisplay, selection, XInternAtom(pDisplay, "TIMESTAMP", False), reply, window,
                    CurrentTime);
  return true;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}
}  // namespace

FrameExtents InLogicalPixels(const FrameExtents& device, int nScale) {
  if (nScale <= 1) return device;
  // The sums are rounded, not each side: the client's size is whole logical pixels, and the
  // outer size is then off by at most one device pixel.
  auto logical = [nScale](int v) { return (v + nScale / 2) / nScale; };
  FrameExtents out;
  out.left = logical(device.left);
  out.right = logical(device.left + device.right) - out.left;
  out.top = logical(device.top);
  out.bottom = logical(device.top + device.bottom) - out.top;
  return out;
}

bool ReadFrameExtents(Display* pDisplay, Window window, FrameExtents* pExtents) {
  const std::vector<long> values = ReadProperty32(
      pDisplay, window, XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False), XA_CARDINAL);
  if (values.size() != 4) return false;
  pExtents->left = static_cast<int>(values[0]);
  pExtents->right = static_cast<int>(values[1]);
  pExtents->top = static_cast<int>(values[2]);
  pExtents->bottom = static_cast<int>(values[3]);
  return true;
}

FrameExtents RequestFrameExtents(Display* pDisplay, Window window) {
  FrameExtents result;
  Atom request = XInternAtom(pDisplay, "_NET_REQUEST_FRAME_EXTENTS", False);
  if (!WindowManagerOffers(pDisplay, request)) return result;

  // A stale answer for an earlier style must not be taken for the new one.
  XDeleteProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  XSendEvent(pDisplay, DefaultRootWindow(pDisplay), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  Atom reply = XInternAtom(pDisplay, "_TARNVIEW_MANAGER_REPLY", False);
  const bool bOwned = AskManagerSelection(pDisplay, window, reply);
  XSync(pDisplay, False);

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + (bOwned ? kBusyBound : kSilentBound);
  bool bReplied = false;
  while (!ReadFrameExtents(pDisplay, window, &result)) {
    // The answer, when one comes, is on the window before the reply: a last look after it.
    if (bReplied || std::chrono::steady_clock::now() >= deadline) {
      g_debug("X: no frame extents before the map after %.1f ms (%s)", MillisecondsSince(start),
              bReplied ? "the window manager gives none" : "no answer");
      XDeleteProperty(pDisplay, window, reply);
      return FrameExtents{};
    }
    XEvent selection;
    bReplied = bOwned && XCheckTypedWindowEvent(pDisplay, window, SelectionNotify, &selection);
    if (!bReplied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XSync(pDisplay, False);
  }
  g_debug("X: frame extents %d,%d,%d,%d after %.1f ms", result.left, result.right, result.top,
          result.bottom, MillisecondsSince(start));
  return result;
}
