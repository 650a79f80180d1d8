// The installed tree as a user gets it from `cmake --install`, at a PREFIX with blanks and
// staged below DESTDIR, and from the Debian package: every file in its place and nothing else,
// no trace of the build folder, the programs answering --help and --version without a display
// and saying so when their output cannot be written, man pages that render without warnings
// and a desktop entry that desktops accept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "install_support.h"

namespace {

class InstalledTree : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    top = InstalledTop(GetParam());
    ASSERT_FALSE(top.empty()) << "the build could not be installed (see stderr)";
  }
  std::string top;
};

TEST_P(InstalledTree, HoldsEveryFileInItsPlaceAndNothingElse) {
  EXPECT_EQ(FilesBelow(top), ExpectedFiles(GetParam()));
  for (const std::string& file : ExpectedFiles(GetParam())) {
    struct stat st {};
    ASSERT_EQ(stat((top + "/" + file).c_str(), &st), 0) << file;
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, IsExpectedProgram(file))
        << file << " has mode " << std::oct << (st.st_mode & 07777);
  }
}

TEST_P(InstalledTree, NoFileNamesTheBuildOrSourceFolder) {
  for (const std::string& file : FilesBelow(top)) {
    const std::string bytes = ReadFile(top + "/" + file);
    EXPECT_FALSE(bytes.empty()) << file << " is empty";
    for (const std::string folder :
         {TARNVIEW_BUILD_DIR, TARNVIEW_SOURCE_DIR, TARNVIEW_PACKAGE_DIR "/source/tarnview"}) {
      EXPECT_EQ(bytes.find(folder), std::string::npos) << file << " names " << folder;
    }
  }
}

struct InfoCase {
  const char* name;
  const char* program;  // below the tree's top
  std::vector<std::string> args;
  int status;
  std::vector<std::string> outHas;  // texts that stdout holds (none: stdout is empty)
  std::vector<std::string> errHas;  // texts that stderr holds (none: stderr is empty)
};

const std::string kVersion = TARNVIEW_VERSION;
// The line under the version in every program's --version.
const std::string kCopyright = "Copyright (C) " TARNVIEW_YEAR " the Tarnview developers.\n";
const std::string kLicence = "License MIT";

const InfoCase kInfoCases[] = {
    {"ViewerVersion",
     "bin/tarnview",
     {"--version"},
     0,
     {"tarnview " + kVersion + "\n" + kCopyright, kLicence},
     {}},
    {"ViewerHelp",
     "bin/tarnview",
     {"--help"},
     0,
     {"usage: tarnview", "/Title=", "/Size=", "/Pos=", "/Toolbar=", "/Style=", "/Recall=", "/ontop",
      "--version", "$TARNVIEW_REGISTRY", "registry.db", "$TARNVIEW_RUNTIME_DIR",
      "$XDG_RUNTIME_DIR/tarnview", "/tmp/tarnview-UID"},
     {}},
    // Anything more than the one option is a page and its options: the viewer then needs the
    // display it does not have.
    {"ViewerHelpWithAnOptionIsAPage", "bin/tarnview", {"--help", "/Title=x"}, 1, {}, {"DISPLAY"}},
    {"ViewerVersionTwiceIsAPage", "bin/tarnview", {"--version", "--version"}, 1, {}, {"DISPLAY"}},
    {"RegVersion",
     "bin/tarnview-reg",
     {"--version"},
     0,
     {"tarnview-reg " + kVersion + "\n" + kCopyright, kLicence},
     {}},
    {"RegHelp",
     "bin/tarnview-reg",
     {"--help"},
     0,
     {"usage: tarnview-reg get KEY", "set KEY NAME TYPE DATA", "$TARNVIEW_REGISTRY"},
     {}},
    {"RegWrongCall", "bin/tarnview-reg", {"fetch", "HKCU\\x"}, 2, {}, {"usage: tarnview-reg"}},
    {"RegNoCommand", "bin/tarnview-reg", {}, 2, {}, {"usage: tarnview-reg"}},
    {"RecallVersion",
     "bin/tarnview-recall",
     {"--version"},
     0,
     {"tarnview-recall " + kVersion + "\n" + kCopyright, kLicence},
     {}},
    {"RecallHelp",
     "bin/tarnview-recall",
     {"--help"},
     0,
     {"usage: tarnview-recall", "--window ID", "--command-line TEXT", "set ID [--hide]"},
     {}},
    {"RecallWrongCall",
     "bin/tarnview-recall",
     {"--window", "12", "ask"},
     2,
     {},
     {"usage: tarnview-recall"}},
    {"RecallNoArguments", "bin/tarnview-recall", {}, 2, {}, {"usage: tarnview-recall"}},
    {"AboutVersion",
     "lib/tarnview/Orv/Dashvane.exe",
     {"--version"},
     0,
     {"Dashvane.exe " + kVersion + "\n" + kCopyright, kLicence},
     {}},
    {"AboutHelp",
     "lib/tarnview/Orv/Dashvane.exe",
     {"--help"},
     0,
     {"usage: Dashvane.exe CONFIGURATION-FILE", "--help | --version"},
     {}},
    {"AboutNoArguments", "lib/tarnview/Orv/Dashvane.exe", {}, 2, {}, {"usage: Dashvane.exe"}},
    {"RecallHelpWithMore",
     "bin/tarnview-recall",
     {"--help", "query"},
     2,
     {},
     {"usage: tarnview-recall"}},
};

