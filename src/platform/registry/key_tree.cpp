/*
 * Keeps a registry as a tree in two SQLite tables: each key row points to its parent's id, and
 * each value row to the id of its key. A path is first split into parts, the parts are walked from
 * a starting id to a key id, and that id is what the reading, writing, listing and deleting
 * functions take. Id 0 means "not found"; it is also the parent of the two root keys. No
 * transaction is begun here, so work of several statements is atomic only inside one the caller
 * holds.
 */
#include "platform/registry/key_tree.h"

#include "platform/registry/sqlite_handle.h"
#include "platform/text.h"

namespace tv::registry {

namespace {

// Counted in bytes for each part, not for the whole path: 255 pass, 256 are refused.
constexpr size_t kMaxKeyComponent = 255;

}  // namespace

void CreateTables(sqlite3* db) {
  // Names are kept as created in `name`; `folded` (A-Z lowered) is what lookups compare.
  // AUTOINCREMENT: a deleted key's number is never given to a new key, so a handle that another
  // process still holds on the deleted key cannot reach a stranger.
  Exec(db,
       "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, "
       "name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
       "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL, "
       "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
       "INSERT INTO keys(id, parent, name, folded) VALUES"
       "(1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
       "(2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');");
}

// Empty parts are dropped, so "\\Software\\\\Classes\\" gives "Software" and "Classes". A null or
// empty path gives no parts, which FindKey and CreateKey resolve to the starting key itself. On an
// error, the parts before the overlong one stay in the list.
LONG SplitKeyPath(const char* path, std::vector<std::string>* parts) {
  parts->clear();
  if (!path) return ERROR_SUCCESS;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t end = rest.find('\\');
    std::string_view part = rest.substr(0, end);
    if (part.size() > kMaxKeyComponent) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) parts->emplace_back(part);
    // Must come before the next line: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return ERROR_SUCCESS;
}

bool KeyExists(sqlite3* db, int64_t id) {
  Statement s(db, "SELECT 1 FROM keys WHERE id = ?1");
  return s.Bind(1, id).Step();
}

static int64_t FindChild(sqlite3* db, int64_t parent, const std::string& name) {
  Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  s.Bind(1, parent).Bind(2, AnsiLower(name));
  return s.Step() ? s.Int(0) : 0;
}

int64_t FindKey(sqlite3* db, int64_t from, const std::vector<std::string>& parts) {
  int64_t id = from;
  for (const std::string& part : parts) {
    id = FindChild(db, id, part);
    // Going on with 0 would search among the roots: a missing key followed by "HKEY_CURRENT_USER"
    // would resolve to key 2.
    if (id == 0) return 0;
  }
  return id;
}

int64_t CreateKey(sqlite3* db, int64_t from, const std::vector<std::string>& parts, bool* created) {
  *created = false;
  int64_t id = from;
  for (const std::string& part : parts) {
    int64_t child = FindChild(db, id, part);
    if (child == 0) {
      Statement s(db, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
      s.Bind(1, id).Bind(2, part).Bind(3, AnsiLower(part)).Run();
      // The id column is the table's rowid, so this is the new key's id, and the parent of the
      // next part.
      child = sqlite3_last_insert_rowid(db);
      *created = true;
    }
    id = child;
  }
  return id;
}

bool HasSubkeys(sqlite3* db, int64_t id) {
  Statement s(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  return s.Bind(1, id).Step();
}

// Leaves child keys alone, so the key must have none (see HasSubkeys); they would otherwise point
// to a parent that is gone.
void DeleteKey(sqlite3* db, int64_t id) {
  Statement(db, "DELETE FROM vals WHERE key = ?1").Bind(1, id).Run();
  Statement(db, "DELETE FROM keys WHERE id = ?1").Bind(1, id).Run();
}

void DeleteSubtree(sqlite3* db, int64_t id, bool keepTop) {
  static const std::string kTree =
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
      "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
  static const std::string kValues = kTree + "DELETE FROM vals WHERE key IN tree";
  static const std::string kKeys =
      kTree + "DELETE FROM keys WHERE id IN tree AND (?2 = 0 OR id <> ?1)";
  // Values go first: both statements find the tree through the keys table, which the second one
  // empties of it.
  Statement(db, kValues.c_str()).Bind(1, id).Run();
  // With keepTop the top key's row survives, though its values are already deleted.
  Statement(db, kKeys.c_str()).Bind(1, id).Bind(2, int64_t{keepTop}).Run();
}

bool ReadValue(sqlite3* db, int64_t key, const std::string& name, DWORD* type,
               std::vector<BYTE>* data) {
  Statement s(db, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
  s.Bind(1, key).Bind(2, AnsiLower(name));
  if (!s.Step()) return false;
  *type = static_cast<DWORD>(s.Int(0));
  *data = s.Blob(1);
  return true;
}

void WriteValue(sqlite3* db, int64_t key, const std::string& name, DWORD type, const BYTE* data,
                size_t size) {
  // An existing value keeps the spelling of its name, as a key does.
  Statement s(db,
              "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, key).Bind(2, name).Bind(3, AnsiLower(name)).Bind(4, int64_t{type});
  s.BindBlob(5, data, size).Run();
}

bool DeleteValue(sqlite3* db, int64_t key, const std::string& name) {
  Statement s(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
  s.Bind(1, key).Bind(2, AnsiLower(name)).Run();
  // The primary key allows one match at most, so this is 1 when the value existed and 0 when not.
  return sqlite3_changes(db) > 0;
}

std::vector<std::string> ListSubkeys(sqlite3* db, int64_t key) {
  Statement s(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
  s.Bind(1, key);
  std::vector<std::string> names;
  while (s.Step()) names.push_back(s.Text(0));
  return names;
}

std::vector<RegValueEntry> ListValues(sqlite3* db, int64_t key) {
  Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
  s.Bind(1, key);
  std::vector<RegValueEntry> values;
  while (s.Step()) {
    values.push_back({s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)});
  }
  return values;
}

}  // namespace tv::registry
