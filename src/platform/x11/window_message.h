// Registered window messages between processes, carried as X ClientMessages.
//
// A registered message's number is 0xC000 plus the X atom of its name (XInternAtom), so every
// process on the display gets the same number for the same name, and no number can be mistaken
// for one of the plain WM_ messages below 0xC000. On the wire:
//
//   request  ClientMessage to the target window, message_type = the message's atom, format 32,
//            l[0] = wParam (all 32 bits of a window handle), l[1] = lParam (32 bits, signed),
//            l[2] = the sender's reply window (0: no reply wanted), l[3] = a serial,
//            l[4] = the atom "_TARNVIEW_MESSAGE_REPLY", which marks the request as one of these
//            (window-manager messages such as WM_PROTOCOLS never carry it).
//   reply    ClientMessage to the reply window, message_type = "_TARNVIEW_MESSAGE_REPLY",
//            format 32, l[0] = the result's low 32 bits, l[1] = the serial,
//            l[2] = the result's high 32 bits, l[3] = the message's atom.
//
// The sender makes a private unmapped reply window for each call and waits for the reply at most
// kMessageReplyTimeoutMs; past that the call fails as for a window that does not exist, so a hung
// or vanished receiver never hangs the sender. Plain Xlib: no toolkit needed on either side.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "platform/types.h"

inline constexpr UINT kRegisteredMessageBase = 0xC000;
// How long a sender waits for the reply, in milliseconds.
inline constexpr int kMessageReplyTimeoutMs = 2000;
// The message_type of every reply.
inline constexpr const char* kMessageReplyAtomName = "_TARNVIEW_MESSAGE_REPLY";

// The number of the message registered under that name on this display; 0 on failure.
UINT RegisterMessageName(Display* dpy, const char* lpString);

// Sends a registered message to a window of any process and waits for its reply. True when the
// reply came within the bound; *pResult then holds the receiver's result. False for a window
// that does not exist, a number that is no registered message, or no reply in time.
bool SendRegisteredMessage(Display* dpy, Window target, UINT msg, WPARAM wParam, LPARAM lParam,
                           LRESULT* pResult);

// The receiver's handler: given the message, returns false when it does not handle it, else
// true with the result stored in *pResult.
using RegisteredMessageHandler =
    std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)>;

// The receiver's side, for an event filter on the window that was sent the message (a GDK
// filter gets the XEvent): when the event is a registered message that the handler takes,
// calls it, sends the reply (errors of a vanished sender trapped) and returns true. Any other
// event (WM_PROTOCOLS, _NET_WM_PING, replies, ClientMessages without the mark) is left alone
// and gives false, so the toolkit still sees it.
bool AnswerRegisteredMessage(Display* dpy, const XEvent& event,
                             const RegisteredMessageHandler& handler);
