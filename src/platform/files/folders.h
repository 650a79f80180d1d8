// The system's folders, as the program asks for them with its 8-bit calls.
//
// Every call copies the folder's path with a terminating zero and returns its length without the
// terminator; when the buffer is too small it copies nothing, leaves the buffer unchanged and
// returns the size needed, terminator included. 0 means the folder could not be found.
#pragma once

#include "platform/types.h"

// The system's own installation: /usr.
UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize);
// The system's shared libraries: /usr/lib.
UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize);
// The process's current folder (getcwd). A NULL buffer with size 0 asks for the size needed.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer);
