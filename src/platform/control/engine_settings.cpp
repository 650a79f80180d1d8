#include "platform/control/engine_settings.h"

#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_defaults.h"

namespace {

// The value's bytes, or nothing when the key or the value is missing. *pOpenResult, when given,
// receives the result of opening the key.
bool ReadValue(HKEY hRoot, const std::string& subKey, const char* name, std::vector<BYTE>* pData,
               LONG* pOpenResult = nullptr) {
  HKEY hKey = nullptr;
  const LONG opened = RegOpenKeyExA(hRoot, subKey.c_str(), 0, KEY_READ, &hKey);
  if (pOpenResult != nullptr) *pOpenResult = opened;
  if (opened != ERROR_SUCCESS) return false;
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
  LONG opened = ERROR_SUCCESS;
  if (!ReadValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", "",
                 &data, &opened)) {
    // A registry that cannot be read at all (damaged, not a registry, no file where none may be
    // made) must not cost the page: the class then names the library a new registry would.
    // A class that the registry simply lacks stays without a library.
    return opened == ERROR_FILE_NOT_FOUND || opened == ERROR_SUCCESS ? std::string()
                                                                     : SeededControlLibrary(clsid);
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
