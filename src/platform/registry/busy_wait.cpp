#include "platform/registry/busy_wait.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tv::registry {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::milliseconds(2000);
constexpr auto kRest = std::chrono::seconds(10);
// While resting, a call still rides out a moment's contention (another viewer's short write).
constexpr auto kRestWait = std::chrono::milliseconds(20);
constexpr auto kPoll = std::chrono::milliseconds(5);

std::mutex g_lock;
std::string g_strPath;  // the file, for the warning
bool g_bTold = false;
bool g_bGaveUp = false;
Clock::time_point g_gaveUpAt;
thread_local Clock::time_point t_waitStart;
thread_local bool t_bResting = false;

bool Resting(Clock::time_point now) {
  std::lock_guard guard(g_lock);
  return g_bGaveUp && now - g_gaveUpAt < kRest;
}

void GiveUp(Clock::time_point now) {
  std::lock_guard guard(g_lock);
  g_bGaveUp = true;
  g_gaveUpAt = now;
  if (g_bTold) return;
  g_bTold = true;
  g_warning(
      "registry %s is locked by another program: what cannot be read within 2 s counts as "
      "absent and changes that cannot be written are not made",
      g_strPath.c_str());
}

// SQLite's busy handler: nonzero to try again, 0 to fail the call with SQLITE_BUSY.
int OnBusy(void* /*context*/, int nTries) {
  const Clock::time_point now = Clock::now();
  if (nTries == 0) {
    t_waitStart = now;
    t_bResting = Resting(now);
  }
  if (t_bResting) {
    if (now - t_waitStart >= kRestWait) return 0;
  } else if (now - t_waitStart >= kWait) {
    GiveUp(now);
    return 0;
  }
  std::this_thread::sleep_for(kPoll);
  return 1;
}

}  // namespace

void InstallBusyWait(sqlite3* db, const std::string& path) {
  {
    std::lock_guard guard(g_lock);
    g_strPath = path;
  }
  sqlite3_busy_handler(db, &OnBusy, nullptr);
}

}  // namespace tv::registry
