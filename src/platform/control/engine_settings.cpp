#include "platform/control/engine_settings.h"

#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_defaults.h"

namespace {

// The value's bytes, or nothing when the key or the value is missing. *pResult, when given,
// receives the result of asking for the value's size: ERROR_FILE_NOT_FOUND for a missing key or
// value, another error for a registry that cannot be read.
bool ReadValue(HKEY hRoot, const std::string& subKey, const char* name, std::vector<BYTE>* pData,
               LONG* pResult = nullptr) {
  DWORD cb = 0;
  LONG rc = RegGetValueA(hRoot, subKey.c_str(), name, RRF_RT_ANY, nullptr, nullptr, &cb);
  if (pResult != nullptr) *pResult = rc;
  if (rc == ERROR_SUCCESS) {
    pData->assign(cb, 0);
    rc = RegGetValueA(hRoot, subKey.c_str(), name, RRF_RT_ANY, nullptr, pData->data(), &cb);
    pData->resize(cb);
  }
  return rc == ERROR_SUCCESS;
}

// A REG_SZ value's text: up to its first zero byte.
std::string AsText(const std::vector<BYTE>& data) {
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

// A REG_DWORD as the program reads one: its first bytes as a little-endian number, a shorter
// value filling the low bytes. Nothing when missing or longer than 4 bytes.
bool ReadNumber(HKEY hRoot, const std::string& subKey, const char* name, DWORD* pValue) {
  std::vector<BYTE> data;
  if (!ReadValue(hRoot, subKey, name, &data) || data.size() > 4) return false;
  DWORD value = 0;
  for (size_t i = 0; i < data.size(); ++i) value |= DWORD{data[i]} << (8 * i);
  *pValue = value;
  return true;
}

}  // namespace

std::string ControlLibraryName(const std::string& clsid) {
  std::vector<BYTE> data;
  LONG result = ERROR_SUCCESS;
  if (!ReadValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", "",
                 &data, &result)) {
    // A registry that cannot be read at all (damaged, not a registry, no file where none may be
    // made) must not cost the page: the class then names the library a new registry would.
    // A class that the registry simply lacks stays without a library.
    return result == ERROR_FILE_NOT_FOUND || result == ERROR_SUCCESS ? std::string()
                                                                     : SeededControlLibrary(clsid);
  }
  return AsText(data);
}

BOOL RunScriptsSetting() {
  DWORD value = 0;
  return ReadNumber(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                    "Security_RunScripts", &value) &&
                 value == 1
             ? TRUE
             : FALSE;
}

DWORD WebProcessMemoryLimitSetting() {
  DWORD value = kDefaultWebProcessMemoryLimit;
  ReadNumber(HKEY_CURRENT_USER, "Software\\Orrinvale\\Tarnview", "WebProcessMemoryLimit", &value);
  return value;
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
