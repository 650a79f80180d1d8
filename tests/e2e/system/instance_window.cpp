// instance_window: a stand-in viewer for the end-to-end tests, built on the program's own
// instance check, recall message and script setting guard, with a plain Xlib window.
//
//   instance_window PAGE OPTIONS...     (the viewer's argument form)
//
// It raises the shared counter and registers the exit handler, runs the instance check with its
// arguments rebuilt as one text, switches the script setting on as the browser pane does, maps
// its window and answers the recall message until it is sent WM_DELETE_WINDOW; then it releases
// the instance and exits 0 (1 when it handed over to a running viewer). Every step is reported
// on stdout, one line each: "state owner|second|handed-over HWND", "mapped HWND",
// "recall WPARAM LPARAM RESULT", "delete".
//
// With INSTANCE_WINDOW_ROLE=recall it is only a caller's window: it maps, reports
// "window HWND", and reports "delete" and exits 0 when asked to close. With
// INSTANCE_WINDOW_ROLE=bare-recall its window takes no WM_DELETE_WINDOW (as some old programs'
// windows): it runs until its X connection is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/window_message.h"
#include "raw_text.h"
#include "system/instance.h"
#include "system/script_guard.h"

namespace {

Display* g_dpy = nullptr;

void Report(const char* fmt, unsigned long a, long b = 0, long c = 0) {
  std::printf(fmt, a, b, c);
  std::printf("\n");
  std::fflush(stdout);
}

Window MakeWindow(const std::string& title, bool bTakesDelete = true) {
  const Window w = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 100, 100, 320, 200, 0, 0,
                                       WhitePixel(g_dpy, DefaultScreen(g_dpy)));
  XStoreName(g_dpy, w, title.c_str());
  XClassHint hint{const_cast<char*>("tarnview-instance"), const_cast<char*>("InstanceWindow")};
  XSetClassHint(g_dpy, w, &hint);
  Atom del = XInternAtom(g_dpy, "WM_DELETE_WINDOW", False);
  if (bTakesDelete) XSetWMProtocols(g_dpy, w, &del, 1);
  XSelectInput(g_dpy, w, StructureNotifyMask);
  return w;
}

bool IsDeleteRequest(const XEvent& ev) {
  return ev.type == ClientMessage &&
         ev.xclient.message_type == XInternAtom(g_dpy, "WM_PROTOCOLS", False) &&
         static_cast<Atom>(ev.xclient.data.l[0]) == XInternAtom(g_dpy, "WM_DELETE_WINDOW", False);
}

class TestViewer : public InstanceWindow {
 public:
  explicit TestViewer(Window w) : m_w(w) {}
  HWND GetSafeHwnd() const override { return static_cast<HWND>(m_w); }
  void EndDialog(int nResult) override { m_nResult = nResult; }
  int m_nResult = -1;
  CInstanceState m_state;

 private:
  Window m_w;
};

int RunRecallWindow(bool bTakesDelete) {
  const Window w = MakeWindow("recall window", bTakesDelete);
  XMapWindow(g_dpy, w);
  XFlush(g_dpy);
  Report("window %lu", w);
  for (;;) {
    XEvent ev;
    XNextEvent(g_dpy, &ev);
    if (IsDeleteRequest(ev)) {
      Report("delete %lu", w);
      return 0;
    }
  }
}

int RunViewer(const std::string& raw) {
  const Window w = MakeWindow(raw);
  TestViewer viewer(w);
  RaiseInstanceCount();  // the dialog's constructor; it registers the exit handler

  CheckSingleInstance(viewer.m_state, viewer, raw.c_str());
  if (viewer.m_nResult >= 0) {
    Report("state handed-over %lu", w);
    ReleaseInstance(viewer.m_state);
    return viewer.m_nResult;
  }
  const bool owner = viewer.m_state.m_pMutex == nullptr || viewer.m_state.m_pMutex->Lock(0);
  Report(owner ? "state owner %lu" : "state second %lu", w);

  SetRunScripts(TRUE);  // the browser pane, before it creates its control

  XMapWindow(g_dpy, w);
  XFlush(g_dpy);
  const RegisteredMessageHandler handler = [&](UINT msg, WPARAM wParam, LPARAM lParam,
                                               LRESULT* pResult) {
    if (msg != RecallMessage()) return false;
    *pResult = OnRecallManagement(viewer.m_state, wParam, lParam);
    Report("recall %lu %ld %ld", wParam, lParam, *pResult);
    return true;
  };
  for (;;) {
    XEvent ev;
    XNextEvent(g_dpy, &ev);
    if (ev.type == MapNotify && ev.xmap.window == w) Report("mapped %lu", w);
    if (AnswerRegisteredMessage(g_dpy, ev, handler)) continue;
    if (IsDeleteRequest(ev)) {
      Report("delete %lu", w);
      break;
    }
  }
  ReleaseInstance(viewer.m_state);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_dpy = XOpenDisplay(nullptr);
  if (g_dpy == nullptr) {
    std::fprintf(stderr, "instance_window: no display\n");
    return 3;
  }
  const char* role = std::getenv("INSTANCE_WINDOW_ROLE");
  if (role != nullptr && std::strcmp(role, "recall") == 0) return RunRecallWindow(true);
  if (role != nullptr && std::strcmp(role, "bare-recall") == 0) return RunRecallWindow(false);
  return RunViewer(RawTextOf(std::vector<std::string>(argv + 1, argv + argc)));
}
