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

// Raises the counter for a viewer being made, and registers at once (once per process) the exit
// handler that lowers it again, so every end of the process after the raise counts the viewer
// out, also one that comes before the viewer's window exists (a lost display, an exit from the
// start-up sequence). The viewer that raises it from 0 starts a new run of viewers: after paying
// an owed restore it records whether the setting holds exactly 1, before any viewer of the run has
// switched it on. This is the only place the user's value is recorded; while the run lasts (the
// count above 0) nothing records it again, so a viewer that starts while another ends never takes
// the on that the run left for the user's value.
void RaiseInstanceCount();

// Writes the setting as on (bOn non-zero) or off; returns whether the value read just before the
// write was exactly 1. An owed restore is paid first. Nothing is written when the run holds no
// record of the user's value (it could not be read when the run started) or without shared
// words: the setting then stays the user's own.
BOOL SetRunScripts(BOOL bOn);

// The exit handler of one viewer: lowers the counter and, when that leaves it at 0 (or this
// process, its viewers ended, is the only one attached), writes back the recorded state. A write
// that fails leaves the restore owed, with a warning, unless the value still means what the user
// had (nothing was changed, as on a registry that may only be read).
void RestoreScriptSetting();
