/*
 * Blocks those end signals that are not ignored, and later unblocks the whole list.
 */
#include "app/end_signal_hold.h"

namespace {
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
}  // namespace

sigset_t TakenEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int nSignal : kEndSignals) {
    struct sigaction current {};
    if (sigaction(nSignal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&set, nSignal);
    }
  }
  return set;
}

void HoldEndSignals() {
  const sigset_t set = TakenEndSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  // No look at the handlers is needed here: unblocking a signal that was never blocked changes
  // nothing.
  for (int nSignal : kEndSignals) sigaddset(&set, nSignal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
