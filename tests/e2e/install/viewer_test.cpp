// The installed viewer, started from another folder on a fresh registry as a launcher starts
// it: the start becomes the program folder's viewer program, the page shows, the registry is seeded
// with the installed program folder, the window is named as the desktop entry says, the engine is
// bound through the installed program folder's module, and the About entry starts the installed
// About program. What is checked is read back from X, the registry and /proc.
#include <gtest/gtest.h>
#include <unistd.h>
// After gtest: Xlib's None and Bool macros would clash with its names.
#include <X11/Xutil.h>

#include <filesystem>

#include "install_support.h"
#include "x_session.h"

namespace {

const char kCurrentVersion[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion";

class InstalledViewer : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    top = InstalledTop(GetParam());
    ASSERT_FALSE(top.empty()) << "the build could not be installed (see stderr)";
    // Another folder than the build's or the tree's, holding the page; a registry not made yet.
    folder = ScratchFolder() + "/elsewhere-" + NameOf(GetParam());
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/page.htm",
              "<html><head><title>Installed page</title></head><body>Hello</body></html>");
    registry = folder + "/registry.db";
    std::filesystem::remove(registry);
    setenv("TARNVIEW_REGISTRY", registry.c_str(), 1);
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir("/"), 0); }

  std::string RegGet(const std::string& key, const std::string& name) {
    const RunResult r = RunProgram(top + "/bin/tarnview-reg", {"get", key, name});
    EXPECT_EQ(r.status, 0) << Describe(r);
    return r.out;
  }

  std::string top;
  std::string folder;
  std::string registry;
};

std::string ExeOf(long pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

TEST_P(InstalledViewer, ShowsThePageAndSeedsItsOwnProgramFolder) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  // The page by a name relative to the current folder, as a launcher in that folder gives it.
  const std::string log = folder + "/viewer.err";
  const pid_t pid =
      x.Spawn(top + "/bin/tarnview", {"page.htm"}, {"G_MESSAGES_DEBUG=tarnview"}, log);
  const Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "the installed viewer shows no window";
  // The start became the installed program folder's viewer program, in the same process.
  EXPECT_EQ(ExeOf(pid), top + "/lib/tarnview/tarnview-viewer");
  // The page's own title becomes the caption once it has loaded.
  EXPECT_TRUE(x.WaitUntil([&] { return x.Title(w) == "Installed page"; }))
      << "the caption is \"" << x.Title(w) << "\"";

  EXPECT_TRUE(std::filesystem::exists(registry)) << "the viewer made no registry";
  EXPECT_EQ(RegGet(kCurrentVersion, "ProgramFilesDir"), top + "/lib/tarnview\n");

  // The window's class is the one the desktop entry gives as StartupWMClass.
  EXPECT_EQ(x.ClassOf(w), "tarnview/Tarnview");

  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
  // The engine was loaded through the installed program folder's bind module.
  EXPECT_NE(ReadFile(log).find("opened bound to its own libraries first"), std::string::npos)
      << ReadFile(log);
}

class InstalledAbout : public InstalledViewer {};

TEST_P(InstalledAbout, StartsTheInstalledAboutProgram) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  const pid_t pid = x.Spawn(top + "/bin/tarnview", {"page.htm", "/Toolbar=back"});
  const Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "the installed viewer shows no window";
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.Activate(w));
  // The free part of the button row, right of the Back button; A chooses About.
  x.RightClick(w, 200, 10);
  ASSERT_TRUE(x.WaitForPopupMenu()) << "the right click opened no menu";
  x.Keys("a");
  const Window about = x.WaitForTitle("About Tarnview");
  ASSERT_NE(about, 0u) << "the About program's window did not appear";
  const std::vector<long> aboutPid = x.Cardinals(about, "_NET_WM_PID");
  ASSERT_EQ(aboutPid.size(), 1u);
  EXPECT_EQ(ExeOf(aboutPid[0]), top + "/lib/tarnview/Orv/Dashvane.exe");
  const std::string cmdline = ReadFile("/proc/" + std::to_string(aboutPid[0]) + "/cmdline");
  EXPECT_NE(cmdline.find("lib/tarnview\\Orv\\Tessline.cfg"), std::string::npos) << cmdline;

  x.CloseBox(about);
  EXPECT_TRUE(x.WaitUntil([&] { return !x.IsShown(about); }));
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}

auto LayoutName = [](const auto& info) { return std::string(NameOf(info.param)); };
INSTANTIATE_TEST_SUITE_P(Install, InstalledViewer,
                         ::testing::Values(Layout::kPrefixWithBlanks, Layout::kStagedInDestdir,
                                           Layout::kDebianPackage),
                         LayoutName);
// The About command line names the program folder unquoted: from a prefix with blanks its
// program is found by trying each blank-ended part of the line.
INSTANTIATE_TEST_SUITE_P(Install, InstalledAbout,
                         ::testing::Values(Layout::kPrefixWithBlanks, Layout::kStagedInDestdir,
                                           Layout::kDebianPackage),
                         LayoutName);

}  // namespace
