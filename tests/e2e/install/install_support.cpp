/*
 * Installs the build through `cmake --install` and runs programs as child processes, handing back
 * exit status and output as plain values for the tests to compare. The installs themselves go
 * through RunProgram, which keeps its capture files in the scratch folder, so that folder comes
 * into being before the first child starts. Folder and installed trees are function-local statics:
 * made at first use, shared by the tests of one process and not retried after a failure, which
 * shows as an empty string. The expected file lists and the walk over a real tree are both sorted,
 * so that tests can compare them as whole vectors.
 */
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
  // ScratchFolder() makes the folder when no test has asked for it yet, so a run that never used
  // it creates and removes an empty one. The error code keeps a failed removal from throwing after
  // the tests have finished.
  void TearDown() override {
    if (!ScratchFolder().empty()) {
      std::error_code ignored;
      fs::remove_all(ScratchFolder(), ignored);
    }
  }
};
// Registered during static initialisation, before RUN_ALL_TESTS; googletest owns the object and
// deletes it.
const auto* const g_cleaner = ::testing::AddGlobalTestEnvironment(new ScratchCleaner);

// Builds the child's environment from this process's own. Removal comes before setting, so a name
// in both lists ends up set. An entry is split at its first '=': "A=b=c" gives the name A and the
// value "b=c".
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

// Called for the two cmake layouts only. Each argument is its own argv element with no shell
// between, so the blanks in the prefix need no quoting.
std::string InstallInto(Layout layout) {
  const std::string scratch = ScratchFolder();
  std::vector<std::string> args{"--install", TARNVIEW_BUILD_DIR};
  RunOptions options;
  std::string top;
  if (layout == Layout::kPrefixWithBlanks) {
    top = scratch + "/My Apps/Tarn View";
    args.insert(args.end(), {"--prefix", top});
    // An inherited DESTDIR would be put in front of the prefix, and the files would land somewhere
    // other than in top.
    options.unset.push_back("DESTDIR");
  } else {
    const std::string stage = scratch + "/stage";
    top = stage + "/opt/tarnview";
    args.insert(args.end(), {"--prefix", "/opt/tarnview"});
    options.set.emplace_back("DESTDIR", stage);
  }
  RunResult result = RunProgram(CMAKE_COMMAND_PATH, args, options);
  // An empty status also differs from 0, so a cmake that could not start or ran out of time counts
  // as failed too.
  if (result.status != 0) {
    std::fprintf(stderr, "cmake --install (%s) failed: %s\n", NameOf(layout),
                 Describe(result).c_str());
    return {};
  }
  return top;
}

std::string UnpackedPackage() {
  const std::string top = TARNVIEW_PACKAGE_DIR "/unpacked/usr";
  if (!fs::is_regular_file(top + "/bin/tarnview")) {
    std::fprintf(stderr, "no unpacked package in %s: the test install_e2e_PackageBuild makes it\n",
                 TARNVIEW_PACKAGE_DIR);
    return {};
  }
  return top;
}

}  // namespace

const char* NameOf(Layout layout) {
  switch (layout) {
    case Layout::kPrefixWithBlanks:
      return "PrefixWithBlanks";
    case Layout::kStagedInDestdir:
      return "StagedInDestdir";
    case Layout::kDebianPackage:
      return "DebianPackage";
  }
  return "";
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "tarnview-install.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }();
  return folder;
}

