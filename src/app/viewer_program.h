// The viewer program (tarnview-viewer in the program folder, platform/files/program_folder.h),
// which shows the window: a start that no spare viewer serves becomes it in the same process,
// with the same argv and environment, so that the launcher's pid, the window's _NET_WM_PID, the
// signals and the exit status are the viewer's own.
#pragma once

// Replaces this process with the viewer program, argv unchanged. Returns only when that failed,
// after one line on stderr naming the file and the cause; the exit status is then 1.
int RunViewerProgram(char* argv[]);
