// Ids of the program's resources.
#pragma once

#include "platform/types.h"

inline constexpr UINT IDD_TARNVIEW_DIALOG = 102;  // the viewer window
inline constexpr UINT IDR_MAINFRAME = 128;        // the program icon
inline constexpr UINT IDS_ABOUTBOX = 101;         // the system menu's About entry

// The button row of the viewer window.
inline constexpr UINT IDC_BACK = 1001;
inline constexpr UINT IDC_FORWARD = 1002;
inline constexpr UINT IDC_HOME = 1003;
