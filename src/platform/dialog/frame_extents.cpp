#include "platform/dialog/frame_extents.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/x11/x_property.h"

namespace {
// The window managers that answer do so within 2 ms, mutter's first window in 17 ms; on two
// processors kept busy mutter took 150 ms, at times half a second and more. fluxbox offers the
// request and never answers. One that has not answered in this time is taken to give no frame:
// the window is then corrected once the frame is known after the map.
constexpr auto kAnswerBound = std::chrono::milliseconds(500);

bool WindowManagerOffers(Display* pDisplay, Atom request) {
  const std::vector<long> supported =
      ReadProperty32(pDisplay, DefaultRootWindow(pDisplay),
                     XInternAtom(pDisplay, "_NET_SUPPORTED", False), XA_ATOM);
  return std::find(supported.begin(), supported.end(), static_cast<long>(request)) !=
         supported.end();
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
  XSync(pDisplay, False);

  auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
  while (!ReadFrameExtents(pDisplay, window, &result)) {
    if (std::chrono::steady_clock::now() >= deadline) return FrameExtents{};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XSync(pDisplay, False);
  }
  return result;
}
