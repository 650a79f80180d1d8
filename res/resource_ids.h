// Ids of the program's resources.
#pragma once

#include "platform/types.h"

inline constexpr UINT IDD_TARNVIEW_DIALOG = 102;  // the viewer window
inline constexpr UINT IDR_MAINFRAME = 128;        // the program icon
inline constexpr UINT IDS_ABOUTBOX = 101;         // the system menu's About entry
