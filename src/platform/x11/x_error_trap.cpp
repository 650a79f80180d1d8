/*
 * Nested traps form a per-thread stack through m_outer, and OnError marks the innermost one whose
 * connection matches, so traps must end in reverse order of their making.
 */
#include "platform/x11/x_error_trap.h"

#include "platform/debug_log.h"

namespace {
// The innermost trap of this thread; one GUI thread uses X here.
thread_local XErrorTrap* t_pTrap = nullptr;
}  // namespace

XErrorTrap::XErrorTrap(Display* dpy) : m_dpy(dpy) {
  XSync(m_dpy, False);
  m_outer = t_pTrap;
  t_pTrap = this;
  m_previous = XSetErrorHandler(&XErrorTrap::OnError);
}

XErrorTrap::~XErrorTrap() {
  // Errors still on their way must reach OnError while this trap is linked.
  XSync(m_dpy, False);
  XSetErrorHandler(m_previous);
  t_pTrap = m_outer;
}

bool XErrorTrap::Failed() {
  XSync(m_dpy, False);
  return m_bFailed;
}

int XErrorTrap::OnError(Display* dpy, XErrorEvent* event) {
  for (XErrorTrap* trap = t_pTrap; trap != nullptr; trap = trap->m_outer) {
    if (trap->m_dpy == dpy) {
      g_debug("X: request %d.%d on 0x%lx failed with error %d", event->request_code,
              event->minor_code, event->resourceid, event->error_code);
      trap->m_bFailed = true;
      return 0;
    }
  }
  // An inner trap's m_previous may be OnError itself, which would recurse without end; the
  // outermost trap saved the handler from before.
  XErrorTrap* outermost = t_pTrap;
  while (outermost != nullptr && outermost->m_outer != nullptr) outermost = outermost->m_outer;
  if (outermost != nullptr && outermost->m_previous != nullptr) {
    return outermost->m_previous(dpy, event);
  }
  return 0;
}
