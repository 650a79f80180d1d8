/*
 * Keeps the time of the latest user action, starting from the launcher's startup id until
 * NoteUserAction records a first one.
 */
#include "platform/x11/startup_id.h"

#include <cstdlib>

namespace {
unsigned long g_nUserActionTime = 0;
bool g_bUserActionNoted = false;
}  // namespace

const std::string& LauncherStartupId() {
  // Read once, on the first call; later changes to the variable are not seen.
  static const std::string strId = [] {
    const char* pszId = std::getenv("DESKTOP_STARTUP_ID");
    return std::string(pszId != nullptr ? pszId : "");
  }();
  return strId;
}

unsigned long StartupIdTime(std::string_view id) {
  const size_t at = id.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  std::string_view digits = id.substr(at + 5);
  // Ten digits hold any 32-bit time, and keep the sum below from overflowing.
  if (digits.empty() || digits.size() > 10) return 0;
  unsigned long long time = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    time = time * 10 + static_cast<unsigned>(c - '0');
  }
  // X times are 32 bits.
  return time <= 0xFFFFFFFFull ? static_cast<unsigned long>(time) : 0;
}

unsigned long LatestUserActionTime() {
  return g_bUserActionNoted ? g_nUserActionTime : StartupIdTime(LauncherStartupId());
}

bool UserActedOnTheWindow() {
  return g_bUserActionNoted;
}

void NoteUserAction(unsigned long time) {
  if (time == 0) return;
  // X times wrap after 49 days: later is within half the range ahead.
  const unsigned long known = LatestUserActionTime();
  // The 32-bit difference survives a wrap: from 0xFFFFFFF0 to 0x10 it is 0x20, so the new time
  // counts as later.
  if (known == 0 || static_cast<unsigned int>(time - known) < 0x80000000u) {
    g_nUserActionTime = time;
    g_bUserActionNoted = true;
  }
}
