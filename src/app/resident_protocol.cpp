#include "app/resident_protocol.h"

#include "platform/ipc/runtime_dir.h"

#include <sys/stat.h>
#include <sys/un.h>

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

// The program file (its path, file and time). realpath and stat of /proc/self/exe name the
// running file itself; one replaced since it started names nothing.
std::string ProgramText(const char* program) {
  char* real = realpath(program, nullptr);
  struct stat st {};
  std::string text = "program-\n";
  if (real != nullptr && stat(program, &st) == 0) {
    text = "program=" + std::string(real) + " " + std::to_string(st.st_dev) + ":" +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  std::free(real);
  return text;
}

void Append(std::string* pOut, const std::string& field) {
  *pOut += field;
  *pOut += '\0';
}

}  // namespace

std::string SpareSocketPath(const char* viewerProgram) {
  // A refused folder is the viewer's to say, as it is about to use it.
  const std::string folder = RuntimeDirUnsaid();
  if (folder.empty()) return {};
  std::string path = folder + "/spare-" +
                     NameHash(ProgramText(viewerProgram) + PageEnvironmentText()).substr(0, 32) +
                     ".sock";
  return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

std::string SpareMutexName(const std::string& socketPath) {
  return "TarnviewSpare" + socketPath;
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
