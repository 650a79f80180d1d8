/*
 * Carries numbered messages between X clients as a blocking call: the sender turns a number back
 * into an atom, posts a ClientMessage and polls its own connection until the matching reply or the
 * deadline. The receiver's side rebuilds the number and arguments from the event, runs the handler
 * and sends the result to the window named in the request. A serial, echoed by the receiver, ties
 * a reply to its call. Other events that arrive during the wait stay in Xlib's queue for the
 * normal event loop.
 */
#include "platform/x11/window_message.h"

#include <poll.h>

#include <chrono>
#include <cstdint>

#include "platform/debug_log.h"
#include "platform/x11/x_error_trap.h"

namespace {

// Raised before use, so the first call carries 1; only its low 32 bits travel and are compared.
unsigned long g_nSerial = 0;

Atom ReplyAtom(Display* dpy) {
  return XInternAtom(dpy, kMessageReplyAtomName, False);
}

// Picks replies out of the queue; the argument is the reply atom.
Bool IsReply(Display*, XEvent* event, XPointer arg) {
  // The atom comes in through the argument because an XCheckIfEvent predicate must not call Xlib.
  return event->type == ClientMessage &&
                 event->xclient.message_type == *reinterpret_cast<const Atom*>(arg)
             ? True
             : False;
}

long Low32(uint64_t value) {
  return static_cast<long>(value & 0xFFFFFFFFu);
}

// Waits for the reply with that serial on the reply window, until the deadline.
bool WaitForReply(Display* dpy, Window reply, Atom replyAtom, unsigned long serial,
                  LRESULT* pResult) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kMessageReplyTimeoutMs);
  for (;;) {
    XEvent ev;
    // The queue is emptied before each poll: an event Xlib has already read no longer makes the
    // socket readable. It also comes before the deadline test, so a reply that is already queued
    // still counts.
    while (XCheckTypedWindowEvent(dpy, reply, ClientMessage, &ev)) {
      const XClientMessageEvent& cm = ev.xclient;
      if (cm.message_type != replyAtom || cm.format != 32) continue;
      // Xlib sign-extends 32-bit items into a 64-bit long, hence the mask on both sides.
      if (static_cast<unsigned long>(cm.data.l[1] & 0xFFFFFFFF) != (serial & 0xFFFFFFFF)) {
        continue;  // a late reply to an earlier call
      }
      // The two halves are joined unsigned: l[2] = 1 and l[0] = 2 give 0x100000002.
      const uint64_t value = (static_cast<uint64_t>(cm.data.l[2] & 0xFFFFFFFF) << 32) |
                             static_cast<uint64_t>(cm.data.l[0] & 0xFFFFFFFF);
      *pResult = static_cast<LRESULT>(value);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    XFlush(dpy);
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) > 0) {
      if ((pfd.revents & (POLLERR | POLLHUP)) != 0) return false;
      // Moves what has arrived into the queue without blocking. If it was something else, the loop
      // polls again with only the time left.
      XEventsQueued(dpy, QueuedAfterReading);
    }
  }
}

}  // namespace

UINT RegisterMessageName(Display* dpy, const char* lpString) {
  if (dpy == nullptr || lpString == nullptr || *lpString == '\0') return 0;
  XErrorTrap trap(dpy);
  const Atom atom = XInternAtom(dpy, lpString, False);
  if (trap.Failed() || atom == None) return 0;
  // Atom 0x1A5, for example, becomes message 0xC1A5; sending subtracts the base again.
  return kRegisteredMessageBase + static_cast<UINT>(atom);
}

bool SendRegisteredMessage(Display* dpy, Window target, UINT msg, WPARAM wParam, LPARAM lParam,
                           LRESULT* pResult) {
  // Smaller numbers must stop here, as subtracting the base from them would wrap around.
  if (dpy == nullptr || target == None || msg < kRegisteredMessageBase) return false;
  Atom replyAtom = ReplyAtom(dpy);
  // Replies that came after their sender gave up would pile up in the queue: drop them.
  XEvent stale;
  while (XCheckIfEvent(dpy, &stale, &IsReply, reinterpret_cast<XPointer>(&replyAtom))) {
  }
  XErrorTrap trap(dpy);
  const Window root = DefaultRootWindow(dpy);
  const Window reply = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
  if (trap.Failed()) return false;

  const unsigned long serial = ++g_nSerial;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = target;
  ev.xclient.message_type = static_cast<Atom>(msg - kRegisteredMessageBase);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = Low32(static_cast<uint64_t>(wParam));
  ev.xclient.data.l[1] = Low32(static_cast<uint64_t>(lParam));
  ev.xclient.data.l[2] = static_cast<long>(reply);
  ev.xclient.data.l[3] = Low32(serial);
  ev.xclient.data.l[4] = static_cast<long>(replyAtom);
  // No event mask: the event goes to the client that made the target window.
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  // An error already reported for the send spares the full wait.
  bool ok = !trap.Failed();
  if (ok) {
    ok = WaitForReply(dpy, reply, replyAtom, serial, pResult);
    if (!ok) g_debug("X: no reply to message %u from window 0x%lx", msg, target);
  }
  // Reached after success, error and timeout alike, so no call leaves its reply window behind.
  XDestroyWindow(dpy, reply);
  return ok;
}

bool AnswerRegisteredMessage(Display* dpy, const XEvent& event,
                             const RegisteredMessageHandler& handler) {
  if (dpy == nullptr || event.type != ClientMessage) return false;
  const XClientMessageEvent& cm = event.xclient;
  if (cm.format != 32 || cm.message_type == None) return false;
  const Atom replyAtom = ReplyAtom(dpy);
  if (cm.message_type == replyAtom) return false;
  if (static_cast<Atom>(cm.data.l[4] & 0xFFFFFFFF) != replyAtom) return false;

  const UINT msg = kRegisteredMessageBase + static_cast<UINT>(cm.message_type);
  const auto wParam = static_cast<WPARAM>(static_cast<uint32_t>(cm.data.l[0] & 0xFFFFFFFF));
  // Going through int32_t restores the sign: 0xFFFFFFFF arrives as -1, whereas wParam keeps it as
  // 4294967295.
  const auto lParam = static_cast<LPARAM>(static_cast<int32_t>(cm.data.l[1] & 0xFFFFFFFF));
  LRESULT result = 0;
  // An empty handler is tested first, since calling it would throw. A declined message gets no
  // reply, so its sender waits out the timeout.
  if (!handler || !handler(msg, wParam, lParam, &result)) return false;

  const auto replyWindow = static_cast<Window>(cm.data.l[2] & 0xFFFFFFFF);
  if (replyWindow != None) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = replyWindow;
    ev.xclient.message_type = replyAtom;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = Low32(static_cast<uint64_t>(result));
    // Returned as received, for WaitForReply to compare.
    ev.xclient.data.l[1] = cm.data.l[3] & 0xFFFFFFFF;
    ev.xclient.data.l[2] = Low32(static_cast<uint64_t>(result) >> 32);
    ev.xclient.data.l[3] = static_cast<long>(cm.message_type);
    XErrorTrap trap(dpy);  // the sender may have given up and gone
    XSendEvent(dpy, replyWindow, False, NoEventMask, &ev);
    XFlush(dpy);
  }
  return true;
}
