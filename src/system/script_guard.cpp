#include "system/script_guard.h"

#include "platform/registry/registry.h"

BOOL SetRunScripts(BOOL bOn) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  BYTE before[4] = {};
  DWORD cb = sizeof(before);
  if (RegQueryValueExA(hKey, kRunScriptsValue, nullptr, nullptr, before, &cb) != ERROR_SUCCESS) {
    before[0] = before[1] = before[2] = before[3] = 0;
  }
  const BYTE value[4] = {static_cast<BYTE>(bOn ? 1 : 0), 0, 0, 0};
  RegSetValueExA(hKey, kRunScriptsValue, 0, REG_BINARY, value, sizeof(value));
  RegCloseKey(hKey);
  return (before[0] == 1 && before[1] == 0 && before[2] == 0 && before[3] == 0) ? TRUE : FALSE;
}

void RestoreScriptSetting() {
  if (InterlockedDecrement(&g_lInstanceCount) == 0) SetRunScripts(g_bScriptsWereOn.load());
}
