// Reading the window properties the window-manager conventions keep as lists of 32-bit items
// (cardinals, atoms, window ids).
#pragma once

#include <X11/Xlib.h>

#include <vector>

// The items of the property when it has that type and 32-bit format; empty when it is missing,
// of another type, or the window is gone (callers trap X errors where a window may be foreign).
std::vector<long> ReadProperty32(Display* pDisplay, Window window, Atom property, Atom type);
