// Reading one text from an INI file ("profile"), as the program reads its About text.
#pragma once

#include "platform/types.h"

// Reads the value of lpKeyName in section [lpAppName] of lpFileName (backslashes in the path are
// folder separators). Sections and keys match without regard to ASCII case; blanks around keys
// and values are dropped, as are double or single quotes around a whole value; lines starting
// with ';' are comments; lines end with LF or CRLF; a value ends at a zero byte; a UTF-8
// byte-order mark at the start of the file is skipped. When the file,
// the section or the key is missing (or lpAppName or lpKeyName is NULL) the result is lpDefault
// (NULL counts as "") without its trailing blanks.
// Copies at most nSize - 1 bytes and a zero into lpReturnedString (a longer text is cut) and
// returns the number of bytes copied without the zero; 0 when nSize is 0.
DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName);
