#include "config/macros.h"

#include <cstring>
#include <utility>

#include "platform/files/folders.h"

std::vector<std::string> g_astrMacroNames;
std::vector<std::string> g_astrMacroValues;
int g_bMacrosLoaded = 0;

namespace {

constexpr DWORD kBufferSize = 260;
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders";
constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";

// The text of a source's result: the bytes before the first zero, within what was stored.
std::string TextOf(const char* pBuffer, DWORD nStored) {
  if (nStored == 0 || nStored > kBufferSize) return std::string();
  return std::string(pBuffer, ::strnlen(pBuffer, nStored));
}

}  // namespace

DWORD ReadFolderValue(HKEY hRoot, const char* lpszSubKey, const char* lpszValueName, char* pBuffer,
                      DWORD nSize) {
  DWORD cbData = nSize;
  const LONG lResult =
      RegGetValueA(hRoot, lpszSubKey, lpszValueName, RRF_RT_ANY, nullptr, pBuffer, &cbData);
  return lResult == ERROR_SUCCESS ? cbData : 0;
}

void InitMacros() {
  char buffer[kBufferSize];
  // Each source starts from a cleared buffer and a failed source gives the empty text, never
  // the folder of the macro before it.
  const auto add = [&](const char* lpszName, DWORD nStored) {
    g_astrMacroNames.emplace_back(lpszName);
    g_astrMacroValues.push_back(TextOf(buffer, nStored));
  };
  const auto folder = [&](const char* lpszName, HKEY hRoot, const char* lpszSubKey,
                          const char* lpszValueName) {
    std::memset(buffer, 0, sizeof buffer);
    add(lpszName, ReadFolderValue(hRoot, lpszSubKey, lpszValueName, buffer, kBufferSize));
  };
  // The system calls report the length without the terminator, or the size needed when the
  // buffer is too small: only a length that fits counts.
  const auto fits = [](UINT nLength) { return nLength < kBufferSize ? nLength + 1 : 0; };

  std::memset(buffer, 0, sizeof buffer);
  add("$WinDir", fits(GetWindowsDirectoryA(buffer, kBufferSize)));
  std::memset(buffer, 0, sizeof buffer);
  add("$SysDir", fits(GetSystemDirectoryA(buffer, kBufferSize)));
  folder("$StartMenuDir", HKEY_CURRENT_USER, kShellFolders, "Start Menu");
  folder("$ProgramsDir", HKEY_CURRENT_USER, kShellFolders, "Programs");
  folder("$ProgramFilesDir", HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
  folder("$StartupDir", HKEY_CURRENT_USER, kShellFolders, "Startup");
  folder("$DesktopDir", HKEY_CURRENT_USER, kShellFolders, "Desktop");
  std::memset(buffer, 0, sizeof buffer);
  add("$CurrentPath", fits(GetCurrentDirectoryA(kBufferSize, buffer)));
}

void ReplaceAll(std::string& str, const char* lpszName, const std::string& strValue) {
  const size_t nName = std::strlen(lpszName);
  if (nName == 0) return;
  size_t nPos = str.find(lpszName, 0, nName);
  if (nPos == std::string::npos) return;
  // Searching on behind each match in the source is searching on behind the inserted value in
  // the result; building the result once keeps a text full of macros linear.
  std::string strResult;
  size_t nDone = 0;
  while (nPos != std::string::npos) {
    strResult.append(str, nDone, nPos - nDone);
    strResult += strValue;
    nDone = nPos + nName;
    nPos = str.find(lpszName, nDone, nName);
  }
  strResult.append(str, nDone, std::string::npos);
  str = std::move(strResult);
}

std::string ExpandMacros(const char* lpszText) {
  if (g_bMacrosLoaded == 0) {
    InitMacros();
    g_bMacrosLoaded = 1;
  }
  std::string str(lpszText != nullptr ? lpszText : "");
  for (size_t i = 0; i < g_astrMacroNames.size(); ++i) {
    ReplaceAll(str, g_astrMacroNames[i].c_str(), g_astrMacroValues[i]);
  }
  return str;
}

void ResetMacrosForTests() {
  g_astrMacroNames.clear();
  g_astrMacroValues.clear();
  g_bMacrosLoaded = 0;
}
