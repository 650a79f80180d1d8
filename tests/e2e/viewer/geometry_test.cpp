// Where the viewer window appears: the outer rectangle on the screen, frame included, read back
// from X when it is first mapped and again once it runs, for the size and position options, a
// page's own keys, a recall window's corner and work areas that panels have made smaller. The
// table runs on every tested desktop; where a desktop's own policy decides (its frame, its task
// bar, panels), the case says so and the desktop's policy gives the figure.
#include <gtest/gtest.h>

#include "desktop_policy.h"
#include "x_session.h"

namespace {
enum class Policy {
  Plain,
  Frame,        // the outer size is the template's client with this desktop's frame
  BottomLimit,  // held above the desktop's own task bar too
  LeftPanel,    // a desktop that keeps windows off panels puts it at the panel's edge
  ScreenSized,  // as large as the screen: a desktop that refits such windows decides itself
};

struct PlaceCase {
  const char* name;
  std::vector<std::string> args;  // "{recall}" stands for the recall window's id
  Rect expected;
  int panelLeft = 0;
  int panelTop = 0;
  bool recall = false;
  std::string page;  // written to page.htm when not empty
  Policy policy = Policy::Plain;
};

// The case's rectangle on this desktop, for the window w once the desktop has framed it.
Rect OnThisDesktop(const PlaceCase& c, XSession& x, Window w) {
  const DesktopPolicy& desktop = CurrentDesktopPolicy();
  Rect r = c.expected;
  switch (c.policy) {
    case Policy::Plain:
      break;
    case Policy::Frame: {
      // A client of 318 x 217 dialog units, 477 x 353 pixels, and one pixel wider: the start-up
      // takes the width from the rectangle moved from 0 to the left limit 1. A desktop that gives
      // the frame only after the map has none yet when the start-up reads that rectangle: the
      // outer size asked for is then the bare client's, and the window is corrected to it.
      std::vector<long> ext = x.Cardinals(w, "_NET_FRAME_EXTENTS");
      if (desktop.frameKnownLate) {
        r.w = 478;
        r.h = 353;
      } else if (ext.size() == 4) {
        r.w = 478 + static_cast<int>(ext[0] + ext[1]);
        r.h = 353 + static_cast<int>(ext[2] + ext[3]);
      }
      break;
    }
    case Policy::BottomLimit:
      r.y -= desktop.taskBar;
      break;
    case Policy::LeftPanel:
      if (desktop.keepsOffPanels) r.x = c.panelLeft;
      break;
    case Policy::ScreenSized:
      break;
  }
  return r;
}

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, FirstSeenAtItsFinalPlace) {
  const PlaceCase& c = GetParam();
  if (c.policy == Policy::ScreenSized && CurrentDesktopPolicy().refitsScreenSized) {
    GTEST_SKIP() << CurrentDesktopPolicy().name
                 << " moves or shrinks a window as large as the screen itself";
  }
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  if (c.panelLeft > 0 || c.panelTop > 0) x.CreatePanel(c.panelLeft, 0, c.panelTop, 0);
  Window recall = 0;
  if (c.recall) {
    recall = x.CreateWindowAt({100, 50, 200, 100}, "caller");
    x.MapWindow(recall);
    // Some window managers (kwin) move a window to the place it asks for after they map it.
    x.WaitUntil([&] { return x.FrameRect(recall).x == 100 && x.FrameRect(recall).y == 50; }, 5.0);
    ASSERT_EQ(x.FrameRect(recall).x, 100);
    ASSERT_EQ(x.FrameRect(recall).y, 50);
  }
  std::string page = SessionPath(std::string(c.name) + ".htm");
  if (!c.page.empty()) WriteText(page, c.page);
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    if (a == "{page}") {
      args.push_back(page);
    } else if (a.find("{recall}") != std::string::npos) {
      args.push_back(a.substr(0, a.find("{recall}")) + std::to_string(recall));
    } else {
      args.push_back(a);
    }
  }
  pid_t pid = x.LaunchViewer(args);
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "no viewer window";
  ASSERT_TRUE(x.QueryRecall(w).has_value()) << "the viewer does not answer";
  ASSERT_TRUE(x.FirstSeen(w).has_value());
  if (c.policy == Policy::Frame) {
    // The case is about the frame: the window manager has framed the window and says how.
    x.WaitUntil([&] { return x.Cardinals(w, "_NET_FRAME_EXTENTS").size() == 4; }, 5.0);
    ASSERT_EQ(x.Cardinals(w, "_NET_FRAME_EXTENTS").size(), 4u) << "no frame extents on the window";
  }
  const Rect expected = OnThisDesktop(c, x, w);
  // Where the frame is known only after the map, the window is corrected once it is.
  if (!CurrentDesktopPolicy().frameKnownLate) {
    EXPECT_EQ(ToString(*x.FirstSeen(w)), ToString(expected)) << "where it was first seen";
  }
  x.WaitUntil([&] { return x.FrameRect(w) == expected; }, 5.0);
  EXPECT_EQ(ToString(x.FrameRect(w)), ToString(expected)) << "where it is now";
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}

