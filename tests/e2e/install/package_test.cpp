// The Debian package that `cpack -G DEB` makes in the build folder, read back with dpkg-deb:
// its control fields (library dependencies computed, the engine recommended) and its files,
// which are the installed tree's below /usr.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "install_support.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string out = ScratchFolder() + "/deb";
    const RunResult made = RunProgram(CPACK_COMMAND_PATH, {"-G", "DEB", "-B", out},
                                      {TARNVIEW_BUILD_DIR, {"DESTDIR"}, {}});
    ASSERT_EQ(made.status, 0) << Describe(made);
    const RunResult arch = RunProgram("/usr/bin/dpkg", {"--print-architecture"});
    ASSERT_EQ(arch.status, 0) << Describe(arch);
    s_arch = Trimmed(arch.out);
    s_deb = out + "/tarnview_" TARNVIEW_VERSION "_" + s_arch + ".deb";
    ASSERT_TRUE(std::filesystem::is_regular_file(s_deb)) << s_deb << " was not made; cpack said:\n"
                                                         << made.out;
  }
  void SetUp() override { ASSERT_FALSE(s_deb.empty()); }

  static std::string Field(const std::string& name) {
    const RunResult r = RunProgram("/usr/bin/dpkg-deb", {"-f", s_deb, name});
    EXPECT_EQ(r.status, 0) << Describe(r);
    return Trimmed(r.out);
  }

  static inline std::string s_deb;
  static inline std::string s_arch;
};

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
  for (const auto& [name, value] : exact) EXPECT_EQ(Field(name), value) << name;
  EXPECT_NE(Field("Maintainer").find('@'), std::string::npos) << Field("Maintainer");
  EXPECT_FALSE(Field("Description").empty());
  // Computed from the programs' libraries: the toolkit, X, SQLite and the C library; the engine,
  // loaded at run time, is not among them.
  const std::string depends = Field("Depends");
  for (const char* package : {"libc6", "libgtk-3-0", "libx11-6", "libsqlite3-0", "libglib2.0-0"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << "Depends: " << depends;
  }
  EXPECT_EQ(depends.find("webkit"), std::string::npos) << "Depends: " << depends;
}

TEST_F(Package, HoldsTheInstalledFilesBelowUsr) {
  const RunResult r = RunProgram("/usr/bin/dpkg-deb", {"-c", s_deb});
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Lines as tar lists them: "-rwxr-xr-x root/root 1234 2026-01-01 10:00 ./usr/bin/tarnview".
  std::map<std::string, std::string> files;  // path below /usr -> mode
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find(" ./");
    if (line.empty() || line[0] == 'd' || at == std::string::npos) continue;
    std::string path = line.substr(at + 3);
    ASSERT_EQ(path.rfind("usr/", 0), 0u) << line;
    files[path.substr(4)] = line.substr(0, 10);
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  std::vector<std::string> names;
  for (const auto& [name, mode] : files) names.push_back(name);
  EXPECT_EQ(names, ExpectedFiles());
  for (const auto& [name, mode] : files) {
    EXPECT_EQ(mode, IsExpectedProgram(name) ? "-rwxr-xr-x" : "-rw-r--r--") << name;
  }
}

}  // namespace
