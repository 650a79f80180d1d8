// The system menu, opened as a user does (a right click on the button row), and its About entry:
// its text from the product family's text file, and its command really starting the information
// program. The About command line is unquoted: from a program folder whose path holds blanks,
// its program is found as Windows finds it and reads the configuration file that the rest of
// the line names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "x_session.h"

namespace {
struct MenuCase {
  const char* name;
  const char* folder;                  // a program folder below the session; null: the build's
  std::optional<std::string> profile;  // its Tessline.str; none: the build's
  std::string keys;                    // typed once the menu is open
  bool aboutOpens;                     // else: the viewer ends (Close was chosen)
};

class AboutEntry : public ::testing::TestWithParam<MenuCase> {};

// A program folder of the test's own, with the information program and its files, named in the
// registry as ProgramFilesDir.
std::string PrivateProgramFolder(const std::string& name,
                                 const std::optional<std::string>& profile) {
  const std::string folder = SessionPath(name);
  std::filesystem::create_directories(folder + "/Orv");
  for (const char* file : {"Dashvane.exe", "Tessline.cfg", "Tessline.str"}) {
    if (profile && std::string(file) == "Tessline.str") continue;
    std::filesystem::copy_file(std::string(TARNVIEW_ORV_DIR) + "/" + file, folder + "/Orv/" + file);
  }
  if (profile) WriteText(folder + "/Orv/Tessline.str", *profile);
  return folder;
}

TEST_P(AboutEntry, OffersTheEntryAndStartsItsProgram) {
  const MenuCase& c = GetParam();
  const std::string folder = c.folder != nullptr
                                 ? PrivateProgramFolder(c.folder, c.profile)
                                 : std::filesystem::path(TARNVIEW_ORV_DIR).parent_path().string();
  ASSERT_EQ(RunReg({"set", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                    "REG_SZ", folder}),
            0);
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
    // The title comes from the configuration file: found only when its whole path was read.
    Window about = x.WaitForTitle("About Tarnview");
    ASSERT_NE(about, 0u) << "the information program did not start or did not read its file\n"
                         << x.Describe();
    EXPECT_EQ(x.ClassOf(about), "dashvane/Dashvane");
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
        MenuCase{"DefaultTextByMnemonic", nullptr, std::nullopt, "a", true},
        MenuCase{"DefaultTextIsTheLastItem", nullptr, std::nullopt, "End Return", true},
        MenuCase{"MissingKeyGivesTheDefaultText", "programs-missing", "[Strings]\n", "a", true},
        MenuCase{"OwnText", "programs-own", "[Strings]\n$About=&Info on Tarnview\n", "i", true},
        // No entry at all: the last item is Close.
        MenuCase{"EmptyTextAddsNoEntry", "programs-empty", "[Strings]\n$About=\n", "End Return",
                 false},
        MenuCase{"CloseByMnemonic", nullptr, std::nullopt, "c", false},
        // Two blanks, in two folders' names.
        MenuCase{"StartsFromAFolderWithBlanksInItsPath", "My Apps/Tarn view", std::nullopt, "a",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
