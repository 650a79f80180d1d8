/*
 * Turns the exception in flight into one warning and adds it to a process-wide count, which is
 * atomic so that any thread may report or read it.
 */
#include "platform/dialog/handler_guard.h"

#include <glib.h>

#include <atomic>
#include <exception>

#include "platform/dialog/wnd.h"

namespace {
std::atomic<unsigned long> g_nHandlerErrors{0};
}  // namespace

void ReportHandlerError(const char* pszWhere) noexcept {
  g_nHandlerErrors.fetch_add(1);
  const char* where = pszWhere != nullptr ? pszWhere : "a handler";
  try {
    // Rethrowing recovers the exception's type; with none being handled this would terminate the
    // process.
    throw;
  } catch (const CException& e) {
    g_warning("%s failed: %s (what it was to do is not done; the viewer runs on)", where,
              e.What().c_str());
  } catch (const std::exception& e) {
    g_warning("%s failed: %s (what it was to do is not done; the viewer runs on)", where, e.what());
  } catch (...) {
    g_warning("%s failed with an unknown error (what it was to do is not done; the viewer runs on)",
              where);
  }
}

unsigned long HandlerErrorCount() noexcept {
  return g_nHandlerErrors.load();
}
