// Instance coordination: one viewer per command line, and the recall-management message.
//
// The first viewer for a command line owns the named mutex "TarnviewMutex<command line>" (every
// backslash removed) and publishes its window in value "HWND" (REG_BINARY, 4 bytes, little
// endian) of HKLM "Software\Orrinvale\Tarnview\<mutex name>"; a mutex name longer than a key
// component may be (255 characters) names the key "TarnviewMutex-sha256-<SHA-256 hex of the
// mutex name>" instead. The key is written only while the mutex is owned and deleted before it
// is given up. A later viewer with the same command line brings that window forward, sends it
// the recall message and ends its own run with 1. CBrowserDlg forwards its members of the same
// names to these functions.
#pragma once

#include <string>

#include "platform/types.h"
#include "system/instance_state.h"
#include "system/instance_window.h"

// The number of the registered message "Orv_RecallManagement", registered on the desktop in use
// at the first call (so no X connection is opened before main) and the same afterwards; 0
// without a display, and then asked again at the next call.
UINT RecallMessage();

inline constexpr const char* kRecallMessageName = "Orv_RecallManagement";
inline constexpr const char* kInstanceKeyRoot = "Software\\Orrinvale\\Tarnview\\";

// Removes every backslash in place; the other characters keep their order.
void StripBackslashes(std::string& str);

// "TarnviewMutex" followed by the raw command line, every backslash removed.
std::string InstanceMutexName(const char* lpszCmdLine);
// The instance key below HKEY_LOCAL_MACHINE for that raw command line (a digest name for a long
// one).
std::string InstanceKeyName(const char* lpszCmdLine);

// Notes that this viewer hides its recall window (before it does), so that a later viewer shows it
// again should this one die with the window hidden; the note goes when this process ends through
// exit, the end having shown or closed the window.
void NoteRecallWindowHidden(HWND hRecallWnd);

// Makes this viewer the owner of its command line, or hands over to the running owner (restores
// and raises its window, sends it the recall message with the whole 32-bit m_hRecallWnd and
// m_bHideRecall, clears m_hRecallWnd and ends the run with 1). An owner that holds the mutex but
// names no existing window (it is starting or ending) is waited for up to 2 seconds; a new owner
// first deletes the keys whose mutex nobody holds. A viewer whose mutex cannot be made counts as
// the first. Before all that, callers' windows that viewers which have died had hidden are shown
// again (SW_SHOW).
void CheckSingleInstance(CInstanceState& state, InstanceWindow& wnd, const char* lpszCmdLine);

// Deletes the instance key and then gives up the mutex, if this viewer holds a mutex object; a
// viewer that does not own the mutex deletes the key only when it names no window (or, without
// a lock file, its own). An owner then deletes the keys whose mutex nobody holds. A second call
// does nothing.
void ReleaseInstance(CInstanceState& state);

// The recall message: wParam 0 queries (result: the recall window), 1 clears it (result 0), any
// other value replaces it (a hidden one is sent WM_CLOSE first) with lParam as the hide flag
// (result: wParam). A window the viewer no longer answers for loses its hidden note.
LRESULT OnRecallManagement(CInstanceState& state, WPARAM wParam, LPARAM lParam);
