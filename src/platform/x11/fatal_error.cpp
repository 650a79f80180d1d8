/*
 * Routes GLib's structured log through a writer that passes ordinary messages on and ends the
 * process on an error-level one, after calling the stored hook.
 */
#include "platform/x11/fatal_error.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void (*g_pfnOnFatal)() = nullptr;
bool g_bEnding = false;

GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* pFields, gsize nFields,
                          gpointer pData) {
  // The level is a set of bits, so the error bit is tested by mask.
  if ((level & G_LOG_LEVEL_ERROR) == 0) {
    return g_log_writer_default(level, pFields, nFields, pData);
  }
  if (g_bEnding) _exit(1);
  g_bEnding = true;
  const char* pszMessage = "";
  for (gsize i = 0; i < nFields; ++i) {
    // A negative length marks a zero-terminated value, the only form that can be printed with %s.
    if (std::strcmp(pFields[i].key, "MESSAGE") == 0 && pFields[i].length < 0) {
      pszMessage = static_cast<const char*>(pFields[i].value);
    }
  }
  // The hook first: a failure that a lost display caused ends there, named as that.
  if (g_pfnOnFatal != nullptr) g_pfnOnFatal();
  std::fprintf(stderr, "tarnview: a library failed and cannot go on (%s): the viewer ends\n",
               pszMessage);
  std::fflush(stderr);
  std::exit(1);
}
}  // namespace

void EndCleanlyOnFatalErrors(void (*pfnOnFatal)()) {
  g_pfnOnFatal = pfnOnFatal;
  g_log_set_writer_func(WriteLog, nullptr, nullptr);
}
