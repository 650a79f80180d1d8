// The Debian package that `dpkg-buildpackage -us -uc -b` makes (the fixture build-package, from
// a copy of the source tree), read back with the system's own tools: its control fields (library
// dependencies computed, the engine recommended), its files with their owners and modes, its
// debug-symbols package, and what lintian says of both packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "install_support.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const RunResult arch = RunProgram("/usr/bin/dpkg", {"--print-architecture"});
    ASSERT_EQ(arch.status, 0) << Describe(arch);
    s_arch = Trimmed(arch.out);
    const std::string made = TARNVIEW_PACKAGE_DIR "/source/";
    s_deb = made + "tarnview_" TARNVIEW_VERSION "_" + s_arch + ".deb";
    s_dbgsym = made + "tarnview-dbgsym_" TARNVIEW_VERSION "_" + s_arch + ".deb";
  }
  void SetUp() override {
    for (const std::string& deb : {s_deb, s_dbgsym}) {
      ASSERT_TRUE(std::filesystem::is_regular_file(deb))
          << deb << " was not made; see " TARNVIEW_PACKAGE_DIR "/build.log";
    }
  }

  static std::string Field(const std::string& deb, const std::string& name) {
    const RunResult r = RunProgram("/usr/bin/dpkg-deb", {"-f", deb, name});
    EXPECT_EQ(r.status, 0) << Describe(r);
    return Trimmed(r.out);
  }

  // The files of a package as tar lists them, "-rwxr-xr-x root/root 1234 2026-01-01 10:00
  // ./usr/bin/tarnview": path below / -> the line.
  static std::map<std::string, std::string> Contents(const std::string& deb) {
    const RunResult r = RunProgram("/usr/bin/dpkg-deb", {"-c", deb});
    EXPECT_EQ(r.status, 0) << Describe(r);
    std::map<std::string, std::string> files;
    for (const std::string& line : Lines(r.out)) {
      const size_t at = line.find(" ./");
      if (line.empty() || line[0] == 'd' || at == std::string::npos) continue;
      files[line.substr(at + 3)] = line;
    }
    return files;
  }

  static inline std::string s_arch;
  static inline std::string s_deb;
  static inline std::string s_dbgsym;
};

const std::string kTop = TARNVIEW_PACKAGE_DIR "/unpacked/usr/";

// The GNU build id of an ELF program, as readelf prints it.
std::string BuildIdOf(const std::string& program) {
  const RunResult r = RunProgram("/usr/bin/readelf", {"-n", program});
  EXPECT_EQ(r.status, 0) << Describe(r);
  const std::string label = "Build ID: ";
  const size_t at = r.out.find(label);
  return at == std::string::npos ? "" : Trimmed(Lines(r.out.substr(at + label.size()))[0]);
}

TEST_F(Package, ControlFieldsNameThePackageItsVersionAndWhatItNeeds) {
  const std::map<std::string, std::string> exact{
      {"Package", "tarnview"},
      {"Version", TARNVIEW_VERSION},
      {"Architecture", s_arch},
      {"Recommends", "libwebkit2gtk-4.1-0"},
      {"Suggests", "libwebkit2gtk-4.0-37"},
      {"Section", "web"},
      {"Priority", "optional"},
  };
  for (const auto& [name, value] : exact) EXPECT_EQ(Field(s_deb, name), value) << name;
  EXPECT_NE(Field(s_deb, "Maintainer").find('@'), std::string::npos) << Field(s_deb, "Maintainer");
  EXPECT_FALSE(Field(s_deb, "Description").empty());
  // Computed from the programs' libraries: the toolkit, X, SQLite and the C library; the engine,
  // loaded at run time, is not among them.
  const std::string depends = Field(s_deb, "Depends");
  for (const char* package : {"libc6", "libgtk-3-0", "libx11-6", "libsqlite3-0", "libglib2.0-0"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << "Depends: " << depends;
  }
  EXPECT_EQ(depends.find("webkit"), std::string::npos) << "Depends: " << depends;
}

TEST_F(Package, HoldsItsFilesBelowUsrOwnedByRoot) {
  std::vector<std::string> names;
  for (const auto& [path, line] : Contents(s_deb)) {
    ASSERT_EQ(path.rfind("usr/", 0), 0u) << line;
    const std::string name = path.substr(4);
    names.push_back(name);
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    EXPECT_EQ(line.substr(0, 10), IsExpectedProgram(name) ? "-rwxr-xr-x" : "-rw-r--r--") << line;
  }
  EXPECT_EQ(names, ExpectedFiles(Layout::kDebianPackage));
}

// The programs are stripped; their debug information is in tarnview-dbgsym, one file per
// program named by its build id, where debuggers look for it.
TEST_F(Package, DebugSymbolsPackageHoldsEachProgramsDebugInformation) {
  EXPECT_EQ(Field(s_dbgsym, "Package"), "tarnview-dbgsym");
  EXPECT_EQ(Field(s_dbgsym, "Depends"), "tarnview (= " TARNVIEW_VERSION ")");
  std::set<std::string> ids;
  std::set<std::string> files;
  std::vector<std::string> objects = ExpectedPrograms();
  objects.push_back(kEngineBindModule);
  for (const std::string& program : objects) {
    const std::string id = BuildIdOf(kTop + program);
    ASSERT_GT(id.size(), 2u) << program << " has no build id";
    ids.insert(id);
    files.insert("usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug");
    const RunResult sections = RunProgram("/usr/bin/readelf", {"-S", kTop + program});
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << program << " is not stripped";
  }
  std::set<std::string> listed;
  std::istringstream field(Field(s_dbgsym, "Build-Ids"));
  for (std::string id; field >> id;) listed.insert(id);
  EXPECT_EQ(listed, ids);
  std::set<std::string> debugFiles;
  for (const auto& [path, line] : Contents(s_dbgsym)) {
    // dwz's file of the programs' shared debug information sits beside them, in .dwz/.
    if (path.find("/.build-id/") != std::string::npos) debugFiles.insert(path);
  }
  EXPECT_EQ(debugFiles, files);
}

TEST_F(Package, LintianFindsNoErrorOrWarning) {
  const RunResult r = RunProgram("/usr/bin/lintian", {"--pedantic", s_deb, s_dbgsym});
  EXPECT_EQ(r.status, 0) << Describe(r);
  for (const std::string& line : Lines(r.out)) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
  }
}

}  // namespace
