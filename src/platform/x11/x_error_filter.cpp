// Xlib's interface for extensions holds the per-display hooks. It is included here only, and
// last, as it defines names (BOOL, and min and max as macros) that other headers define too.
#include "platform/x11/x_error_filter.h"

#include <array>

#include <X11/Xlibint.h>

namespace {
using WireErrorHook = Bool (*)(Display*, XErrorEvent*, xError*);

Display* g_pFiltered = nullptr;
XErrorFilter g_filter = nullptr;
// The hooks that were in place before ours, one per error code, each asked in turn.
std::array<WireErrorHook, 256> g_previous{};

Bool OnWireError(Display* dpy, XErrorEvent* pError, xError* pWire) {
  if (dpy == g_pFiltered && g_filter != nullptr && g_filter(dpy, *pError)) return False;
  WireErrorHook previous = g_previous[pError->error_code];
  return previous != nullptr ? previous(dpy, pError, pWire) : True;
}
}  // namespace

bool SetXErrorFilter(Display* dpy, XErrorFilter filter) {
  if (g_pFiltered != nullptr && dpy != g_pFiltered) return false;
  g_filter = filter;
  if (g_pFiltered == nullptr) {
    g_pFiltered = dpy;
    for (int code = 1; code < static_cast<int>(g_previous.size()); ++code) {
      g_previous[code] = XESetWireToError(dpy, code, OnWireError);
    }
  }
  return true;
}
