// The system menu, opened as a user does (a right click on the button row), and its About entry:
// its text from the product family's text file, and its command really starting the information
// program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "x_session.h"

namespace {
struct MenuCase {
  const char* name;
  std::optional<std::string> profile;  // Tessline.str in a private program folder; none: build's
  std::string keys;                    // typed once the menu is open
  bool aboutOpens;                     // else: the viewer ends (Close was chosen)
};

class AboutEntry : public ::testing::TestWithParam<MenuCase> {};

// A program folder of the test's own, with the information program and its files, named in the
// registry as ProgramFilesDir.
std::string PrivateProgramFolder(const std::string& name, const std::string& profile) {
  std::string folder = SessionPath("programs-" + name);
  std::filesystem::create_directories(folder + "/Orv");
  std::filesystem::copy_file(std::string(TARNVIEW_ORV_DIR) + "/Dashvane.exe",
                             folder + "/Orv/Dashvane.exe");
  std::filesystem::copy_file(std::string(TARNVIEW_ORV_DIR) + "/Tessline.cfg",
                             folder + "/Orv/Tessline.cfg");
  WriteText(folder + "/Orv/Tessline.str", profile);
  return folder;
}

TEST_P(AboutEntry, OffersTheEntryAsTheTextFileSays) {
  const MenuCase& c = GetParam();
  std::string key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion";
  if (c.profile) {
    ASSERT_EQ(
        RunReg({"set", key, "ProgramFilesDir", "REG_SZ", PrivateProgramFolder(c.name, *c.profile)}),
        0);
  } else {
    ASSERT_EQ(RunReg({"set", key, "ProgramFilesDir", "REG_SZ",
                      std::filesystem::path(TARNVIEW_ORV_DIR).parent_path().string()}),
              0);
  }
  XSession x;
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Toolbar=back"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.Activate(w));
  // The free part of the button row, right of the Back button.
  x.RightClick(w, 200, 10);
  ASSERT_TRUE(x.WaitForPopupMenu()) << "the right click opened no menu\n" << x.Describe();
  x.Keys(c.keys);
  if (c.aboutOpens) {
    Window about = x.WaitForTitle("About Tarnview");
    ASSERT_NE(about, 0u) << "the information program's window did not appear\n" << x.Describe();
    x.CloseBox(about);
    EXPECT_TRUE(x.WaitUntil([&] { return !x.IsShown(about); })) << x.Describe();
    x.CloseBox(w);
  }
  EXPECT_EQ(x.WaitExit(pid), 0) << x.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Menu, AboutEntry,
    ::testing::Values(
        // The installed text file names the entry "&About Tarnview...": A is its mnemonic.
        MenuCase{"DefaultTextByMnemonic", std::nullopt, "a", true},
        MenuCase{"DefaultTextIsTheLastItem", std::nullopt, "End Return", true},
        MenuCase{"MissingKeyGivesTheDefaultText", "[Strings]\n", "a", true},
        MenuCase{"OwnText", "[Strings]\n$About=&Info on Tarnview\n", "i", true},
        // No entry at all: the last item is Close.
        MenuCase{"EmptyTextAddsNoEntry", "[Strings]\n$About=\n", "End Return", false},
        MenuCase{"CloseByMnemonic", std::nullopt, "c", false}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
