// Folder macros: words beginning with "$" that stand for folders of this system.
//
//   $WinDir, $SysDir          the system folders (platform/files/folders.h)
//   $StartMenuDir, $ProgramsDir, $StartupDir, $DesktopDir
//                             the user's shell folders (registry, HKEY_CURRENT_USER
//                             "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell folders")
//   $ProgramFilesDir          the product family's program folder (registry, HKEY_LOCAL_MACHINE
//                             "Software\Microsoft\Windows\CurrentVersion", "ProgramFilesDir")
//   $CurrentPath              the current folder at the first expansion
//
// Names match exactly, case included, with no regard to word boundaries, and are always
// replaced (there is no escape). The table is filled once per process, on the first expansion.
// A macro whose source cannot be read stands for the empty text.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/types.h"

extern std::vector<std::string> g_astrMacroNames;
extern std::vector<std::string> g_astrMacroValues;
extern int g_bMacrosLoaded;

// The text with every macro replaced by its folder; fills the tables on its first call.
std::string ExpandMacros(const char* lpszText);

// Appends the eight names and their values to the tables, in table order.
void InitMacros();

// Replaces every occurrence of lpszName in str by strValue; inserted text is not searched again.
void ReplaceAll(std::string& str, const char* lpszName, const std::string& strValue);

// Reads the value lpszValueName of hRoot\lpszSubKey (any type) into pBuffer of nSize bytes.
// Returns the bytes stored (a text's terminating zero included), 0 when the key or value cannot
// be read.
DWORD ReadFolderValue(HKEY hRoot, const char* lpszSubKey, const char* lpszValueName, char* pBuffer,
                      DWORD nSize);

// For tests only: empties the tables, so that the next expansion fills them afresh.
void ResetMacrosForTests();
