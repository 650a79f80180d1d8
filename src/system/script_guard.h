// The script setting guard: while viewers run, the value "Security_RunScripts" of the key
// HKEY_CURRENT_USER "Software\Microsoft\Windows\CurrentVersion\Internet Settings" is held on
// (REG_BINARY 01 00 00 00); when the last viewer process ends it is written back as on or off,
// after whether it held exactly 1 before. The counter g_lInstanceCount and the saved state
// g_bScriptsWereOn are shared by every process of the program (platform/ipc/shared_data.h).
// Raising the counter, the setter and the exit handler each run under one lock that all viewer
// processes share, so the first viewer's record comes before any viewer's write, and the last
// viewer's restore after every other viewer's write.
//
// A restore that cannot be written (the registry locked past its bounded wait, a full disk, a
// file that may only be read) is owed: it stays in the shared words (g_bRestoreOwed, kept in the
// runtime folder after the last viewer) and the next viewer that starts, makes its control or
// ends writes it first. Viewers that died holding the setting on leave the same debt. Without
// shared words (no usable runtime folder) the viewer cannot know whether others run, and leaves
// the setting as it is.
#pragma once

#include "platform/ipc/shared_data.h"
#include "platform/types.h"

inline constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr const char* kRunScriptsValue = "Security_RunScripts";

// Raises the counter for a viewer being made. The viewer that raises it from 0 starts a new run
// of viewers and records whether the setting holds exactly 1 now, before any viewer of the run
// has switched it on: viewers started all at once may all find the counter above 1 when they
// make their controls, and the setting they found would otherwise be lost.
void RaiseInstanceCount();

// Writes the setting as on (bOn non-zero) or off; returns whether the value read just before the
// write was exactly 1. An owed restore is paid first; while it cannot be, the value found is not
// the user's and the result is the recorded state. Nothing is written when the setting cannot be
// read (the result is then the state recorded for this run, FALSE when there is none) or without
// shared words.
BOOL SetRunScripts(BOOL bOn);

// The exit handler: lowers the counter and, when that leaves it at 0, writes back the saved state
// (or leaves it owed, with a warning, when it cannot be written).
void RestoreScriptSetting();
