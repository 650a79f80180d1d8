// The script setting guard: while viewers run, the value "Security_RunScripts" of the key
// HKEY_CURRENT_USER "Software\Microsoft\Windows\CurrentVersion\Internet Settings" is held on
// (REG_BINARY 01 00 00 00); when the last viewer process ends it is written back as on or off,
// after whether it held exactly 1 before. The counter g_lInstanceCount and the saved state
// g_bScriptsWereOn are shared by every process of the program (platform/ipc/shared_data.h).
#pragma once

#include "platform/ipc/shared_data.h"
#include "platform/types.h"

inline constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr const char* kRunScriptsValue = "Security_RunScripts";

// Writes the setting as on (bOn non-zero) or off; returns whether the value read just before the
// write was exactly 1. FALSE, and nothing written, when the key can be neither opened nor made.
BOOL SetRunScripts(BOOL bOn);

// The exit handler: lowers the counter and, when that leaves it at 0, writes back the saved state.
void RestoreScriptSetting();
