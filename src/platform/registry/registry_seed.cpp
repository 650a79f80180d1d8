/*
 * Builds the list of values a new registry starts with, writes it to the database, and answers
 * from the same list which library a class id is seeded with. The paths come from environment
 * variables and user-dirs.dirs, read again whenever SeedValues runs, since no result is kept here.
 * WriteSeed and SeededControlLibrary each build their own list, and the latter never looks into
 * the database, so it reports the seed even where a stored value differs.
 */
#include "platform/registry/registry_seed.h"

#include "platform/registry/registry_defaults.h"
#include "platform/text.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/program_folder.h"
#include "platform/registry/class_ids.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry.h"

namespace tv::registry {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to the callers.
  return value ? value : "";
}

// The size test keeps the root folder: "/a//" becomes "/a", while "/" stays "/" instead of
// becoming empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Home() {
  return WithoutTrailingSlash(Env("HOME"));
}

// An XDG base folder: the variable when it holds an absolute path, else the default below HOME.
std::string XdgFolder(const char* variable, const char* belowHome) {
  std::string value = Env(variable);
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  return Home() + belowHome;
}

// XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/..." or an absolute path), else ~/Desktop.
std::string DesktopFolder(const std::string& configHome) {
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  std::string found;
  // A missing or unreadable file ends this loop at once, which leaves found empty and selects
  // ~/Desktop.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    static constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(start + kKey.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The 5 is the length of "$HOME": with HOME=/home/u, "$HOME/Desk" becomes "/home/u/Desk".
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // The last usable line wins; a relative or empty value leaves an earlier find in place.
    if (!value.empty() && value[0] == '/') found = WithoutTrailingSlash(value);
  }
  return found.empty() ? Home() + "/Desktop" : found;
}

}  // namespace

std::vector<SeedValue> SeedValues() {
  const std::string dataHome = XdgFolder("XDG_DATA_HOME", "/.local/share");
  const std::string configHome = XdgFolder("XDG_CONFIG_HOME", "/.config");
  const std::string shellFolders =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders";
  const std::string classes = "Software\\Classes\\CLSID\\";
  return {
      {true, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", ProgramFolder()},
      {false, shellFolders, "Start Menu", dataHome + "/applications"},
      {false, shellFolders, "Programs", dataHome + "/applications"},
      {false, shellFolders, "Startup", configHome + "/autostart"},
      {false, shellFolders, "Desktop", DesktopFolder(configHome)},
      {true, classes + kWebBrowser2Clsid + "\\InprocServer32", "", "libwebkit2gtk-4.1.so.0"},
      {true, classes + kWebBrowserClsid + "\\InprocServer32", "", "libwebkit2gtk-4.0.so.37"},
  };
}

void WriteSeed(sqlite3* db) {
  for (const SeedValue& value : SeedValues()) {
    std::vector<std::string> parts;
    SplitKeyPath(value.key.c_str(), &parts);
    bool created = false;
    // Several seed values share one key, so this also runs for a path that an earlier pass has
    // already handled.
    int64_t key = CreateKey(db, value.machine ? kMachineRootId : kUserRootId, parts, &created);
    // The added 1 counts the zero that c_str() supplies, so a text of 3 characters is stored as 4
    // bytes.
    WriteValue(db, key, value.name, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
               value.text.size() + 1);
  }
}

}  // namespace tv::registry

std::string SeededControlLibrary(const std::string& clsid) {
  const std::string key = AnsiLower("Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32");
  for (const tv::registry::SeedValue& value : tv::registry::SeedValues()) {
    // Both keys are lower-cased, so the letter case of clsid does not matter. The empty name picks
    // the key's default value; an id without a seed gives an empty string.
    if (value.machine && value.name.empty() && AnsiLower(value.key) == key) return value.text;
  }
  return {};
}
