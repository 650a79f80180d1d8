#include "system/script_guard.h"

#include <glib.h>

#include <cstdlib>
#include <string>

#include "platform/ipc/mutex.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

namespace {

// Held while the counter and the setting change together. A lock that cannot be had within the
// time-out (no runtime folder, a hung holder) is done without.
class CScriptSettingLock {
 public:
  CScriptSettingLock() : m_mutex(FALSE, "TarnviewScriptSetting") { m_bLocked = m_mutex.Lock(2000); }
  ~CScriptSettingLock() {
    if (m_bLocked) m_mutex.Unlock();
  }
  CScriptSettingLock(const CScriptSettingLock&) = delete;
  CScriptSettingLock& operator=(const CScriptSettingLock&) = delete;

 private:
  CMutex m_mutex;
  BOOL m_bLocked = FALSE;
};

// The viewers this process has counted in and not yet out (one in the program).
LONG g_nOwnViewers = 0;

// Says once per process that the registry cannot be used at all. A busy registry is told by the
// registry itself.
void WarnUnusable(LONG rc) {
  static bool bTold = false;
  if (bTold || (rc != ERROR_BADDB && rc != ERROR_ACCESS_DENIED)) return;
  bTold = true;
  g_warning(
      "registry %s %s: the viewer goes on with defaults and leaves the script setting as "
      "it is",
      tv::registry::RegistryFilePath().c_str(),
      rc == ERROR_BADDB ? "is not a registry database or is damaged" : "may not be read");
}

// The setting as 4 bytes, zero when it is missing or longer than 4 bytes. Only reads, so a
// registry locked by a writer is still read.
LONG ReadSetting(BYTE (&value)[4]) {
  value[0] = value[1] = value[2] = value[3] = 0;
  HKEY hKey = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_READ, &hKey);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  DWORD cb = sizeof(value);
  rc = RegQueryValueExA(hKey, kRunScriptsValue, nullptr, nullptr, value, &cb);
  RegCloseKey(hKey);
  if (rc == ERROR_SUCCESS) return ERROR_SUCCESS;
  value[0] = value[1] = value[2] = value[3] = 0;
  const bool bUnusable =
      rc == ERROR_REGISTRY_IO_FAILED || rc == ERROR_BADDB || rc == ERROR_NOT_ENOUGH_MEMORY;
  return bUnusable ? rc : ERROR_SUCCESS;
}

LONG WriteSetting(BOOL bOn) {
  HKEY hKey = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  const BYTE value[4] = {static_cast<BYTE>(bOn ? 1 : 0), 0, 0, 0};
  rc = RegSetValueExA(hKey, kRunScriptsValue, 0, REG_BINARY, value, sizeof(value));
  RegCloseKey(hKey);
  return rc;
}

bool IsExactlyOne(const BYTE (&value)[4]) {
  return value[0] == 1 && value[1] == 0 && value[2] == 0 && value[3] == 0;
}

std::string SettingText(BOOL bOn) {
  return bOn ? "01 00 00 00" : "00 00 00 00";
}

// Writes back a restore that an earlier viewer owed; it stays owed when the write fails. Once
// paid, the record it wrote back is the user's value for the viewers that run now.
void PayOwedRestore() {
  const SHARED_D words = ReadSharedWords();
  if (!words.bRestoreOwed || WriteSetting(words.bScriptsWereOn) != ERROR_SUCCESS) return;
  ChangeSharedWords([](SHARED_D& w) {
    w.bRestoreOwed = FALSE;
    w.bScriptsRecorded = TRUE;
  });
}

// The one recorder of the user's value, called by the viewer that starts a run of viewers, under
// the lock, before any viewer of the run has switched scripts on. A value that cannot be read
// leaves the run without a record.
void RecordUserSetting() {
  BYTE found[4] = {};
  const LONG rc = ReadSetting(found);
  if (rc != ERROR_SUCCESS) WarnUnusable(rc);
  ChangeSharedWords([&](SHARED_D& w) {
    w.bScriptsRecorded = rc == ERROR_SUCCESS ? TRUE : FALSE;
    w.bScriptsWereOn = rc == ERROR_SUCCESS && IsExactlyOne(found) ? TRUE : FALSE;
  });
}

