#include "platform/dialog/frame_extents.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

namespace {
// A window manager answers within a few milliseconds; one that does not answer in this time is
// treated as giving no frame, so a start never hangs on it.
constexpr auto kAnswerBound = std::chrono::milliseconds(1000);

bool WindowManagerOffers(Display* pDisplay, Atom request) {
  Atom supported = XInternAtom(pDisplay, "_NET_SUPPORTED", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* pData = nullptr;
  if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &pData) != Success ||
      pData == nullptr) {
    return false;
  }
  bool found = false;
  if (type == XA_ATOM && format == 32) {
    auto* pAtoms = reinterpret_cast<Atom*>(pData);
    for (unsigned long i = 0; i < count && !found; ++i) found = pAtoms[i] == request;
  }
  XFree(pData);
  return found;
}
}  // namespace

bool ReadFrameExtents(Display* pDisplay, Window window, FrameExtents* pExtents) {
  Atom extents = XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* pData = nullptr;
  if (XGetWindowProperty(pDisplay, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &pData) != Success ||
      pData == nullptr) {
    return false;
  }
  bool ok = type == XA_CARDINAL && format == 32 && count == 4;
  if (ok) {
    auto* pValues = reinterpret_cast<long*>(pData);
    pExtents->left = static_cast<int>(pValues[0]);
    pExtents->right = static_cast<int>(pValues[1]);
    pExtents->top = static_cast<int>(pValues[2]);
    pExtents->bottom = static_cast<int>(pValues[3]);
  }
  XFree(pData);
  return ok;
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
