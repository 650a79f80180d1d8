// The ways a run ends, seen from outside: the process ends with status 0, and the caller's
// recall window is closed (any end but Escape, when the viewer hid it and it is still hidden),
// restored and raised where it was (Escape), or left alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/x11/desktop.h"
#include "x_session.h"

#include <X11/Xutil.h>

namespace {
enum class End { CloseBox, Escape, Enter, MenuClose, WmCloseFromAnotherProcess, Destroyed };
enum class Fate { Closed, RestoredAndRaised, LeftAlone };

struct EndCase {
  const char* name;
  End end;
  bool hide;         // "/Recall=<id>H": hidden, else minimised
  bool showItAgain;  // the caller shows its hidden window again while the viewer runs
  Fate fate;
};

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, DecidesTheRecallWindowsFate) {
  const EndCase& c = GetParam();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  Window recall = x.CreateWindowAt({300, 300, 200, 100}, "caller");
  x.MapWindow(recall);
  // A caller as programs have them, placed by the window manager (no position of its own in its
  // hints) and moved since: a window manager that maps the hidden caller again as a new window
  // puts it elsewhere.
  XSizeHints hints{};
  hints.flags = PWinGravity;
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(x.dpy(), recall, &hints);
  XMoveWindow(x.dpy(), recall, 340, 420);
  x.WaitUntil([&] { return x.FrameRect(recall).x == 340 && x.FrameRect(recall).y == 420; }, 5.0);
  const Rect place = x.FrameRect(recall);
  std::string value = std::to_string(recall) + (c.hide ? "H" : "");
  // Enter is the dialog's OK only when nothing has the keyboard focus: without an engine there
  // is no page to take it.
  std::optional<NoEngine> noEngine;
  if (c.end == End::Enter) noEngine.emplace();
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Recall=" + value, "/Toolbar=back"});
  Window w = 0;
  // Closes the message box about the missing engine that is on the screen, as a user would.
  auto closeShownBox = [&] {
    Window box = x.WaitForTitle("Tarnview", 0);
    if (box == 0) return false;
    if (x.Activate(box)) x.Keys("Return");
    x.WaitUntil([&] { return !x.IsShown(box); });
    return true;
  };
  if (noEngine) {
    // The message box comes before the window; it is closed until the window is shown.
    x.WaitUntil([&] {
      if (closeShownBox()) return false;
      w = x.WaitForTitle("<No document>", 0);
      return w != 0;
    });
  } else {
    w = x.WaitForWindow(pid);
  }
  ASSERT_NE(w, 0u);
  ASSERT_EQ(x.QueryRecall(w), static_cast<long>(recall));
  if (c.hide) {
    ASSERT_TRUE(x.WaitUntil([&] { return !x.IsShown(recall); })) << "recall window not hidden\n"
                                                                 << x.Describe();
  } else {
    ASSERT_TRUE(x.WaitUntil([&] { return x.IsIconic(recall); })) << "recall window not minimised\n"
                                                                 << x.Describe();
  }
  if (c.showItAgain) x.MapWindow(recall);

  switch (c.end) {
    case End::CloseBox:
      x.CloseBox(w);
      break;
    case End::Escape:
      ASSERT_TRUE(x.Activate(w));
      x.Keys("Escape");
      break;
    case End::Enter:
      // Without a page each new size of the window brings the box again, and a window manager
      // may size the window once more after it is shown: a Return typed while that box is open
      // is the box's (it is modal), as a user's would be. A new size from outside brings one
      // such box for certain; the boxes on the screen are closed, and Return is typed at the
      // window again after each box that came meanwhile. A Return that no box took must end
      // the viewer.
      XResizeWindow(x.dpy(), w, 420, 300);
      XFlush(x.dpy());
      ASSERT_NE(x.WaitForTitle("Tarnview"), 0u) << "no box at the new size";
      for (int nTries = 0; nTries < 4 && !x.HasEnded(pid); ++nTries) {
        while (closeShownBox()) {
        }
        const int nWindows = x.TopLevelsCreated();
        ASSERT_TRUE(x.Activate(w));
        x.Keys("Return");
        x.WaitUntil([&] { return x.HasEnded(pid) || x.TopLevelsCreated() > nWindows; });
        if (x.TopLevelsCreated() == nWindows) break;
      }
      break;
    case End::MenuClose:
      ASSERT_TRUE(x.Activate(w));
      x.RightClick(w, 200, 10);
      ASSERT_TRUE(x.WaitForPopupMenu()) << "the right click opened no menu";
      x.Keys("c");
      break;
    case End::WmCloseFromAnotherProcess:
      EXPECT_TRUE(PostMessage(w, WM_CLOSE, 0, 0));
      break;
    case End::Destroyed:
      // Another client destroys the window outright (as `xdotool windowclose` does).
      XDestroyWindow(x.dpy(), w);
      XFlush(x.dpy());
      break;
  }
  EXPECT_EQ(x.WaitExit(pid), 0) << "the viewer did not end\n" << x.Describe();

  switch (c.fate) {
    case Fate::Closed:
      EXPECT_TRUE(x.WaitUntil([&] { return x.DeleteRequested(recall); }, 5.0))
          << "the recall window was not asked to close\n"
          << x.Describe();
      break;
    case Fate::RestoredAndRaised:
      EXPECT_TRUE(x.WaitUntil([&] {
        return x.IsShown(recall) && !x.IsIconic(recall) && x.ActiveWindow() == recall;
      })) << "the recall window was not restored and raised\n"
          << x.Describe();
      x.WaitUntil(
          [&] { return x.FrameRect(recall).x == place.x && x.FrameRect(recall).y == place.y; },
          5.0);
      EXPECT_EQ(ToString(x.FrameRect(recall)), ToString(place))
          << "the recall window came back elsewhere";
      EXPECT_FALSE(x.DeleteRequested(recall));
      break;
    case Fate::LeftAlone:
      // Whatever the viewer sent has arrived once its connection is gone; allow a moment.
      EXPECT_FALSE(x.WaitUntil([&] { return x.DeleteRequested(recall); }, 1.0));
      EXPECT_EQ(x.IsIconic(recall), !c.hide && !c.showItAgain);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnd,
    ::testing::Values(
        EndCase{"CloseBoxClosesTheHiddenCaller", End::CloseBox, true, false, Fate::Closed},
        EndCase{"EnterWithNothingFocusedClosesTheHiddenCaller", End::Enter, true, false,
                Fate::Closed},
        EndCase{"MenuCloseClosesTheHiddenCaller", End::MenuClose, true, false, Fate::Closed},
        EndCase{"WmCloseClosesTheHiddenCaller", End::WmCloseFromAnotherProcess, true, false,
                Fate::Closed},
        EndCase{"DestroyedWindowClosesTheHiddenCaller", End::Destroyed, true, false, Fate::Closed},
        EndCase{"DestroyedWindowLeavesTheMinimisedCaller", End::Destroyed, false, false,
                Fate::LeftAlone},
        EndCase{"EscapeRestoresTheHiddenCaller", End::Escape, true, false, Fate::RestoredAndRaised},
        EndCase{"EscapeRestoresTheMinimisedCaller", End::Escape, false, false,
                Fate::RestoredAndRaised},
        EndCase{"CloseBoxLeavesTheMinimisedCaller", End::CloseBox, false, false, Fate::LeftAlone},
        EndCase{"CloseBoxLeavesACallerShownAgain", End::CloseBox, true, true, Fate::LeftAlone}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
