// A desktop without a window manager: no frame, so the window's own rectangle is the one the
// program computed; Alt+Space, which no window manager takes here, opens the system menu.
#include <gtest/gtest.h>

#include "x_session.h"

namespace {
TEST(NoWm, WindowWithoutFrameAtItsPlace) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  ASSERT_FALSE(x.HasWindowManager());
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Size=640,480", "/Pos=center,center"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  ASSERT_TRUE(x.FirstSeen(w).has_value());
  EXPECT_EQ(ToString(*x.FirstSeen(w)), ToString(Rect{192, 144, 640, 480}));
  EXPECT_EQ(ToString(x.FrameRect(w)), ToString(Rect{192, 144, 640, 480}));
  x.KillLeftovers();
}

TEST(NoWm, AltSpaceOpensTheSystemMenu) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Size=640,480", "/Pos=center,center"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  // Keyboard focus follows the pointer on a desktop without a window manager.
  x.WaitExit(
      x.Spawn("/usr/bin/xdotool", {"mousemove", "--window", std::to_string(w), "320", "240"}),
      10.0);
  x.Keys("alt+space");
  ASSERT_TRUE(x.WaitForPopupMenu()) << "Alt+Space opened no menu";
  // The menu holds the keyboard from before it is mapped: the first key typed chooses.
  x.Keys("a");
  Window about = x.WaitForTitle("About Tarnview");
  EXPECT_NE(about, 0u) << "the About program's window did not appear\n" << x.Describe();
  x.KillLeftovers();
}
}  // namespace