const char kOwnKeys[] =
    "<html><head><title>Own keys</title></head><body>\n"
    "<!-- tarnview.windowsize=300,200 tarnview.windowpos=50,60 -->\n</body></html>\n";

INSTANTIATE_TEST_SUITE_P(
    Screen, Placement,
    ::testing::Values(
        // Template 318 x 217 dialog units: a client of 477 x 353 in openbox's frame (1, 1, 20,
        // 5), one pixel wider, moved from 0 to the left limit 1.
        PlaceCase{
            "TemplateWithEmptyCommandLine", {}, {1, 0, 480, 378}, 0, 0, false, "", Policy::Frame},
        PlaceCase{"SizeCentred",
                  {"{page}", "/Size=640,480", "/Pos=center,center"},
                  {192, 144, 640, 480},
                  0,
                  0,
                  false,
                  ""},
        PlaceCase{"CentredWithOffsets",
                  {"{page}", "/Size=400,300", "/Pos=center+20,center-10"},
                  {332, 224, 400, 300},
                  0,
                  0,
                  false,
                  ""},
        PlaceCase{"HeldInsideTheScreen",
                  {"{page}", "/Size=400,300", "/Pos=900,600"},
                  {624, 468, 400, 300},
                  0,
                  0,
                  false,
                  "",
                  Policy::BottomLimit},
        PlaceCase{"TopRight",
                  {"{page}", "/Size=400,300", "/Pos=topright,10,20"},
                  {614, 20, 400, 300},
                  0,
                  0,
                  false,
                  ""},
        PlaceCase{"RelativeToTheRecallWindow",
                  {"{page}", "/Recall={recall}", "/Size=400,300", "/Pos=relative,10,20"},
                  {110, 70, 400, 300},
                  0,
                  0,
                  true,
                  ""},
        PlaceCase{"PageKeys",
                  {"{page}", "/Size=640,480", "/Pos=center,center"},
                  {50, 60, 300, 200},
                  0,
                  0,
                  false,
                  kOwnKeys},
        PlaceCase{"LeftPanelShiftsTheRightLimit",
                  {"{page}", "/Size=400,300", "/Pos=700,0"},
                  {564, 0, 400, 300},
                  60,
                  0,
                  false,
                  ""},
        PlaceCase{"LeftPanelKeepsTheLeftLimitAt1",
                  {"{page}", "/Size=400,300", "/Pos=-50,0"},
                  {1, 0, 400, 300},
                  60,
                  0,
                  false,
                  "",
                  Policy::LeftPanel},
        PlaceCase{"TopPanelShiftsTheBottomLimit",
                  {"{page}", "/Size=400,300", "/Pos=500,600"},
                  {500, 438, 400, 300},
                  0,
                  30,
                  false,
                  "",
                  Policy::BottomLimit},
        // No larger than the screen, so it is seen whole at (1, 0) at once.
        PlaceCase{"HugeSizeHeldToTheScreen",
                  {"{page}", "/Size=16384,16384", "/Pos=center,center"},
                  {1, 0, 1024, 768},
                  0,
                  0,
                  false,
                  "",
                  Policy::ScreenSized},
        PlaceCase{"TopRightFromFarLeft",
                  {"{page}", "/Size=400,300", "/Pos=topright,-2147483648,0"},
                  {623, 0, 400, 300},
                  0,
                  0,
                  false,
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
