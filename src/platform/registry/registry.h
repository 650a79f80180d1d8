// The registry: a tree of keys holding named, typed values, shared by every process of the user.
//
// On Linux it is one SQLite database: $TARNVIEW_REGISTRY when set, else
// $XDG_DATA_HOME/tarnview/registry.db (~/.local/share/tarnview/registry.db), created 0600 in a
// 0700 folder and seeded on first creation. Both roots live in it: the "machine" root belongs to
// this user, as in a per-user prefix. Key and value names compare without regard to ASCII case.
// Every write is one transaction; readers never see half of one. Results are the system's result
// codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...); nothing here throws.
#pragma once

#include "platform/types.h"

struct RegKey;  // an open key; owned by the caller until RegCloseKey
using HKEY = RegKey*;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CURRENT_USER;

// Value types kept by the registry.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Access rights (accepted and kept; the file's own permissions are the real guard).
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, DWORD samDesired,
                   HKEY* phkResult);
LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass,
                     DWORD dwOptions, DWORD samDesired, void* lpSecurityAttributes, HKEY* phkResult,
                     DWORD* lpdwDisposition);
// lpValueName NULL or "" is the key's default value. With lpData NULL only the size is reported.
// A value longer than *lpcbData fails with ERROR_MORE_DATA and sets *lpcbData to the size needed.
// A REG_SZ value is stored with its terminating zero, which counts in its size.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
// Fails with ERROR_ACCESS_DENIED for a key that still has subkeys, as the system does.
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
LONG RegCloseKey(HKEY hKey);
