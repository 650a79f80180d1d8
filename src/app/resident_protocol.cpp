#include "app/resident_protocol.h"

#include "platform/ipc/runtime_dir.h"
#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The variables whose values a page's look or behaviour depends on: the display and its
// scale, the user's folders and registry (the settings the viewer reads), the language, the
// session bus and accessibility, the programs a page's links may start, the time zone and the
// engine's and the graphics stack's own switches. A start whose values differ from a spare's
// never meets it.
constexpr const char* kPageEnvironment[] = {
    "DISPLAY",
    "XAUTHORITY",
    "HOME",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR",
    "XDG_CONFIG_DIRS",
    "XDG_DATA_DIRS",
    "TARNVIEW_REGISTRY",
    "TARNVIEW_RUNTIME_DIR",
    "LANG",
    "LANGUAGE",
    "GDK_SCALE",
    "GDK_DPI_SCALE",
    "GDK_BACKEND",
    "GDK_GL",
    "GTK_THEME",
    "G_MESSAGES_DEBUG",
    "DBUS_SESSION_BUS_ADDRESS",
    "NO_AT_BRIDGE",
    "PATH",
    "TZ",
    "LIBGL_ALWAYS_SOFTWARE",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
};
// Whole families: every LC_ value, and the engine's own switches.
constexpr const char* kPageEnvironmentPrefixes[] = {"LC_", "WEBKIT_"};

std::string PageEnvironmentText() {
  std::vector<std::string> entries;
  for (const char* name : kPageEnvironment) {
    const char* value = std::getenv(name);
    entries.push_back(std::string(name) + (value != nullptr ? "=" + std::string(value) : "-"));
  }
  for (char** p = environ; *p != nullptr; ++p) {
    for (const char* prefix : kPageEnvironmentPrefixes) {
      if (std::strncmp(*p, prefix, std::strlen(prefix)) == 0) entries.emplace_back(*p);
    }
  }
  // The families in a fixed order, whatever order the environment has them in.
  std::sort(entries.begin() + std::size(kPageEnvironment), entries.end());
  std::string text;
  for (const std::string& entry : entries) text += entry + '\n';
  return text;
}

// The program file itself (its path, file and time): a spare of another copy or build of the
// program, an installed one beside a build say, never serves this one.
std::string ProgramText() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  struct stat st {};
  if (n <= 0 || stat(self, &st) != 0) return "program-\n";
  return "program=" + std::string(self) + " " + std::to_string(st.st_dev) + ":" +
         std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "\n";
}

void Append(std::string* pOut, const std::string& field) {
  *pOut += field;
  *pOut += '\0';
}

}  // namespace

const std::string& SpareSocketPath() {
  static const std::string path = [] {
    const std::string folder = RuntimeDir();
    if (folder.empty()) return std::string();
    std::string candidate = folder + "/spare-" +
                            NameHash(ProgramText() + PageEnvironmentText()).substr(0, 32) + ".sock";
    return candidate.size() < sizeof(sockaddr_un::sun_path) ? candidate : std::string();
  }();
  return path;
}

std::string SpareMutexName() {
  return "TarnviewSpare" + SpareSocketPath();
}

DWORD ResidentSeconds() {
  DWORD dwSeconds = 600;
  DWORD cb = sizeof(dwSeconds);
  DWORD dwValue = 0;
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Orrinvale\\Tarnview", "ResidentSeconds",
                   RRF_RT_REG_DWORD, nullptr, &dwValue, &cb) == ERROR_SUCCESS &&
      cb == sizeof(dwValue)) {
    dwSeconds = dwValue;
  }
  return dwSeconds;
}

std::string EncodeRequest(const StartRequest& request) {
  std::string out;
  Append(&out, "start");
  Append(&out, std::to_string(request.pid));
  Append(&out, request.folder);
  Append(&out, request.startupId);
  Append(&out, std::to_string(request.args.size()));
  for (const std::string& arg : request.args) Append(&out, arg);
  return out;
}

std::optional<StartRequest> DecodeRequest(const std::string& payload) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < payload.size()) {
    const size_t end = payload.find('\0', start);
    if (end == std::string::npos) return std::nullopt;  // every field ends with a zero
    fields.push_back(payload.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() < 5 || fields[0] != "start") return std::nullopt;
  const std::optional<int> pid = NumberAfter(fields[1], "");
  const std::optional<int> count = NumberAfter(fields[4], "");
  if (!pid || *pid <= 0 || !count || *count < 1 ||
      fields.size() != 5 + static_cast<size_t>(*count)) {
    return std::nullopt;
  }
  StartRequest request;
  request.pid = *pid;
  request.folder = fields[2];
  request.startupId = fields[3];
  request.args.assign(fields.begin() + 5, fields.end());
  return request;
}

std::optional<int> NumberAfter(const std::string& message, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (message.compare(0, n, prefix) != 0 || message.size() == n || message.size() > n + 9) {
    return std::nullopt;
  }
  int value = 0;
  for (size_t i = n; i < message.size(); ++i) {
    if (message[i] < '0' || message[i] > '9') return std::nullopt;
    value = value * 10 + (message[i] - '0');
  }
  return value;
}
