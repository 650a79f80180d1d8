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
  // The file was found truncated, overwritten or replaced under the connection: nothing more is
  // read from or written to it by this process.
  bool damaged = false;
  std::unordered_map<RegKey*, std::unique_ptr<RegKey>> open;
};

State* g_pState = nullptr;

// Made at the first call and never torn down: exit handlers (the script setting's restore) may
// use the registry at any point of the exit.
State& GetState() {
  static State* const pState = g_pState = new State;
  return *pState;
}

// Stops using a file found damaged: says so once per process and closes the connection without
// SQLite's last checkpoint, which would write the pages it holds into what is now no registry.
// Called under the process lock.
void StopOnDamage(State& state, const std::string& damage) {
  static bool told = false;
  if (!told) {
    told = true;
    g_warning(
        "registry %s %s while in use: this program writes nothing more to it and goes on "
        "without it",
        state.connection.path.c_str(), damage.c_str());
  }
  state.damaged = true;
  if (state.connection.db) {
    sqlite3_db_config(state.connection.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  state.connection = Connection{};
}

// Whether the file is no longer the registry the connection opened; stops using it if so.
bool FoundDamaged(State& state) {
  const Connection& c = state.connection;
  const std::string damage = DamageOf(c.db.get(), c.path, c.identity);
  if (damage.empty()) return false;
  StopOnDamage(state, damage);
  return true;
}

// A child made by fork leaves its parent's connection as it is: SQLite connections must not
// cross a fork, and closing it would drop the parent's locks. It stays reachable here, neither
// used nor freed.
void* volatile g_pParentsConnection = nullptr;  // volatile: a store never read is kept
void LeaveParentsConnection(State& state) {
  if (state.connection.db && state.owner != getpid()) {
    g_pParentsConnection = state.connection.db.release();
  }
}

// Closes the connection (called under the process lock), so that the database file holds every
// write, unless the file was damaged meanwhile; a child made by fork leaves its parent's alone.
void Disconnect(State& state) {
  LeaveParentsConnection(state);
  if (state.connection.db && !state.connection.readOnly) FoundDamaged(state);
  state.connection = Connection{};
}

// Closes the connection as the last thing of the exit. The object holds nothing to initialise,
// so nothing runs before main; being made before main, its end comes after every exit handler
// registered since.
struct CConnectionCloser {
  constexpr CConnectionCloser() = default;
  ~CConnectionCloser() {
    if (g_pState == nullptr) return;
    std::lock_guard guard(g_pState->lock);
    Disconnect(*g_pState);
  }
};
constinit CConnectionCloser g_connectionCloser;

// The connection, opened on first use; a child made by fork opens its own.
SqlError Connect(State& state) {
  LeaveParentsConnection(state);
  if (state.damaged) return SqlError{ERROR_BADDB, SQLITE_OK, "the file was damaged while in use"};
  if (state.connection.db) return SqlError{ERROR_SUCCESS};
  Connection connection;
  SqlError error = OpenRegistryFile(&connection);
  if (error.code != ERROR_SUCCESS) {
    error.message = RegistryFilePath() + " cannot be used: " + error.message;
    return error;
  }
  state.connection = std::move(connection);
  state.owner = getpid();
  return error;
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

// Whether a call may go on the open connection: writes are refused on a registry that may only
// be read and on a file that is no longer the registry that was opened.
SqlError Admit(State& state, bool write) {
  if (!write) return SqlError{ERROR_SUCCESS};
  if (state.connection.readOnly) {
    return SqlError{ERROR_ACCESS_DENIED, SQLITE_OK, "the registry may only be read"};
  }
  if (FoundDamaged(state)) return SqlError{ERROR_BADDB, SQLITE_OK, "the file was damaged"};
  return SqlError{ERROR_SUCCESS};
}

// Runs `work` in one transaction: BEGIN IMMEDIATE for writes, so writers of all processes queue
// up; a read transaction otherwise, so a read sees one state of the file. The work is committed
// only when it returns ERROR_SUCCESS.
template <typename Work>
LONG RunTransaction(sqlite3* db, int64_t id, bool write, Work& work) {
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
}

// Runs the named call's work under the process lock, in one transaction. A failure is logged
// with its cause (callers mostly go on without what failed); a missing key or value of a read is
// an answer, not a failure. A file that SQLite finds damaged is not used again.
template <typename Work>
LONG InTransaction(const char* call, const std::string& name, HKEY key, bool write, Work work) {
  State& state = GetState();
  std::lock_guard guard(state.lock);
  int64_t id = KeyOf(state, key);
  if (id == 0) return ERROR_INVALID_HANDLE;
  SqlError error{ERROR_SUCCESS};
  try {
    error = Connect(state);
    if (error.code == ERROR_SUCCESS) error = Admit(state, write);
    if (error.code == ERROR_SUCCESS) {
      error.code = RunTransaction(state.connection.db.get(), id, write, work);
    }
  } catch (const SqlError& thrown) {
    error = thrown;
    const int primary = error.sqlite & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
      StopOnDamage(state, "is damaged (" + error.message + ")");
    }
  } catch (const std::bad_alloc&) {
    error.code = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error.code != ERROR_SUCCESS && (write || error.code != ERROR_FILE_NOT_FOUND)) {
    g_debug("registry: %s \"%s\" failed: %s", call, name.c_str(), Describe(error).c_str());
  }
  return error.code;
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
  return InTransaction("RegOpenKeyExA", ValueName(lpSubKey), hKey, false,
                       [&](sqlite3* db, int64_t base) {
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
  LONG rc = InTransaction("RegCreateKeyExA", ValueName(lpSubKey), hKey, true,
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
  LONG rc = InTransaction("RegQueryValueExA", name, hKey, false, [&](sqlite3* db, int64_t key) {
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
  return InTransaction("RegSetValueExA", name, hKey, true, [&](sqlite3* db, int64_t key) {
    WriteValue(db, key, name, dwType, lpData, cbData);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  return InTransaction("RegDeleteKeyA", lpSubKey, hKey, true, [&](sqlite3* db, int64_t base) {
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
  return InTransaction("RegDeleteValueA", name, hKey, true, [&](sqlite3* db, int64_t key) {
    return DeleteValue(db, key, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
  std::vector<std::string> parts;
  if (LONG rc = SplitKeyPath(lpSubKey, &parts); rc != ERROR_SUCCESS) return rc;
  return InTransaction(
      "RegDeleteTreeA", ValueName(lpSubKey), hKey, true, [&](sqlite3* db, int64_t base) {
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
  return InTransaction("RegEnumSubkeys", "", hKey, false, [&](sqlite3* db, int64_t key) {
    *names = ListSubkeys(db, key);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueEntries(HKEY hKey, std::vector<RegValueEntry>* values) {
  if (!values) return ERROR_INVALID_PARAMETER;
  return InTransaction("RegEnumValueEntries", "", hKey, false, [&](sqlite3* db, int64_t key) {
    *values = ListValues(db, key);
    return ERROR_SUCCESS;
  });
}

void RegistryReopenForTests() {
  State& state = GetState();
  std::lock_guard guard(state.lock);
  Disconnect(state);
  state.damaged = false;
}
