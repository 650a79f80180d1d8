// The About entry with Tarnview in a folder whose path holds blanks: the About command line is
// unquoted, so its program is found as Windows finds it and the information program reads the
// configuration file that the rest of the line names. Its window is named as a program.
// GoogleTest first: Xlib's None and Bool macros would break its declarations.
#include <gtest/gtest.h>

#include <filesystem>

#include "x_session.h"

#include <X11/Xutil.h>

namespace {

TEST(About, StartsFromAFolderWithBlanksInItsPath) {
  // Two blanks, in two folders' names.
  const std::string folder = SessionPath("My Apps/Tarn view");
  std::filesystem::create_directories(folder + "/Orv");
  for (const char* file : {"Dashvane.exe", "Tessline.cfg", "Tessline.str"}) {
    std::filesystem::copy_file(std::string(TARNVIEW_ORV_DIR) + "/" + file, folder + "/Orv/" + file);
  }
  ASSERT_EQ(RunReg({"set", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                    "REG_SZ", folder}),
            0);
  XSession x;
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Toolbar=back"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.Activate(w));
  x.RightClick(w, 200, 10);
  ASSERT_TRUE(x.WaitForPopupMenu()) << "the right click opened no menu";
  x.Keys("a");
  // The title comes from the configuration file: found only when its whole path was read.
  Window about = x.WaitForTitle("About Tarnview");
  ASSERT_NE(about, 0u) << "the information program did not start or did not read its file";
  EXPECT_EQ(x.ClassOf(about), "dashvane/Dashvane");
  x.CloseBox(about);
  EXPECT_TRUE(x.WaitUntil([&] { return !x.IsShown(about); }));
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}

}  // namespace