TEST_P(InstalledTree, ProgramsAnswerHelpAndVersionWithoutADisplay) {
  const RunOptions noDisplay{ScratchFolder(), {"DISPLAY", "WAYLAND_DISPLAY"}, {}};
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(top + "/" + c.program, c.args, noDisplay);
    EXPECT_EQ(r.status, c.status) << Describe(r);
    for (const auto& [stream, wanted] :
         {std::pair{&r.out, &c.outHas}, std::pair{&r.err, &c.errHas}}) {
      if (wanted->empty()) {
        EXPECT_EQ(*stream, "") << Describe(r);
      }
      for (const std::string& text : *wanted) {
        EXPECT_NE(stream->find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                         << Describe(r);
      }
    }
  }
}

struct WriteCase {
  const char* program;  // below the tree's top
  std::vector<std::string> args;
};
// Each program's output of each kind: the help and version texts, and a registry value.
const WriteCase kWriteCases[] = {
    {"bin/tarnview", {"--version"}},
    {"bin/tarnview", {"--help"}},
    {"bin/tarnview-reg", {"--version"}},
    {"bin/tarnview-reg", {"--help"}},
    {"bin/tarnview-reg",
     {"get", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"}},
    {"bin/tarnview-reg", {"list", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"}},
    {"bin/tarnview-recall", {"--version"}},
    {"bin/tarnview-recall", {"--help"}},
    {"lib/tarnview/Orv/Dashvane.exe", {"--version"}},
    {"lib/tarnview/Orv/Dashvane.exe", {"--help"}},
};

// Output that cannot be written is an error, said in one line, as coreutils say it; a program
// that writes nothing does not mind a closed stdout.
TEST_P(InstalledTree, ProgramsSayWhenTheirOutputCannotBeWritten) {
  const std::string registry = ScratchFolder() + "/write-errors-" + NameOf(GetParam()) + ".db";
  for (const Stdout target : {Stdout::kFull, Stdout::kClosed}) {
    for (const WriteCase& c : kWriteCases) {
      const std::string name = std::filesystem::path(c.program).filename().string();
      SCOPED_TRACE(name + " " + c.args[0] + (target == Stdout::kFull ? " > /dev/full" : " >&-"));
      const RunResult r = RunProgram(top + "/" + c.program, c.args,
                                     {ScratchFolder(),
                                      {"DISPLAY", "WAYLAND_DISPLAY"},
                                      {{"TARNVIEW_REGISTRY", registry}},
                                      target});
      EXPECT_EQ(r.status, 1) << Describe(r);
      const std::string reason =
          target == Stdout::kFull ? "No space left on device" : "Bad file descriptor";
      EXPECT_EQ(r.err, name + ": write error: " + reason + "\n") << Describe(r);
    }
  }
  const RunResult quiet = RunProgram(
      top + "/bin/tarnview-reg", {"set", "HKCU\\Software\\Tarnview test", "v", "REG_SZ", "x"},
      {ScratchFolder(), {}, {{"TARNVIEW_REGISTRY", registry}}, Stdout::kClosed});
  EXPECT_EQ(quiet.status, 0) << Describe(quiet);
  EXPECT_EQ(quiet.err, "") << Describe(quiet);
}

// hardening-check on every program, of every build (the Debian package's flags come from
// dpkg-buildflags, the others' from the build's own). FORTIFY needs an optimising build.
// Control-flow protection is checked on the objects the programs are linked from: a program
// carries the processor's IBT/SHSTK mark only when every object linked in carries it, and the
// C library start files of Debian 12 (Scrt1.o, crti.o) do not, so hardening-check says "no"
// there for every program of the system.
TEST_P(InstalledTree, EveryProgramIsHardened) {
  const bool optimised =
      GetParam() == Layout::kDebianPackage || std::string_view(TARNVIEW_BUILD_TYPE) != "Debug";
  for (const std::string& program : ExpectedPrograms()) {
    SCOPED_TRACE(program);
    const RunResult r = RunProgram("/usr/bin/hardening-check", {top + "/" + program});
    std::vector<std::string> features{" Position Independent Executable: yes",
                                      " Stack protected: yes", " Read-only relocations: yes",
                                      " Immediate binding: yes"};
    if (optimised) features.push_back(" Fortify Source functions: yes");
    for (const std::string& feature : features) {
      EXPECT_NE(r.out.find(feature), std::string::npos) << Describe(r);
    }
  }
#if defined(__x86_64__)
  const std::string build = GetParam() == Layout::kDebianPackage ? TARNVIEW_PACKAGE_DIR
                                "/source/tarnview"
                                                                 : TARNVIEW_BUILD_DIR;
  // The objects that the build links now, as its link commands name them (a folder built
  // earlier may hold objects of files that are gone). A link command runs in the folder that
  // holds the target's CMakeFiles/.
  // The package builds below the build folder (the package test's, and the reproducibility
  // test's, which may be running now) are not the build's own.
  const std::string packages = TARNVIEW_PACKAGE_DIR;
  const bool bInPackage = build.rfind(packages, 0) == 0;
  std::vector<std::string> objects;
  for (auto it = std::filesystem::recursive_directory_iterator(build);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::filesystem::directory_entry& entry = *it;
    if (!bInPackage && entry.is_directory() && entry.path().string().rfind(packages, 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.path().filename() != "link.txt") continue;
    const std::filesystem::path folder = entry.path().parent_path().parent_path().parent_path();
    std::ifstream in(entry.path());
    for (std::string word; in >> word;) {
      if (word.size() < 2 || word.compare(word.size() - 2, 2, ".o") != 0) continue;
      const std::filesystem::path object = (folder / word).lexically_normal();
      if (std::filesystem::exists(object)) objects.push_back(object.string());
    }
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  ASSERT_FALSE(objects.empty()) << "no object files below " << build;
  // One readelf for all: it heads each object's notes with "File: OBJECT".
  std::vector<std::string> args{"-n"};
  args.insert(args.end(), objects.begin(), objects.end());
  const std::string notes = "\n" + RunProgram("/usr/bin/readelf", args).out;
  for (const std::string& object : objects) {
    const size_t at = notes.find("\nFile: " + object + "\n");
    ASSERT_NE(at, std::string::npos) << "readelf said nothing of " << object;
    const std::string own = notes.substr(at + 1, notes.find("\nFile: ", at + 1) - at - 1);
    EXPECT_NE(own.find("x86 feature: IBT, SHSTK"), std::string::npos)
        << object << " is built without -fcf-protection";
  }
#endif
}

TEST_P(InstalledTree, AboutFileCarriesTheProgramsVersion) {
  const std::string cfg = ReadFile(top + "/lib/tarnview/Orv/Tessline.cfg");
  EXPECT_NE(cfg.find("\nVersion=" + kVersion + "\n"), std::string::npos) << cfg;
}

// man -l renders each page, with groff's warnings on, and says nothing on stderr.
TEST_P(InstalledTree, ManPagesRenderWithoutWarnings) {
  const std::map<std::string, std::vector<std::string>> pages{
      {"tarnview",
       {"/Title=", "/Recall=", "TARNVIEW_REGISTRY", "TARNVIEW_RUNTIME_DIR", "EXIT STATUS",
        "EXAMPLES", "FILES", "PAGE KEYS", "lib/tarnview", "registry.db", "hsts-storage.sqlite",
        "storage/", "~/.cache/tarnview/"}},
      {"tarnview-reg", {"get", "REG_BINARY", "TARNVIEW_REGISTRY", "EXIT STATUS", "EXAMPLES"}},
      {"tarnview-recall", {"--command-line", "--hide", "EXIT STATUS", "EXAMPLES"}},
  };
  for (const auto& [page, texts] : pages) {
    SCOPED_TRACE(page);
    const RunResult r =
        RunProgram("/usr/bin/man",
                   {"--warnings=w", "-P", "cat", "-l", top + "/share/man/man1/" + page + ".1.gz"},
                   {ScratchFolder(), {}, {{"MANWIDTH", "80"}, {"LANG", "C.UTF-8"}}});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.err, "") << Describe(r);
    EXPECT_NE(r.out.find("tarnview " + kVersion), std::string::npos) << r.out;
    // The footer's date is the version's, the same in every build.
    EXPECT_NE(r.out.find(TARNVIEW_DATE), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COPYRIGHT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("MIT licence"), std::string::npos) << r.out;
    for (const std::string& text : texts) {
      EXPECT_NE(r.out.find(text), std::string::npos) << "no \"" << text << "\" in\n" << r.out;
    }
  }
}

TEST_P(InstalledTree, DesktopEntryIsValidAndNamesTheInstalledIcon) {
  const std::string entry = top + "/share/applications/tarnview.desktop";
  const RunResult r = RunProgram("/usr/bin/desktop-file-validate", {entry});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out + r.err, "") << Describe(r);
  const std::string text = ReadFile(entry);
  for (const char* line : {"\nExec=tarnview %u\n", "\nNoDisplay=true\n", "\nStartupNotify=true\n",
                           "\nIcon=tarnview\n", "\nStartupWMClass=Tarnview\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "no " << line << " in\n" << text;
  }
  // Each icon is a PNG of the size its folder names (the width and height of its IHDR chunk).
  for (unsigned size : {32u, 48u, 64u, 128u}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = ReadFile(top + "/share/icons/hicolor/" + name + "/apps/tarnview.png");
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    auto be32 = [&](size_t at) {
      return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
             (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), size) << name << " width";
    EXPECT_EQ(be32(20), size) << name << " height";
  }
}

INSTANTIATE_TEST_SUITE_P(Install, InstalledTree,
                         ::testing::Values(Layout::kPrefixWithBlanks, Layout::kStagedInDestdir,
                                           Layout::kDebianPackage),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
