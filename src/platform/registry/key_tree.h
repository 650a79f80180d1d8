// The registry's tables: keys (a tree under the two roots) and the values of each key. Every
// function runs inside the caller's transaction and throws SqlError on an SQLite failure.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry_enum.h"

namespace tv::registry {

// Marks a database as a registry ("TVRG"); a database without it is someone else's and is only
// ever read to find that out.
inline constexpr int64_t kApplicationId = 0x54565247;

inline constexpr int64_t kMachineRootId = 1;
inline constexpr int64_t kUserRootId = 2;

// Creates the tables and the two roots in an empty database.
void CreateTables(sqlite3* db);

// Splits a key path at backslashes, dropping empty components. ERROR_INVALID_PARAMETER when a
// component is longer than 255 characters.
LONG SplitKeyPath(const char* path, std::vector<std::string>* parts);

bool KeyExists(sqlite3* db, int64_t id);
// The key below `from` along `parts`, or 0 when one is missing.
int64_t FindKey(sqlite3* db, int64_t from, const std::vector<std::string>& parts);
// The key below `from` along `parts`, creating every missing one; *created tells whether any was.
int64_t CreateKey(sqlite3* db, int64_t from, const std::vector<std::string>& parts, bool* created);
bool HasSubkeys(sqlite3* db, int64_t id);
// Deletes the key and its values (the caller checked it has no subkeys).
void DeleteKey(sqlite3* db, int64_t id);
// Deletes `id`'s values and every key and value below it, and `id` itself unless keepTop.
void DeleteSubtree(sqlite3* db, int64_t id, bool keepTop);

bool ReadValue(sqlite3* db, int64_t key, const std::string& name, DWORD* type,
               std::vector<BYTE>* data);
void WriteValue(sqlite3* db, int64_t key, const std::string& name, DWORD type, const BYTE* data,
                size_t size);
// False when there was no such value.
bool DeleteValue(sqlite3* db, int64_t key, const std::string& name);

std::vector<std::string> ListSubkeys(sqlite3* db, int64_t key);
std::vector<RegValueEntry> ListValues(sqlite3* db, int64_t key);

}  // namespace tv::registry
