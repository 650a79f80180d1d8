#include "platform/x11/desktop.h"

namespace {
Desktop* g_pInstalled = nullptr;
}

// Defined by the X11 desktop (x11_desktop.cpp).
Desktop& X11Desktop();

Desktop& CurrentDesktop() {
  return g_pInstalled != nullptr ? *g_pInstalled : X11Desktop();
}

void SetDesktop(Desktop* pDesktop) {
  g_pInstalled = pDesktop;
}
