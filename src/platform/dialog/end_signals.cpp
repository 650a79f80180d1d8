/*
 * Turns termination signals into an orderly close. The handler counts the signal and writes to a
 * pipe; the watch on that pipe, back in the main loop where ordinary code may run, closes the main
 * window and the message boxes. The count outlives the pipe's bytes, so a start-up that has no
 * main window yet can still learn of the signal from EndRequested.
 */
#include "platform/dialog/end_signals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/dialog/handler_guard.h"
#include "platform/dialog/toolkit.h"
#include "platform/dialog/win_app.h"

namespace {
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The signal that no longer waits for the end to finish.
constexpr int kSignalsThatEndAtOnce = 3;

std::atomic<int> g_nSignals{0};
int g_pipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");

// Only async-signal-safe calls here.
void OnEndSignal(int nSignal) {
  const int saved = errno;
  // The count spans all three signals: after SIGTERM and SIGINT, another SIGTERM makes fetch_add
  // return 2, and 2 + 1 reaches the limit.
  if (g_nSignals.fetch_add(1) + 1 >= kSignalsThatEndAtOnce) {
    // The signal is blocked while its own handler runs, so the raise takes effect on return.
    signal(nSignal, SIG_DFL);
    raise(nSignal);
  } else {
    const char byte = 1;
    (void)!write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

// In the main loop: the signal becomes the main window's WM_CLOSE.
gboolean OnEndPipe(gint fd, GIOCondition, gpointer) {
  char buffer[16];
  // Emptied until the non-blocking read fails, or the watch would fire again at once; several
  // signals may fold into one close.
  while (read(fd, buffer, sizeof(buffer)) > 0) {
  }
  CallHandler("the end asked for by a signal", [] {
    CWinApp* pApp = AfxGetApp();
    CWnd* pMainWnd = pApp != nullptr ? pApp->m_pMainWnd : nullptr;
    if (pMainWnd != nullptr && pMainWnd->GetSafeHwnd() != 0) pMainWnd->SendMessage(WM_CLOSE);
    CurrentDialogToolkit().CloseMessageBoxes();
  });
  return G_SOURCE_CONTINUE;
}
}  // namespace

void InstallEndSignals() {
  static bool s_bInstalled = false;
  if (s_bInstalled) return;
  s_bInstalled = true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_warning(
        "no pipe for the end signals (%s): SIGTERM, SIGHUP and SIGINT end the viewer at once, "
        "without the steps of a close",
        g_strerror(errno));
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  g_unix_fd_add(g_pipe[0], G_IO_IN, OnEndPipe, nullptr);
  for (int nSignal : kEndSignals) {
    struct sigaction current {};
    if (sigaction(nSignal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(nSignal, &action, nullptr);
  }
}

BOOL EndRequested() {
  return g_nSignals.load() > 0 ? TRUE : FALSE;
}
