#include "system/script_guard.h"

#include "platform/ipc/mutex.h"
#include "platform/registry/registry.h"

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

// The setting as 4 bytes, zero when it is missing or longer than 4 bytes; *phKey is the open key.
bool ReadSetting(HKEY* phKey, BYTE (&value)[4]) {
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, phKey, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  DWORD cb = sizeof(value);
  if (RegQueryValueExA(*phKey, kRunScriptsValue, nullptr, nullptr, value, &cb) != ERROR_SUCCESS) {
    value[0] = value[1] = value[2] = value[3] = 0;
  }
  return true;
}

bool IsExactlyOne(const BYTE (&value)[4]) {
  return value[0] == 1 && value[1] == 0 && value[2] == 0 && value[3] == 0;
}

BOOL SetRunScriptsLocked(BOOL bOn) {
  HKEY hKey = nullptr;
  BYTE before[4] = {};
  if (!ReadSetting(&hKey, before)) return FALSE;
  const BYTE value[4] = {static_cast<BYTE>(bOn ? 1 : 0), 0, 0, 0};
  RegSetValueExA(hKey, kRunScriptsValue, 0, REG_BINARY, value, sizeof(value));
  RegCloseKey(hKey);
  return IsExactlyOne(before) ? TRUE : FALSE;
}

}  // namespace

void RaiseInstanceCount() {
  CScriptSettingLock lock;
  if (InterlockedIncrement(&g_lInstanceCount) != 1) return;
  HKEY hKey = nullptr;
  BYTE found[4] = {};
  if (!ReadSetting(&hKey, found)) return;
  RegCloseKey(hKey);
  g_bScriptsWereOn.store(IsExactlyOne(found) ? TRUE : FALSE);
}

BOOL SetRunScripts(BOOL bOn) {
  CScriptSettingLock lock;
  return SetRunScriptsLocked(bOn);
}

void RestoreScriptSetting() {
  CScriptSettingLock lock;
  if (InterlockedDecrement(&g_lInstanceCount) == 0) SetRunScriptsLocked(g_bScriptsWereOn.load());
}
