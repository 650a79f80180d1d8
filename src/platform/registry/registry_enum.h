// Listing a key's contents, for the registry tool and the tests.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"

struct RegValueEntry {
  std::string name;  // "" for the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // the stored bytes, exactly
};

// The names of hKey's direct subkeys, in their created spelling, ordered without regard to
// ASCII case.
LONG RegEnumSubkeys(HKEY hKey, std::vector<std::string>* names);
// hKey's values, ordered by name without regard to ASCII case (the default value first).
LONG RegEnumValueEntries(HKEY hKey, std::vector<RegValueEntry>* values);
