// Debug messages for failures the program goes on after: a registry call that failed, an X
// request that met an error, a program that would not start. Every library of the tree logs with
// g_debug in the one domain "tarnview" (G_LOG_DOMAIN, set for the whole build in CMakeLists.txt),
// each message starting with the facility's name ("registry: ...", "X: ...", "spawn: ...").
// G_MESSAGES_DEBUG=tarnview prints them on stderr (also "all", with GLib's and GTK's own);
// by default nothing is printed.
#pragma once

#include <glib.h>

#include "platform/types.h"

// GLib writes debug messages to stdout unless told otherwise; a program's stdout is its output
// (tarnview-reg's values, tarnview-recall's answer), so each program's main calls this first.
inline void SendDebugMessagesToStderr() {
  g_log_writer_default_set_use_stderr(TRUE);
}

// When the viewer's start began: main's first step, or the moment a spare viewer process was
// taken by a start (app/resident_spare.h), which sets it anew.
inline gint64& StartStepOrigin() {
  static gint64 nOrigin = g_get_monotonic_time();
  return nOrigin;
}

// One step of the viewer's start, with the time since it began ("start: window mapped at
// 131.2 ms"): where a start's time goes, as docs/performance.md reads it. main makes the first
// call.
inline void LogStartStep(const char* pszStep) {
  const gint64 nOrigin = StartStepOrigin();
  g_debug("start: %s at %.1f ms", pszStep,
          static_cast<double>(g_get_monotonic_time() - nOrigin) / 1000.0);
}
