#include "platform/control/engine_settings.h"

#include <vector>

#include "platform/registry/registry.h"

namespace {

// The value's bytes, or nothing when the key or the value is missing.
bool ReadValue(HKEY hRoot, const std::string& subKey, const char* name, std::vector<BYTE>* pData) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(hRoot, subKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD cb = 0;
  LONG rc = RegQueryValueExA(hKey, name, nullptr, nullptr, nullptr, &cb);
  if (rc == ERROR_SUCCESS) {
    pData->assign(cb, 0);
    rc = RegQueryValueExA(hKey, name, nullptr, nullptr, pData->data(), &cb);
    pData->resize(cb);
  }
  RegCloseKey(hKey);
  return rc == ERROR_SUCCESS;
}

// A REG_SZ value's text: up to its first zero byte.
std::string AsText(const std::vector<BYTE>& data) {
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::string ControlLibraryName(const std::string& clsid) {
  std::vector<BYTE> data;
  if (!ReadValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", "",
                 &data)) {
    return {};
  }
  return AsText(data);
}

BOOL RunScriptsSetting() {
  std::vector<BYTE> data;
  if (!ReadValue(HKEY_CURRENT_USER,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                 "Security_RunScripts", &data) ||
      data.size() > 4) {
    return FALSE;
  }
  DWORD value = 0;
  for (size_t i = 0; i < data.size(); ++i) value |= DWORD{data[i]} << (8 * i);
  return value == 1 ? TRUE : FALSE;
}

std::string StartPageSetting() {
  std::vector<BYTE> data;
  std::string page;
  if (ReadValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page",
                &data)) {
    page = AsText(data);
  }
  return page.empty() ? "about:blank" : page;
}
