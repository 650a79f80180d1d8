// Every process of config_tests reads and writes its own registry file, never the machine's: the
// file lies in a scratch folder made before the first registry call and removed at exit.
#pragma once

#include <string>

#include "platform/registry/registry.h"

// Writes a text value (REG_SZ, with its terminating zero), creating the key as needed.
void SetRegText(HKEY hRoot, const std::string& strSubKey, const std::string& strName,
                const std::string& strValue);
// Writes a value of any type and bytes.
void SetRegBytes(HKEY hRoot, const std::string& strSubKey, const std::string& strName, DWORD dwType,
                 const std::string& bytes);

inline constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders";
inline constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
