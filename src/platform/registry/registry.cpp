// The registry calls: handles, the one connection of the process, and a transaction per call.
#include "platform/registry/registry.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/debug_log.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry_enum.h"
#include "platform/registry/registry_file.h"

struct RegKey {
  int64_t id;
};

namespace {

using namespace tv::registry;

constexpr size_t kMaxValueName = 16383;

RegKey g_machineRoot{kMachineRootId};
RegKey g_userRoot{kUserRootId};

struct State {
  std::mutex lock;
  Connection connection;
  pid_t owner = 0;  // the process that opened the connection
  std::unordered_map<RegKey*, std::unique_ptr<RegKey>> open;
};

State* g_pState = nullptr;

// Made at the first call and never torn down: exit handlers (the script setting's restore) may
// use the registry at any point of the exit.
State& GetState() {
  static State* const pState = g_pState = new State;
  return *pState;
}

// Closes the connection as the last thing of the exit, so the database file holds every write.
// The object holds nothing to initialise, so nothing runs before main; being made before main,
// its end comes after every exit handler registered since. A child made by fork leaves its
// parent's connection alone, also when it ends.
struct CConnectionCloser {
  constexpr CConnectionCloser() = default;
  ~CConnectionCloser() {
    if (g_pState == nullptr) return;
    std::lock_guard guard(g_pState->lock);
    if (g_pState->connection.db && g_pState->owner != getpid()) {
      (void)g_pState->connection.db.release();
    }
    g_pState->connection = Connection{};
  }
};
constinit CConnectionCloser g_connectionCloser;

// The connection, opened on first use. A child made by fork opens its own: SQLite connections
// must not cross a fork, and the parent's is left alone (not closed) so its locks stay intact.
LONG Connect(State& state) {
  if (state.connection.db && state.owner != getpid()) {
    (void)state.connection.db.release();
  }
  if (state.connection.db) return ERROR_SUCCESS;
  Connection connection;
  LONG rc = OpenRegistryFile(&connection);
  if (rc != ERROR_SUCCESS) {
    g_debug("registry: the registry file cannot be used (error %ld)", static_cast<long>(rc));
    return rc;
  }
  state.connection = std::move(connection);
  state.owner = getpid();
  return ERROR_SUCCESS;
}

// The key number behind a handle, or 0 for NULL and closed handles.
int64_t KeyOf(State& state, HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return key->id;
  auto it = state.open.find(key);
  return it == state.open.end() ? 0 : it->second->id;
}

std::string ValueName(const char* name) {
  return name ? name : "";
}

// Runs `work` in one transaction under the process lock: BEGIN IMMEDIATE for writes, so writers
// of all processes queue up; a read transaction otherwise, so a read sees one state of the file.
// The work is committed only when it returns ERROR_SUCCESS.
template <typename Work>
LONG InTransaction(HKEY key, bool write, Work work) {
  State& state = GetState();
  std::lock_guard guard(state.lock);
  int64_t id = KeyOf(state, key);
  if (id == 0) return ERROR_INVALID_HANDLE;
  try {
    if (LONG rc = Connect(state); rc != ERROR_SUCCESS) return rc;
    if (write && state.connection.readOnly) return ERROR_ACCESS_DENIED;
    sqlite3* db = state.connection.db.get();
    Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
    LONG rc = ERROR_SUCCESS;
    try {
      rc = KeyExists(db, id) ? work(db, id) : ERROR_KEY_DELETED;
      if (rc == ERROR_SUCCESS) Exec(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    if (rc != ERROR_SUCCESS) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
  } catch (const SqlError& error) {
    return error.code;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// A write transaction of the named call; a failure is logged, as most callers go on without it.
template <typename Work>
LONG InWriteTransaction(const char* call, HKEY key, const std::string& name, Work work) {
  const LONG rc = InTransaction(key, true, work);
  if (rc != ERROR_SUCCESS) {
    g_debug("registry: %s \"%s\" failed (error %ld)", call, name.c_str(), static_cast<long>(rc));
  }
  return rc;
}

// A new handle for key number `id`; called under the process lock.
HKEY NewHandle(int64_t id) {
  auto owned = std::make_unique<RegKey>(RegKey{id});
  HKEY handle = owned.get();
  GetState().open.emplace(handle, std::move(owned));
  return handle;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &g_machineRoot;
const HKEY HKEY_CURRENT_USER = &g_userRoot;

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*ulOptions*/, DWORD /*samDesired*/,
                   HKEY* phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  return InTransaction(hKey, false, [&](sqlite3* db, int64_t base) {
    int64_t id = FindKey(db, base, parts);
    if (id == 0) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(id);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*Reserved*/, const char* /*lpClass*/,
                     DWORD /*dwOptions*/, DWORD /*samDesired*/, void* /*lpSecurityAttributes*/,
                     HKEY* phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  HKEY result = nullptr;
  bool created = false;
  LONG rc = InWriteTransaction("RegCreateKeyExA", hKey, ValueName(lpSubKey),
                               [&](sqlite3* db, int64_t base) {
                                 int64_t id = CreateKey(db, base, parts, &created);
                                 result = NewHandle(id);
                                 return ERROR_SUCCESS;
                               });
  if (rc != ERROR_SUCCESS) {
    // The key was not committed: the handle made for it goes again.
    if (result) RegCloseKey(result);
    return rc;
  }
  *phkResult = result;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::string name = ValueName(lpValueName);
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  LONG rc = InTransaction(hKey, false, [&](sqlite3* db, int64_t key) {
    return ReadValue(db, key, name, &type, &data) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = type;
  if (!lpcbData) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  if (!lpData) {
    *lpcbData = size;
    return ERROR_SUCCESS;
  }
  if (size > *lpcbData) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (size > 0) std::memcpy(lpData, data.data(), size);
  // A text stored without its zero still reads as a terminated text when there is room.
  if (type == REG_SZ && size < *lpcbData && (size == 0 || data.back() != 0)) lpData[size] = 0;
  *lpcbData = size;
  return ERROR_SUCCESS;
}

LONG RegGetValueA(HKEY hKey, const char* lpSubKey, const char* lpValue, DWORD dwFlags,
                  DWORD* pdwType, void* pvData, DWORD* pcbData) {
  HKEY hSubKey = nullptr;
  if (LONG rc = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &hSubKey); rc != ERROR_SUCCESS) {
    return rc;
  }
  DWORD dwType = REG_NONE;
  LONG rc =
      RegQueryValueExA(hSubKey, lpValue, nullptr, &dwType, static_cast<BYTE*>(pvData), pcbData);
  RegCloseKey(hSubKey);
  const bool bFound = rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
  if (bFound && (dwFlags & RRF_RT_ANY) != RRF_RT_ANY) {
    const DWORD dwTaken = dwType == REG_SZ       ? RRF_RT_REG_SZ
                          : dwType == REG_BINARY ? RRF_RT_REG_BINARY
                          : dwType == REG_DWORD  ? RRF_RT_REG_DWORD
                                                 : 0;
    if ((dwFlags & dwTaken) == 0) return ERROR_UNSUPPORTED_TYPE;
  }
  if (bFound && pdwType != nullptr) *pdwType = dwType;
  return rc;
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData > 0) return ERROR_INVALID_PARAMETER;
  std::string name = ValueName(lpValueName);
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  return InWriteTransaction("RegSetValueExA", hKey, name, [&](sqlite3* db, int64_t key) {
    WriteValue(db, key, name, dwType, lpData, cbData);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  return InWriteTransaction("RegDeleteKeyA", hKey, lpSubKey, [&](sqlite3* db, int64_t base) {
    int64_t id = FindKey(db, base, parts);
    if (id == 0) return ERROR_FILE_NOT_FOUND;
    if (id == kMachineRootId || id == kUserRootId || HasSubkeys(db, id)) {
      return ERROR_ACCESS_DENIED;
    }
    DeleteKey(db, id);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
  std::string name = ValueName(lpValueName);
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  return InWriteTransaction("RegDeleteValueA", hKey, name, [&](sqlite3* db, int64_t key) {
    return DeleteValue(db, key, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  return InWriteTransaction(
      "RegDeleteTreeA", hKey, ValueName(lpSubKey), [&](sqlite3* db, int64_t base) {
        int64_t id = FindKey(db, base, parts);
        if (id == 0) return ERROR_FILE_NOT_FOUND;
        // An empty subkey names the key itself, as NULL does: it is emptied, never deleted.
        bool keepTop = !lpSubKey || *lpSubKey == '\0' || id == kMachineRootId || id == kUserRootId;
        DeleteSubtree(db, id, keepTop);
        return ERROR_SUCCESS;
      });
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  State& state = GetState();
  std::lock_guard guard(state.lock);
  return state.open.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegEnumSubkeys(HKEY hKey, std::vector<std::string>* names) {
  if (!names) return ERROR_INVALID_PARAMETER;
  return InTransaction(hKey, false, [&](sqlite3* db, int64_t key) {
    *names = ListSubkeys(db, key);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueEntries(HKEY hKey, std::vector<RegValueEntry>* values) {
  if (!values) return ERROR_INVALID_PARAMETER;
  return InTransaction(hKey, false, [&](sqlite3* db, int64_t key) {
    *values = ListValues(db, key);
    return ERROR_SUCCESS;
  });
}

void RegistryReopenForTests() {
  State& state = GetState();
  std::lock_guard guard(state.lock);
  if (state.connection.db && state.owner != getpid()) (void)state.connection.db.release();
  state.connection = Connection{};
}