// The first call, for whichever layout, performs both installs and looks for the package, so a
// message on stderr may concern a layout other than the one asked for.
const std::string& InstalledTop(Layout layout) {
  static const std::string prefixWithBlanks = InstallInto(Layout::kPrefixWithBlanks);
  static const std::string staged = InstallInto(Layout::kStagedInDestdir);
  static const std::string package = UnpackedPackage();
  switch (layout) {
    case Layout::kPrefixWithBlanks:
      return prefixWithBlanks;
    case Layout::kStagedInDestdir:
      return staged;
    case Layout::kDebianPackage:
      return package;
  }
  return package;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  static int s_serial = 0;
  const std::string base = ScratchFolder() + "/run." + std::to_string(++s_serial);
  const std::string outFile = base + ".out";
  const std::string errFile = base + ".err";

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // argv and envp only point into argStore and envStore. The pointers are taken once each store is
  // complete, because growing a vector moves its strings; both stores must live until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = Environment(options);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added, before it executes the
  // program. Reading standard input gives end of file at once, so no program can wait for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  switch (options.stdoutTo) {
    case Stdout::kCaptured:
      posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
    case Stdout::kFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Stdout::kClosed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!options.folder.empty()) {
    // The folder changes before the program is executed, so a relative program path is looked up
    // from options.folder. posix_spawn does not search PATH.
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  RunResult result;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno. The status stays empty, and err
  // carries the reason in place of the program's own output.
  if (rc != 0) {
    result.err = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  int status = 0;
  pid_t ended = 0;
  // WNOHANG returns 0 while the child still runs. Polling every 20 ms allows a deadline, at the
  // price of up to about 20 ms added to a short run.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still 0 means that the time ran out. The second waitpid blocks until the killed child is
  // reaped, and the status stays empty, as it does for a child ended by a signal.
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (ended == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  // With kFull or kClosed no output file was made: ReadFile then gives an empty string, and
  // fs::remove on a missing file just returns false.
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

// A file that cannot be opened reads as an empty string, the same as an empty file.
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
    // is_directory follows links, so the second test is what lists a link to a folder as an entry;
    // the iterator does not descend into it.
    if (!it->is_directory(error) || it->is_symlink(error)) {
      files.push_back(fs::relative(it->path(), folder).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ExpectedPrograms() {
  return {"bin/tarnview", "bin/tarnview-recall", "bin/tarnview-reg",
          "lib/tarnview/Orv/Dashvane.exe", "lib/tarnview/tarnview-viewer"};
}

std::vector<std::string> ExpectedFiles(Layout layout) {
  std::vector<std::string> files = ExpectedPrograms();
  files.insert(files.end(), {
                                "lib/tarnview/Orv/Tessline.cfg",
                                "lib/tarnview/Orv/Tessline.str",
                                kEngineBindModule,
                                "share/applications/tarnview.desktop",
                                "share/doc/tarnview/README.md",
                                "share/icons/hicolor/128x128/apps/tarnview.png",
                                "share/icons/hicolor/32x32/apps/tarnview.png",
                                "share/icons/hicolor/48x48/apps/tarnview.png",
                                "share/icons/hicolor/64x64/apps/tarnview.png",
                                "share/man/man1/tarnview-recall.1.gz",
                                "share/man/man1/tarnview-reg.1.gz",
                                "share/man/man1/tarnview.1.gz",
                            });
  // Every page of the source tree's docs/ goes along with the README that links to it.
  for (const auto& entry : fs::directory_iterator(std::string(TARNVIEW_SOURCE_DIR) + "/docs")) {
    if (entry.path().extension() == ".md") {
      files.push_back("share/doc/tarnview/docs/" + entry.path().filename().string());
    }
  }
  if (layout != Layout::kDebianPackage) {
    files.push_back("share/doc/tarnview/LICENSE");
  } else {
    // The package's own documents: the licence is its copyright file. debhelper compresses the
    // documents larger than 4 kB.
    files.insert(files.end(), {"share/doc/tarnview/changelog.gz", "share/doc/tarnview/copyright"});
    const std::string docs = "share/doc/tarnview/";
    for (std::string& file : files) {
      if (file.rfind(docs, 0) == 0 && file.ends_with(".md") &&
          fs::file_size(TARNVIEW_SOURCE_DIR "/" + file.substr(docs.size())) > 4096) {
        file += ".gz";
      }
    }
  }
  // Sorted last, after names were appended and suffixes added, to match the order of FilesBelow
  // and of the path-keyed map in the package test.
  std::sort(files.begin(), files.end());
  return files;
}

bool IsExpectedProgram(const std::string& relative) {
  const std::vector<std::string> programs = ExpectedPrograms();
  return std::find(programs.begin(), programs.end(), relative) != programs.end();
}
