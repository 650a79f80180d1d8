// Room on the X server for the connections a viewer needs beside the toolkit's.
//
// An X server takes a fixed number of clients (256 by default). A viewer holds three: the
// toolkit's, the desktop calls' own (desktop.h), and its web engine's process, which connects as
// the control is made and whose failure the engine does not survive. CheckRoomOnDisplay opens the
// desktop's connection now (it is kept) and one more connection for the engine's, which it closes
// again; when either cannot be had it prints one line on stderr naming the display and returns
// false, so the start ends before it shows a window, counts a viewer or writes an instance key.
// (A slot freed here can still be taken by another client before the engine's process connects;
// that race is the engine's failure, caught as fatal_error.h says.)
#pragma once

bool CheckRoomOnDisplay(const char* pszDisplay);
