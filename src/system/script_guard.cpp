#include "system/script_guard.h"

#include <glib.h>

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

// Writes back a restore that an earlier viewer owed; it stays owed when the write fails.
void PayOwedRestore() {
  if (!g_bRestoreOwed.load()) return;
  if (WriteSetting(g_bScriptsWereOn.load()) == ERROR_SUCCESS) g_bRestoreOwed.store(FALSE);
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
    // Nothing read: the state recorded for this run stays what the caller records.
    return g_bScriptsRecorded.load() ? g_bScriptsWereOn.load() : FALSE;
  }
  if (g_bRestoreOwed.load()) {
    // What the registry holds was left by viewers before; the user's setting is the record.
    WriteSetting(bOn);
    return g_bScriptsWereOn.load();
  }
  if (!g_bScriptsRecorded.load()) {
    // The first viewer of the run could not read it: the first read of the run records it.
    g_bScriptsWereOn.store(IsExactlyOne(before) ? TRUE : FALSE);
    g_bScriptsRecorded.store(TRUE);
  }
  WriteSetting(bOn);
  return IsExactlyOne(before) ? TRUE : FALSE;
}

}  // namespace

void RaiseInstanceCount() {
  CScriptSettingLock lock;
  ++g_nOwnViewers;
  if (InterlockedIncrement(&g_lInstanceCount) != 1 || !IsSharedDataAttached()) return;
  PayOwedRestore();
  if (g_bRestoreOwed.load()) return;  // the record of the viewers before still stands
  g_bScriptsRecorded.store(FALSE);
  BYTE found[4] = {};
  if (const LONG rc = ReadSetting(found); rc != ERROR_SUCCESS) {
    WarnUnusable(rc);
    return;
  }
  g_bScriptsWereOn.store(IsExactlyOne(found) ? TRUE : FALSE);
  g_bScriptsRecorded.store(TRUE);
}

BOOL SetRunScripts(BOOL bOn) {
  CScriptSettingLock lock;
  return SetRunScriptsLocked(bOn);
}

void RestoreScriptSetting() {
  CScriptSettingLock lock;
  if (!IsSharedDataAttached()) {
    InterlockedDecrement(&g_lInstanceCount);
    return;
  }
  const bool bOwn = g_nOwnViewers > 0;
  if (bOwn) --g_nOwnViewers;
  // A process whose own viewers have all ended and that is alone with the shared words is the
  // last, even when viewers that were killed left their count behind.
  if (InterlockedDecrement(&g_lInstanceCount) != 0) {
    if (!bOwn || g_nOwnViewers != 0 || !IsOnlyAttachedProcess()) return;
    g_lInstanceCount.store(0);
  }
  if (!g_bScriptsRecorded.load() && !g_bRestoreOwed.load()) return;  // nothing was changed
  g_bRestoreOwed.store(TRUE);
  PayOwedRestore();
  if (!g_bRestoreOwed.load()) return;
  g_warning(
      "registry %s: the script setting could not be given back (%s); the next viewer "
      "gives it back when it starts",
      tv::registry::RegistryFilePath().c_str(),
      g_bScriptsWereOn.load() ? "01 00 00 00" : "00 00 00 00");
}