// The exit handler registered by the first raise: gives back every count this process raised
// and has not given back yet.
void CountOwnViewersOut() {
  while (g_nOwnViewers > 0) RestoreScriptSetting();
}

// The last viewer of a run gives the user's value back. A write that fails leaves it owed,
// unless the value read now still means what the user had.
void GiveBackLocked() {
  const SHARED_D words = ReadSharedWords();
  if (!words.bScriptsRecorded && !words.bRestoreOwed) return;  // nothing was changed
  const LONG rc = WriteSetting(words.bScriptsWereOn);
  BYTE now[4] = {};
  const bool bUnchanged = rc != ERROR_SUCCESS && ReadSetting(now) == ERROR_SUCCESS &&
                          (IsExactlyOne(now) ? TRUE : FALSE) == words.bScriptsWereOn;
  const bool bOwed = rc != ERROR_SUCCESS && !bUnchanged;
  ChangeSharedWords([bOwed](SHARED_D& w) {
    w.bRestoreOwed = bOwed ? TRUE : FALSE;
    if (!bOwed) w.bScriptsRecorded = FALSE;
  });
  if (rc == ERROR_SUCCESS) return;
  const std::string path = tv::registry::RegistryFilePath();
  if (bUnchanged) {
    const std::string why = rc == ERROR_ACCESS_DENIED
                                ? std::string("may only be read")
                                : "could not be written (error " + std::to_string(rc) + ")";
    g_warning("registry %s %s: the script setting was never changed and stays as the user has it",
              path.c_str(), why.c_str());
    return;
  }
  g_warning(
      "registry %s: the script setting could not be given back (%s); the next viewer "
      "gives it back when it starts",
      path.c_str(), SettingText(words.bScriptsWereOn).c_str());
}

BOOL SetRunScriptsLocked(BOOL bOn) {
  BYTE before[4] = {};
  if (!IsSharedDataAttached()) {
    // Other viewers may run unseen: the setting stays the user's own.
    return ReadSetting(before) == ERROR_SUCCESS && IsExactlyOne(before) ? TRUE : FALSE;
  }
  PayOwedRestore();
  if (const LONG rc = ReadSetting(before); rc != ERROR_SUCCESS) {
    WarnUnusable(rc);
    return FALSE;
  }
  const SHARED_D words = ReadSharedWords();
  // Without a record of the user's value there would be nothing to give back.
  if (words.bScriptsRecorded || words.bRestoreOwed) WriteSetting(bOn);
  return IsExactlyOne(before) ? TRUE : FALSE;
}

}  // namespace

void RaiseInstanceCount() {
  // The shared words are reached before the handler is registered, so their own end comes after
  // it; the handler is in place before the count is raised.
  IsSharedDataAttached();
  static const int s_registered = atexit(CountOwnViewersOut);
  (void)s_registered;
  CScriptSettingLock lock;
  ++g_nOwnViewers;
  if (InterlockedIncrement(&g_lInstanceCount) != 1 || !IsSharedDataAttached()) return;
  PayOwedRestore();
  if (g_bRestoreOwed.load()) return;  // the record of the viewers before still stands
  RecordUserSetting();
}

BOOL SetRunScripts(BOOL bOn) {
  CScriptSettingLock lock;
  return SetRunScriptsLocked(bOn);
}

void RestoreScriptSetting() {
  CScriptSettingLock lock;
  const bool bOwn = g_nOwnViewers > 0;
  if (bOwn) --g_nOwnViewers;
  if (!IsSharedDataAttached()) {
    InterlockedDecrement(&g_lInstanceCount);
    return;
  }
  // A process whose own viewers have all ended and that is alone with the shared words is the
  // last, even when viewers that were killed left their count behind.
  if (InterlockedDecrement(&g_lInstanceCount) != 0) {
    if (!bOwn || g_nOwnViewers != 0 || !IsOnlyAttachedProcess()) return;
    g_lInstanceCount.store(0);
  }
  GiveBackLocked();
}
