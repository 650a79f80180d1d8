// WebProcessRecovery: what the control does when the engine's web process has ended (it
// crashed, was killed, passed its memory bound, or was ended for hanging).
//
// The first end reloads the page. When the page that was loaded again fails too, before it has
// finished loading or within kRepeatWindow after, the control shows its own page that says the
// page stopped (with a way to try again) in place of loading it a third time. A page asked for
// anew (Navigate, Home, Back, Forward, the stopped page's own link) starts afresh. A page that
// fails again only after a quiet while is reloaded once more, as a screen left up for hours
// should be.
//
// Times are the monotonic clock's microseconds (g_get_monotonic_time); a failure is dated from
// when the process stopped working: its end, or for a hang, the moment it stopped answering.
#pragma once

#include <cstdint>

class WebProcessRecovery {
 public:
  static constexpr int64_t kRepeatWindow = 10'000'000;  // 10 s

  enum class Action { kReload, kShowStoppedPage };

  // The web process ended; its failure began at nFailedAt.
  Action OnProcessEnded(int64_t nFailedAt);
  // The page has finished loading at nNow.
  void OnLoadFinished(int64_t nNow);
  // A page was asked for by the user or the program.
  void OnPageAsked() { m_bReloaded = false; }

 private:
  bool m_bReloaded = false;    // the page shown was loaded again after an end
  int64_t m_nRepeatUntil = 0;  // until then, an end counts as a repeat; 0: still loading
};
