// What a new registry holds from the start: the folders and class ids that a fresh system would
// carry, taken from this user's XDG folders and this installation.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tv::registry {

struct SeedValue {
  bool machine;      // HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
  std::string key;   // below the root
  std::string name;  // "" for the default value
  std::string text;  // stored as REG_SZ with its terminating zero
};

std::vector<SeedValue> SeedValues();

// Writes SeedValues() inside the caller's transaction.
void WriteSeed(sqlite3* db);

}  // namespace tv::registry
