// Where the viewer window appears: the outer rectangle on the screen, frame included, read back
// from X when it is first mapped and again once it runs, for the size and position options, a
// page's own keys, a recall window's corner and work areas that panels have made smaller.
#include <gtest/gtest.h>

#include "x_session.h"

namespace {
struct PlaceCase {
  const char* name;
  std::vector<std::string> args;  // "{recall}" stands for the recall window's id
  Rect expected;
  int panelLeft = 0;
  int panelTop = 0;
  bool recall = false;
  std::string page;  // written to page.htm when not empty
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, FirstSeenAtItsFinalPlace) {
  const PlaceCase& c = GetParam();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  if (c.panelLeft > 0 || c.panelTop > 0) x.CreatePanel(c.panelLeft, 0, c.panelTop, 0);
  Window recall = 0;
  if (c.recall) {
    recall = x.CreateWindowAt({100, 50, 200, 100}, "caller");
    x.MapWindow(recall);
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
  EXPECT_EQ(ToString(*x.FirstSeen(w)), ToString(c.expected)) << "where it was first seen";
  EXPECT_EQ(ToString(x.FrameRect(w)), ToString(c.expected)) << "where it is now";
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
        PlaceCase{"TemplateWithEmptyCommandLine", {}, {1, 0, 480, 378}, 0, 0, false, ""},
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
                  ""},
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
                  ""},
        PlaceCase{"TopPanelShiftsTheBottomLimit",
                  {"{page}", "/Size=400,300", "/Pos=500,600"},
                  {500, 438, 400, 300},
                  0,
                  30,
                  false,
                  ""},
        // No larger than the screen, so it is seen whole at (1, 0) at once.
        PlaceCase{"HugeSizeHeldToTheScreen",
                  {"{page}", "/Size=16384,16384", "/Pos=center,center"},
                  {1, 0, 1024, 768},
                  0,
                  0,
                  false,
                  ""},
        PlaceCase{"TopRightFromFarLeft",
                  {"{page}", "/Size=400,300", "/Pos=topright,-2147483648,0"},
                  {623, 0, 400, 300},
                  0,
                  0,
                  false,
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
