// The registry: a tree of keys holding named, typed values, shared by every process of the user.
//
// On Linux it is one SQLite database: $TARNVIEW_REGISTRY when set, else
// $XDG_DATA_HOME/tarnview/registry.db (~/.local/share/tarnview/registry.db), created 0600 in a
// 0700 folder and seeded on first creation. Both roots live in it: the "machine" root belongs to
// this user, as in a per-user prefix. Key and value names compare without regard to ASCII case.
// Every write is one transaction; readers never see half of one. Results are the system's result
// codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...); nothing here throws.
//
// Key paths are components separated by backslashes; empty components (doubled, leading or
// trailing backslashes) are ignored. A key keeps the spelling it was created with. A component
// longer than 255 characters or a value name longer than 16383 fails with
// ERROR_INVALID_PARAMETER.
//
// A file that cannot be used makes every call fail and is never written: ERROR_BADDB for a file
// that is not a registry database (or is damaged), ERROR_ACCESS_DENIED when it or its folder may
// not be read or created, or when a write meets a file that may only be read (reads of such a
// file still work), ERROR_REGISTRY_IO_FAILED when the file system fails or the file stays locked
// by another process beyond the bounded wait of busy_wait.h (2 seconds, and none at all for 10
// seconds after a wait that ran out). Calls on a key that another process has deleted fail with
// ERROR_KEY_DELETED.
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

// The types RegGetValueA takes.
inline constexpr DWORD RRF_RT_REG_SZ = 0x2;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x8;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x10;
inline constexpr DWORD RRF_RT_ANY = 0xFFFF;
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

// Access rights (accepted and kept; the file's own permissions are the real guard).
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

// The result of a call on an open key that has been deleted since it was opened.
inline constexpr LONG ERROR_KEY_DELETED = 1018;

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
// Reads one value of hKey's subkey lpSubKey (NULL or "": hKey itself) in one call: opens the key,
// reads the value as RegQueryValueExA does (the same sizes, ERROR_MORE_DATA and zero) and closes
// the key again. dwFlags names the types taken (RRF_RT_ANY, or RRF_RT_REG_SZ, RRF_RT_REG_BINARY,
// RRF_RT_REG_DWORD combined); a value of another type gives ERROR_UNSUPPORTED_TYPE (what the
// buffer then holds is not to be used).
// A key that cannot be opened gives the open's result, a missing key or value
// ERROR_FILE_NOT_FOUND.
LONG RegGetValueA(HKEY hKey, const char* lpSubKey, const char* lpValue, DWORD dwFlags,
                  DWORD* pdwType, void* pvData, DWORD* pcbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
// Deletes the key and its values. Fails with ERROR_ACCESS_DENIED for a key that still has
// subkeys, as the system does, and for a root; an empty lpSubKey names hKey itself.
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
// Deletes one value (NULL or "" is the default value); ERROR_FILE_NOT_FOUND when it is missing.
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
// Deletes the subkey with everything below it. With lpSubKey NULL or "", deletes every subkey and
// value of hKey and keeps hKey itself; a root keeps itself in any case.
LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey);
// Frees a handle returned by RegOpenKeyExA or RegCreateKeyExA; a root needs none and gives
// ERROR_SUCCESS; NULL or an already closed handle gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY hKey);

// The file is chosen and opened at the first call of a process. For tests that run several cases
// in one process: closes the connection, so that the next call opens the file that
// TARNVIEW_REGISTRY (or XDG_DATA_HOME) names then. Open handles keep their key numbers only.
void RegistryReopenForTests();
