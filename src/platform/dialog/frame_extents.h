// The window manager's frame around a top-level window, as _NET_FRAME_EXTENTS gives it.
#pragma once

#include <X11/Xlib.h>

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

// Device pixels to logical pixels at the window's scale, rounded to the nearest pixel so
// that left + right and top + bottom are the rounded sums.
FrameExtents InLogicalPixels(const FrameExtents& device, int nScale);

// The extents the window manager has set on the window; FALSE when it has set none.
bool ReadFrameExtents(Display* pDisplay, Window window, FrameExtents* pExtents);

// Asks the window manager, before the window is first mapped, what frame it would give it
// (_NET_REQUEST_FRAME_EXTENTS) and waits for the answer: while the window manager is busy, up to
// a few seconds, when it says it has read the question (its manager selection's reply) and gave
// no answer, no longer. One that says nothing is waited for half a second. Without a window
// manager that offers the request, or without an answer, the frame is empty.
FrameExtents RequestFrameExtents(Display* pDisplay, Window window);
