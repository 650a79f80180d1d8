#include "install_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Removes the scratch folder once every test has run.
class ScratchCleaner : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!ScratchFolder().empty()) {
      std::error_code ignored;
      fs::remove_all(ScratchFolder(), ignored);
    }
  }
};
const auto* const g_cleaner = ::testing::AddGlobalTestEnvironment(new ScratchCleaner);

std::vector<std::string> Environment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& name : options.unset) vars.erase(name);
  for (const auto& [name, value] : options.set) vars[name] = value;
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

std::string InstallInto(Layout layout) {
  const std::string scratch = ScratchFolder();
  std::vector<std::string> args{"--install", TARNVIEW_BUILD_DIR};
  RunOptions options;
  std::string top;
  if (layout == Layout::kPrefixWithBlanks) {
    top = scratch + "/My Apps/Tarn View";
    args.insert(args.end(), {"--prefix", top});
    options.unset.push_back("DESTDIR");
  } else {
    const std::string stage = scratch + "/stage";
    top = stage + "/opt/tarnview";
    args.insert(args.end(), {"--prefix", "/opt/tarnview"});
    options.set.emplace_back("DESTDIR", stage);
  }
  RunResult result = RunProgram(CMAKE_COMMAND_PATH, args, options);
  if (result.status != 0) {
    std::fprintf(stderr, "cmake --install (%s) failed: %s\n", NameOf(layout),
                 Describe(result).c_str());
    return {};
  }
  return top;
}

}  // namespace

const char* NameOf(Layout layout) {
  return layout == Layout::kPrefixWithBlanks ? "PrefixWithBlanks" : "StagedInDestdir";
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "tarnview-install.XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }();
  return folder;
}

const std::string& InstalledTop(Layout layout) {
  static const std::string prefixWithBlanks = InstallInto(Layout::kPrefixWithBlanks);
  static const std::string staged = InstallInto(Layout::kStagedInDestdir);
  return layout == Layout::kPrefixWithBlanks ? prefixWithBlanks : staged;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  static int s_serial = 0;
  const std::string base = ScratchFolder() + "/run." + std::to_string(++s_serial);
  const std::string outFile = base + ".out";
  const std::string errFile = base + ".err";

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = Environment(options);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  RunResult result;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (ended == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

std::string Describe(const RunResult& result) {
  return "exit status " + (result.status ? std::to_string(*result.status) : "none") +
         "\n--- stdout:\n" + result.out + "--- stderr:\n" + result.err;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory(error) || it->is_symlink(error)) {
      files.push_back(fs::relative(it->path(), folder).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ExpectedFiles() {
  std::vector<std::string> files{
      "bin/tarnview",
      "bin/tarnview-recall",
      "bin/tarnview-reg",
      "lib/tarnview/Orv/Dashvane.exe",
      "lib/tarnview/Orv/Tessline.cfg",
      "lib/tarnview/Orv/Tessline.str",
      "lib/tarnview/tarnview-engine-bind.so",
      "share/applications/tarnview.desktop",
      "share/doc/tarnview/README.md",
      "share/icons/hicolor/128x128/apps/tarnview.png",
      "share/icons/hicolor/32x32/apps/tarnview.png",
      "share/icons/hicolor/64x64/apps/tarnview.png",
      "share/man/man1/tarnview-recall.1.gz",
      "share/man/man1/tarnview-reg.1.gz",
      "share/man/man1/tarnview.1.gz",
  };
  // Every page of the source tree's docs/ goes along with the README that links to it.
  for (const auto& entry : fs::directory_iterator(std::string(TARNVIEW_SOURCE_DIR) + "/docs")) {
    if (entry.path().extension() == ".md") {
      files.push_back("share/doc/tarnview/docs/" + entry.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsExpectedProgram(const std::string& relative) {
  return relative.rfind("bin/", 0) == 0 || relative == "lib/tarnview/Orv/Dashvane.exe";
}
