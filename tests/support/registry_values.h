// Reading and writing registry values by path, for setting up and checking the real registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/registry.h"

// Test helpers that open a key by path, do one piece of work and close it again, so no handle
// outlives a call. ReadValue gives type and bytes together, and the defaulted equality lets a test
// compare both at once.
struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const StoredValue&) const = default;
};

// A missing key or value gives nullopt, while a value that exists with no data gives a StoredValue
// with empty bytes.
inline std::optional<StoredValue> ReadValue(HKEY root, const std::string& key, const char* name) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return std::nullopt;
  StoredValue value;
  DWORD cb = 0;
  std::optional<StoredValue> out;
  // Asked with no buffer, the call only reports the size, which the second call then needs as its
  // buffer length.
  if (RegQueryValueExA(hKey, name, nullptr, &value.type, nullptr, &cb) == ERROR_SUCCESS) {
    value.bytes.resize(cb);
    if (RegQueryValueExA(hKey, name, nullptr, &value.type,
                         reinterpret_cast<BYTE*>(value.bytes.data()), &cb) == ERROR_SUCCESS) {
      value.bytes.resize(cb);
      out = value;
    }
  }
  RegCloseKey(hKey);
  return out;
}

inline bool KeyExists(HKEY root, const std::string& key) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

inline void WriteValue(HKEY root, const std::string& key, const char* name, DWORD type,
                       const std::string& bytes) {
  HKEY hKey = nullptr;
  // ASSERT_EQ returns from the function on failure, so this helper must stay void and hKey is
  // valid below.
  ASSERT_EQ(
      RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
      ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(hKey, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
}

inline void DeleteKey(HKEY root, const std::string& key) {
  RegDeleteKeyA(root, key.c_str());
}

// Lowest byte first, as a REG_DWORD is stored: 0x12345678 gives 78 56 34 12.
inline std::string Bytes4(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}
