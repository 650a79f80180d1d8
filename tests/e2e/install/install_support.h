// What the install tests share: the build installed into a scratch folder as a user installs it
// (`cmake --install`) or as the Debian package unpacks (build-package, the test fixture that
// runs first), programs run with their output captured, files read back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a tree was installed.
enum class Layout {
  kPrefixWithBlanks,  // cmake --install BUILD --prefix "<scratch>/My Apps/Tarn View"
  kStagedInDestdir,   // DESTDIR=<scratch>/stage cmake --install BUILD --prefix /opt/tarnview
  kDebianPackage,     // dpkg-buildpackage's tarnview_*.deb, dpkg-deb -x into a folder: its usr/
};
const char* NameOf(Layout layout);

// The installed tree's top (PREFIX, below DESTDIR when staged), installed once per process into
// a scratch folder that is removed when the tests end, or the unpacked package's usr/; empty when
// the install failed or the package is not there (the reason goes to stderr).
const std::string& InstalledTop(Layout layout);

// A scratch folder of this process (made once, removed when the tests end).
const std::string& ScratchFolder();

// Where a program's standard output goes.
enum class Stdout {
  kCaptured,  // a file, read back into RunResult::out
  kFull,      // /dev/full: every write fails with ENOSPC
  kClosed,    // no file descriptor 1 at all
};
struct RunOptions {
  std::string folder;                                    // current folder; "": the test's
  std::vector<std::string> unset;                        // variables taken away
  std::vector<std::pair<std::string, std::string>> set;  // variables set
  Stdout stdoutTo = Stdout::kCaptured;
};
struct RunResult {
  std::optional<int> status;  // the exit status; nothing when killed or not ended in time
  std::string out;
  std::string err;
};
// Runs the program (a path) with these arguments and waits for it to end (at most 300 s).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});
std::string Describe(const RunResult& result);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The files (and symbolic links) below the folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);

// What an install holds, relative to its PREFIX, sorted; the programs are executable.
std::vector<std::string> ExpectedFiles(Layout layout);
bool IsExpectedProgram(const std::string& relative);
// The ELF programs of an install, relative to its PREFIX.
std::vector<std::string> ExpectedPrograms();
// The viewer's engine-bind module, the one ELF file of an install that is no program.
inline constexpr const char* kEngineBindModule = "lib/tarnview/tarnview-engine-bind.so";
