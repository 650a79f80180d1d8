// What a new registry holds, for callers that must go on when the registry cannot be read.
#pragma once

#include <string>

// The value a new registry is seeded with at HKLM\Software\Classes\CLSID\{id}\InprocServer32:
// the library of that control class. Empty for a class the seed does not name.
std::string SeededControlLibrary(const std::string& clsid);
