// tarnview-reg: reads and changes the registry that Tarnview's programs share.
//
//   tarnview-reg get KEY [NAME]
//   tarnview-reg set KEY NAME TYPE DATA
//   tarnview-reg delete KEY [NAME]
//   tarnview-reg list KEY
//   tarnview-reg --help | --version
//
// Exit status: 0 done, 1 the key or value is missing or the registry cannot be used or the
// output could not be written, 2 bad arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/files/close_stdout.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_enum.h"
#include "platform/registry/registry_file.h"
#include "platform/text.h"
#include "tarnview_copyright.h"
#include "value_text.h"

namespace {

// One text serves both uses: Usage prints it to stderr after a problem line, and main prints it
// alone to stdout for --help.
constexpr char kUsage[] =
    "usage: tarnview-reg get KEY [NAME]\n"
    "       tarnview-reg set KEY NAME TYPE DATA\n"
    "       tarnview-reg delete KEY [NAME]\n"
    "       tarnview-reg list KEY\n"
    "       tarnview-reg --help | --version\n"
    "KEY starts with HKLM, HKCU, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, parts separated by\n"
    "backslashes. NAME \"\" is the default value. TYPE is REG_SZ, REG_DWORD (decimal or 0x hex)\n"
    "or REG_BINARY (hex bytes, blanks allowed: \"01 00 00 00\").\n"
    "The registry: $TARNVIEW_REGISTRY, else $XDG_DATA_HOME/tarnview/registry.db\n"
    "(~/.local/share/tarnview/registry.db). Exit status: 0 done, 1 not found, the registry\n"
    "cannot be used or the output not written, 2 a wrong call. See tarnview-reg(1).\n";

// Returns the status for a wrong call, so callers can write "return Usage(...)" and leave at once.
// The problem text gets its program prefix and line end here.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "tarnview-reg: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

struct KeyPath {
  HKEY root;
  std::string sub;   // below the root, as given
  std::string text;  // the whole path as the user wrote it, for messages and listings
};

// Splits at the first backslash only: "HKCU\App\Sub" gives root HKEY_CURRENT_USER and sub
// "App\Sub". Without a backslash, substr takes the whole text as the root name and sub stays
// empty, which means the root key itself. On false, key has not been written, so its root must not
// be used.
bool ParseKey(const std::string& text, KeyPath* key) {
  size_t slash = text.find('\\');
  std::string root = AnsiLower(text.substr(0, slash));
  if (root == "hklm" || root == "hkey_local_machine") {
    key->root = HKEY_LOCAL_MACHINE;
  } else if (root == "hkcu" || root == "hkey_current_user") {
    key->root = HKEY_CURRENT_USER;
  } else {
    return false;
  }
  // Only text loses its trailing backslashes, because List adds its own before each subkey name.
  // "HKCU\App\" keeps sub "App\" but shows as "HKCU\App".
  key->sub = slash == std::string::npos ? "" : text.substr(slash + 1);
  key->text = text;
  while (key->text.size() > 1 && key->text.back() == '\\') key->text.pop_back();
  return true;
}

// Says what went wrong; returns the exit status 1.
int Fail(const std::string& what, LONG rc) {
  std::string why;
  const std::string file = tv::registry::RegistryFilePath();
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      why = "not found";
      break;
    case ERROR_BADDB:
      why = "the registry file " + file + " is not a registry database or is damaged";
      break;
    case ERROR_ACCESS_DENIED:
      why = "access denied (registry file " + file + ")";
      break;
    case ERROR_REGISTRY_IO_FAILED:
      why = "the registry file " + file + " could not be read or written";
      break;
    case ERROR_INVALID_PARAMETER:
      why = "a key name is longer than 255 or a value name longer than 16383 characters";
      break;
    case ERROR_KEY_DELETED:
      why = "the key was deleted meanwhile";
      break;
    default:
      why = "failed with error " + std::to_string(rc);
  }
  std::fprintf(stderr, "tarnview-reg: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

// An open key, closed at the end of its scope.
class OpenKey {
 public:
  ~OpenKey() {
    if (m_key) RegCloseKey(m_key);
  }
  LONG Open(const KeyPath& path) {
    return RegOpenKeyExA(path.root, path.sub.c_str(), 0, KEY_READ, &m_key);
  }
  // Used by Set alone, so that a value can be written under a key that does not exist yet. The
  // other commands use Open and report a missing key instead.
  LONG Create(const KeyPath& path) {
    return RegCreateKeyExA(path.root, path.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
  }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// Names a value in error messages, for example: HKCU\App value "Width". The empty name, which
// stands for the default value, is spelled out as (default).
std::string ValueLabel(const KeyPath& key, const std::string& name) {
  return key.text + " value " + (name.empty() ? "(default)" : "\"" + name + "\"");
}

int Get(const KeyPath& path, const std::string& name) {
  OpenKey key;
  if (LONG rc = key.Open(path); rc != ERROR_SUCCESS) return Fail(path.text, rc);
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and asks only for the size; the second fills a vector of that
  // size. A missing value already fails here, and the second query is then skipped.
  LONG rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (rc == ERROR_SUCCESS) {
    rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
    // The second query sets size again, so the vector is fitted to the bytes it reported before
    // they are formatted.
    data.resize(size);
  }
  if (rc != ERROR_SUCCESS) return Fail(ValueLabel(path, name), rc);
  std::printf("%s\n", FormatValue(type, data).c_str());
  return 0;
}

int Set(const KeyPath& path, const std::string& name, const std::string& typeName,
        const std::string& text) {
  // Type and data are parsed before the key is opened, because Create may add the key. A typing
  // mistake thus ends with status 2 and leaves the registry untouched.
  std::optional<DWORD> type = ParseType(typeName);
  if (!type) return Usage("unknown type " + typeName);
  std::optional<std::vector<BYTE>> data = ParseData(*type, text);
  if (!data) return Usage("not " + FormatType(*type) + " data: " + text);
  OpenKey key;
  if (LONG rc = key.Create(path); rc != ERROR_SUCCESS) return Fail(path.text, rc);
  LONG rc = RegSetValueExA(key.get(), name.c_str(), 0, *type, data->data(),
                           static_cast<DWORD>(data->size()));
  return rc == ERROR_SUCCESS ? 0 : Fail(ValueLabel(path, name), rc);
}

// An empty name removes the default value and keeps the key, unlike DeleteKey, which removes the
// key with everything below it.
int DeleteValue(const KeyPath& path, const std::string& name) {
  OpenKey key;
  if (LONG rc = key.Open(path); rc != ERROR_SUCCESS) return Fail(path.text, rc);
  LONG rc = RegDeleteValueA(key.get(), name.c_str());
  return rc == ERROR_SUCCESS ? 0 : Fail(ValueLabel(path, name), rc);
}

int DeleteKey(const KeyPath& path) {
  std::vector<std::string> parts;
  // Collects the non-empty parts of the path. For "A\B" start goes 0, 2, 4 and yields A and B; for
  // a lone "\" both parts are empty and nothing is collected. Setting end to the size when no
  // backslash is left makes the next start exceed the size, which ends the loop.
  for (size_t start = 0; start <= path.sub.size();) {
    size_t end = path.sub.find('\\', start);
    if (end == std::string::npos) end = path.sub.size();
    if (end > start) parts.push_back(path.sub.substr(start, end - start));
    start = end + 1;
  }
  // Testing parts rather than path.sub also catches "HKCU\" and "HKCU\\", so RegDeleteTreeA is
  // never called without a key named below the root.
  if (parts.empty()) return Usage("a root key cannot be deleted");
  LONG rc = RegDeleteTreeA(path.root, path.sub.c_str());
  return rc == ERROR_SUCCESS ? 0 : Fail(path.text, rc);
}

int List(const KeyPath& path) {
  OpenKey key;
  if (LONG rc = key.Open(path); rc != ERROR_SUCCESS) return Fail(path.text, rc);
  std::vector<std::string> subkeys;
  std::vector<RegValueEntry> values;
  // Both lists are read in full before anything is printed, so a failed enumeration gives an error
  // message and no partial listing.
  LONG rc = RegEnumSubkeys(key.get(), &subkeys);
  if (rc == ERROR_SUCCESS) rc = RegEnumValueEntries(key.get(), &values);
  if (rc != ERROR_SUCCESS) return Fail(path.text, rc);
  // Subkeys are printed with their full path and a closing backslash, such as HKCU\App\Sub\, which
  // sets them apart from value lines such as: Width = REG_DWORD 640.
  for (const std::string& sub : subkeys) std::printf("%s\\%s\\\n", path.text.c_str(), sub.c_str());
  for (const RegValueEntry& v : values) {
    std::printf("%s = %s %s\n", v.name.empty() ? "(default)" : v.name.c_str(),
                FormatType(v.type).c_str(), FormatValue(v.type, v.data).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Stdout carries the values that scripts read, so debug messages go to stderr.
  SendDebugMessagesToStderr();
  CloseStdoutAtExit("tarnview-reg");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    // The literals and macros are joined at compile time, so both macros must expand to string
    // literals.
    std::fputs("tarnview-reg " TARNVIEW_VERSION "\n" TARNVIEW_COPYRIGHT, stdout);
    return 0;
  }
  if (args.empty()) return Usage("no command");
  const std::string command = args[0];
  const size_t count = args.size() - 1;
  KeyPath key;
  // The key is checked before the command name, so an unknown command with a bad key reports the
  // key. Every command below needs count of at least 1, so none of them sees an unparsed key.
  if (count >= 1 && !ParseKey(args[1], &key)) {
    return Usage("a key starts with HKLM or HKCU: " + args[1]);
  }
  // Leaving out NAME and passing "" both read the default value.
  if (command == "get" && (count == 1 || count == 2)) return Get(key, count == 2 ? args[2] : "");
  if (command == "set" && count == 4) return Set(key, args[2], args[3], args[4]);
  // Here the argument count matters: "delete KEY" removes the whole key, while "delete KEY ''"
  // removes only its default value.
  if (command == "delete" && count == 1) return DeleteKey(key);
  if (command == "delete" && count == 2) return DeleteValue(key, args[2]);
  if (command == "list" && count == 1) return List(key);
  return Usage("bad command or number of arguments");
}
