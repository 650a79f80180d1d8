// The registry values the browser control reads when it is made or sent home.
#pragma once

#include <string>

#include "platform/types.h"

// The library file registered for the class id: the default value of
// HKLM\Software\Classes\CLSID\{id}\InprocServer32. Empty when there is none.
std::string ControlLibraryName(const std::string& clsid);

// Whether pages may run scripts: HKCU "Software\Microsoft\Windows\CurrentVersion\Internet
// Settings" value "Security_RunScripts", its first 4 bytes as a little-endian number, is exactly
// 1 (a shorter value fills the low bytes; a missing or longer one is off).
BOOL RunScriptsSetting();

// The home page: HKCU "Software\Microsoft\Internet Explorer\Main" value "Start Page", or
// "about:blank" when it is missing or empty.
std::string StartPageSetting();

// The most memory a web process of the engine may use, in MiB: HKCU "Software\Orrinvale\Tarnview"
// value "WebProcessMemoryLimit", read as Security_RunScripts is; kDefaultWebProcessMemoryLimit
// when missing or longer than 4 bytes, no bound when 0. The engine ends a process that passes it.
inline constexpr DWORD kDefaultWebProcessMemoryLimit = 1024;
DWORD WebProcessMemoryLimitSetting();
