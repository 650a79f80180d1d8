// Placement grammar, centring, the work-area fit, buttons, frame style and final placement, read
// back from the viewer state, the recording desktop and the recording window.
#include "config/window_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "recording_desktop.h"
#include "recording_window.h"

namespace {

constexpr HWND kRecall = 0x2a00007;
constexpr HWND kForeground = 0x1c00003;

// The layout is bound to state, hRecall and window rather than to copies, so a test can change
// them between calls. It stands last because the members it refers to must exist first.
class WindowLayoutTest : public ::testing::Test {
 protected:
  WindowLayoutTest() {
    state.m_nToolbarHeight = 0;
    // The two corners differ so that a result tells whose was used: "relative,10,20" gives 110,70
    // from the recall window and 40,60 from the foreground one.
    desktop.windows[kRecall] = RECT{100, 50, 700, 450};
    desktop.windows[kForeground] = RECT{30, 40, 330, 240};
  }
  RecordingDesktop desktop;
  RecordingWindow window;
  CWindowState state;
  HWND hRecall = 0;
  CWindowLayout layout{state, hRecall, window};
};

struct CoordCase {
  std::string part;
  int nCentre;
  int nExpected;
};

// "center" counts wherever it stands in the part and in either case, and what follows it is the
// offset: 312 + 20 = 332. Without the word the leading number is read, trailing text is dropped,
// and no number gives 0. Numbers too large are held to the int range before the centre is added,
// hence -1 + INT_MAX = INT_MAX - 1.
TEST_F(WindowLayoutTest, ReadsOnePartAsNumberOrCentreWithOffset) {
  const std::vector<CoordCase> cases = {
      {"center+20", 312, 332},
      {"center-20", 312, 292},
      {"center", 312, 312},
      {"CENTER+5", 312, 317},
      {"center - 20", 312, 312},  // a sign followed by a blank reads as 0
      {"left center+1", 312, 313},
      {"100px", 312, 100},
      {"  -7", 312, -7},
      {"+8", 312, 8},
      {"abc", 312, 0},
      {"", 312, 0},
      {"99999999999", 0, INT_MAX},
      {"-99999999999", 0, INT_MIN},
      {"center+99999999999", -1, INT_MAX - 1},
      {"center+1", INT_MAX, INT_MIN},  // the sum wraps
  };
  for (const CoordCase& c : cases) {
    EXPECT_EQ(CWindowLayout::ParseCoord(c.part, c.nCentre), c.nExpected) << c.part;
  }
}

struct SizeCase {
  std::string value;
  HWND hRecall;
  int nWidth;
  int nHeight;
  BOOL bTopRight;
};

// An empty value means 400 x 300, while a part left out of a non-empty one is 0. "relative" adds
// the recall window's corner to a size too: 100 + 100 by 50 + 50 gives 200 x 100.
TEST_F(WindowLayoutTest, SizeValues) {
  const std::vector<SizeCase> cases = {
      {"", 0, 400, 300, FALSE},
      {"500", 0, 500, 0, FALSE},
      {"10,20,30", 0, 10, 20, FALSE},
      {",20", 0, 0, 20, FALSE},
      {"10,", 0, 10, 0, FALSE},
      {"640 , 480", 0, 640, 480, FALSE},
      {"center+5,center", 0, 5, 0, FALSE},  // no centre for a size
      {"relative,100,50", kRecall, 200, 100, FALSE},
      {"topright,400,300", 0, 400, 300, TRUE},
      {"99999999999,-99999999999", 0, INT_MAX, INT_MIN, FALSE},
  };
  for (const SizeCase& c : cases) {
    // No case expects -1, so a value that was never written shows up.
    state.m_nWidth = state.m_nHeight = -1;
    state.m_bTopRight = FALSE;
    hRecall = c.hRecall;
    layout.ApplySize(c.value);
    EXPECT_EQ(state.m_nWidth, c.nWidth) << c.value;
    EXPECT_EQ(state.m_nHeight, c.nHeight) << c.value;
    EXPECT_EQ(state.m_bTopRight, c.bTopRight) << c.value;
  }
}

struct PosCase {
  std::string value;
  int nWidth;
  int nHeight;
  HWND hRecall;
  HWND hForeground;
  int nLeft;
  int nTop;
  BOOL bTopRight;
};

// Half the window is taken from half the desktop: for a width of 401 that is 512 - 200 = 312,
// where halving the difference would give 311. "relative" and "topright" need a comma to count. In
// "10,relative,20" the part before the first comma is dropped, the left then reads as 0 and the
// top as 20, and the corner 100,50 makes 100,70. The same drop turns "topright,relative,10,20"
// into 100,60 without the top-right flag.
TEST_F(WindowLayoutTest, PositionValues) {
  const std::vector<PosCase> cases = {
      {"", 400, 300, 0, 0, 0, 0, FALSE},
      {"center,center", 400, 300, 0, 0, 312, 234, FALSE},
      {"center+20,center-10", 400, 300, 0, 0, 332, 224, FALSE},
      {"center", 400, 300, 0, 0, 312, 0, FALSE},
      {"CENTER", 400, 300, 0, 0, 312, 0, FALSE},
      {"center - 20,5", 400, 300, 0, 0, 312, 5, FALSE},
      {"center,center", 401, 301, 0, 0, 312, 234, FALSE},  // each halving on its own
      {"center", -101, 0, 0, 0, 562, 0, FALSE},
      {"100px,50px", 400, 300, 0, 0, 100, 50, FALSE},
      {"x50", 400, 300, 0, 0, 0, 0, FALSE},
      {"Relative,10,20", 400, 300, kRecall, kForeground, 110, 70, FALSE},
      {"relative,10,20", 400, 300, 0, kForeground, 40, 60, FALSE},
      {"relative,10,20", 400, 300, 0, 0, 10, 20, FALSE},
      {"relative,10,20", 400, 300, 0x999, kForeground, 10, 20, FALSE},  // recall window gone
      {"relative", 400, 300, kRecall, 0, 0, 0, FALSE},
      {"topright", 400, 300, 0, 0, 0, 0, FALSE},
      {"topright,10,20", 400, 300, 0, 0, 10, 20, TRUE},
      {"relative,topright,10,20", 400, 300, kRecall, 0, 110, 70, TRUE},
      {"topright,relative,10,20", 400, 300, kRecall, 0, 100, 60, FALSE},
      {"10,relative,20", 400, 300, kRecall, 0, 100, 70, FALSE},
      {"relative,center,center", 400, 300, kRecall, 0, 412, 284, FALSE},
  };
  for (const PosCase& c : cases) {
    state.m_nWidth = c.nWidth;
    state.m_nHeight = c.nHeight;
    state.m_nLeft = state.m_nTop = -1;
    state.m_bTopRight = FALSE;
    hRecall = c.hRecall;
    // The foreground window counts only when hRecall is 0: with the unknown handle 0x999 the
    // origin is 0,0, not the foreground's 30,40.
    desktop.hForeground = c.hForeground;
    layout.ApplyPos(c.value);
    EXPECT_EQ(state.m_nLeft, c.nLeft) << c.value;
    EXPECT_EQ(state.m_nTop, c.nTop) << c.value;
    EXPECT_EQ(state.m_bTopRight, c.bTopRight) << c.value;
  }
}

TEST_F(WindowLayoutTest, OriginIsAskedOnlyForRelativeWithComma) {
  state.m_nWidth = 400;
  state.m_nHeight = 300;
  hRecall = kRecall;
  layout.ApplyPos("relative");
  layout.ApplyPos("center,center");
  // The desktop keeps a running list of the windows asked about, so this check must come before
  // the comma form adds kRecall.
  EXPECT_TRUE(desktop.rectQueries.empty());
  layout.ApplyPos("relative,1,1");
  EXPECT_EQ(desktop.rectQueries, std::vector<HWND>{kRecall});
  EXPECT_EQ(desktop.nForegroundQueries, 0);
}

TEST_F(WindowLayoutTest, CentresOnTheDesktopWithTheCurrentSize) {
  desktop.rcDesktop = RECT{0, 0, 640, 480};
  layout.ApplySize("400,200");
  // The size must already be in the state: 320 - 200 - 20 = 100 and 240 - 100 = 140.
  layout.ApplyPos("center-20,center");
  EXPECT_EQ(state.m_nLeft, 100);
  EXPECT_EQ(state.m_nTop, 140);

  // The rectangle's own corner is added: 100 + 512 - 200 = 412 and 50 + 384 - 150 = 284.
  const POINT pt = CWindowLayout::CenterIn(RECT{100, 50, 1124, 818}, 401, 301);
  EXPECT_EQ(pt.x, 412);
  EXPECT_EQ(pt.y, 284);
}

struct FitCase {
  RECT rcWork;
  int nLeft, nTop, nWidth, nHeight;
  BOOL bTopRight;
  int nExpectedLeft, nExpectedTop;
};

// Far limits come first, then near ones: a left of 900 becomes 1024 - 400 = 624, and a height of
// 760 in 740 gives a top of -20, raised to 0. The least left is 1. The far limits use the work
// area's width and height, so {60, 0, 1024, 768} gives 964 - 400 = 564. Mirroring for the top
// right comes last: 1024 - 400 - 10 = 614, while a left of 0 counts as 1 and gives 623.
TEST_F(WindowLayoutTest, FitsToWorkAreaAndMirrorsTopRight) {
  const RECT kDefault{0, 0, 1024, 740};
  const std::vector<FitCase> cases = {
      {kDefault, 312, 234, 400, 300, FALSE, 312, 234},
      {kDefault, 900, 600, 400, 300, FALSE, 624, 440},
      {kDefault, -50, -20, 400, 300, FALSE, 1, 0},
      {kDefault, 0, 0, 400, 300, FALSE, 1, 0},
      {kDefault, 0, 0, 1000, 760, FALSE, 1, 0},
      {RECT{60, 0, 1024, 768}, 700, 0, 400, 300, FALSE, 564, 0},
      {RECT{60, 0, 1024, 768}, -50, 0, 400, 300, FALSE, 1, 0},
      {RECT{0, 30, 1024, 768}, 500, 600, 400, 300, FALSE, 500, 438},
      {kDefault, 10, 0, 400, 300, TRUE, 614, 0},
      {kDefault, 0, 0, 400, 300, TRUE, 623, 0},
      {kDefault, 700, 0, 400, 300, TRUE, 0, 0},
      // Far-off edges come to the near limits: nothing wraps round.
      {kDefault, INT_MAX, 0, 400, 0, FALSE, 624, 0},
      {kDefault, INT_MIN, INT_MAX, 0, 300, FALSE, 1, 440},
      {kDefault, INT_MIN, INT_MIN, 400, 300, TRUE, 623, 0},
      {kDefault, INT_MAX, 0, 400, 300, TRUE, 0, 0},
      {kDefault, 0, 0, INT_MIN, 0, TRUE, INT_MAX, 0},  // held to the 32-bit range, no fault
  };
  for (const FitCase& c : cases) {
    desktop.rcWorkArea = c.rcWork;
    state.m_nLeft = c.nLeft;
    state.m_nTop = c.nTop;
    state.m_nWidth = c.nWidth;
    state.m_nHeight = c.nHeight;
    state.m_bTopRight = c.bTopRight;
    layout.FitToWorkArea();
    EXPECT_EQ(state.m_nLeft, c.nExpectedLeft) << c.nLeft << "," << c.nTop;
    EXPECT_EQ(state.m_nTop, c.nExpectedTop) << c.nLeft << "," << c.nTop;
    EXPECT_EQ(state.m_nWidth, c.nWidth);
    EXPECT_EQ(state.m_nHeight, c.nHeight);
  }
}

struct ScreenCase {
  int nWidth, nHeight, nLeft, nTop;
  BOOL bTopRight;
  RECT rcExpected;  // left, top, width, height
};

// The size is cut to the screen before the position is fitted: 40000 x 40000 at 50,60 becomes 1024
// x 768, which leaves only 1,0. Mirroring follows the near limit and is not limited again: 1024 -
// 1024 - 1 = -1.
TEST_F(WindowLayoutTest, NeverLargerThanTheScreen) {
  const std::vector<ScreenCase> cases = {
      {1200, 900, 0, 0, FALSE, {1, 0, 1024, 768}},
      {1024, 768, 0, 0, FALSE, {1, 0, 1024, 768}},
      {16384, 16384, 0, 0, FALSE, {1, 0, 1024, 768}},
      {40000, 40000, 50, 60, FALSE, {1, 0, 1024, 768}},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, FALSE, {1, 0, 1024, 768}},
      {INT_MAX, 300, INT_MIN, 0, TRUE, {-1, 0, 1024, 300}},
      {2000, 100, 0, 0, FALSE, {1, 0, 1024, 100}},
      {100, 2000, 0, 0, FALSE, {1, 0, 100, 768}},
      // Small and negative sizes stay as they are.
      {500, 0, 0, 0, FALSE, {1, 0, 500, 0}},
      {300, -5, 0, 0, FALSE, {1, 0, 300, -5}},
  };
  for (const ScreenCase& c : cases) {
    state.m_nWidth = c.nWidth;
    state.m_nHeight = c.nHeight;
    state.m_nLeft = c.nLeft;
    state.m_nTop = c.nTop;
    state.m_bTopRight = c.bTopRight;
    layout.FitToWorkArea();
    // The rectangle only carries four numbers: right and bottom hold the width and the height.
    const RECT got{state.m_nLeft, state.m_nTop, state.m_nWidth, state.m_nHeight};
    EXPECT_EQ(got.left, c.rcExpected.left) << c.nWidth << "x" << c.nHeight;
    EXPECT_EQ(got.top, c.rcExpected.top) << c.nWidth << "x" << c.nHeight;
    EXPECT_EQ(got.right, c.rcExpected.right) << c.nWidth << "x" << c.nHeight;
    EXPECT_EQ(got.bottom, c.rcExpected.bottom) << c.nWidth << "x" << c.nHeight;
  }

  // A screen whose size cannot be read sets no limit.
  desktop.nScreenWidth = 0;
  desktop.nScreenHeight = 0;
  state.m_nWidth = state.m_nHeight = 16384;
  state.m_bTopRight = FALSE;
  layout.FitToWorkArea();
  EXPECT_EQ(state.m_nWidth, 16384);
  EXPECT_EQ(state.m_nHeight, 16384);
  EXPECT_EQ(state.m_nLeft, 1);
  EXPECT_EQ(state.m_nTop, 0);
}

TEST_F(WindowLayoutTest, TopRightFromTheFarLeftStartsAtTheRightEdge) {
  // "/Pos=topright,-2147483648,0": the distance from the right edge is held to 1.
  layout.ApplySize("");
  // The fit raises the left to 1 and then mirrors it: 1024 - 400 - 1 = 623.
  layout.ApplyPos("topright,-2147483648,0");
  layout.FitToWorkArea();
  layout.PlaceWindow();
  EXPECT_EQ(window.calls, std::vector<std::string>{"MoveWindow 623,0,400,300 0"});
}

struct PrimaryCase {
  const char* layout;
  RECT rcPrimary;   // on the X screen
  RECT rcWorkArea;  // on the X screen, as the desktop clips it to the primary monitor
  RECT rcRecall;    // the caller, on the X screen
  std::string size, pos;
  std::string placed;
};

// Positions count from the primary's corner, which is added back for the final call: on the
// right-hand primary a centred 480 x 360 lands at 640 - 240 + 1024 = 1424 and 512 - 180 = 332. The
// caller's 1300 counts as 276, so "relative,10,10" gives 286 + 1024 = 1310. With the panel the
// lowest top is 994 - 360 = 634.
TEST_F(WindowLayoutTest, MeasuresFromThePrimaryMonitorWhereverItSits) {
  // A 1024 x 768 panel on the left and a 1280 x 1024 primary at +1024+0, or the primary below
  // the other monitor at +0+768; a work area with a 30-pixel panel at the primary's top.
  const RECT kRight{1024, 0, 2304, 1024};
  const RECT kBelow{0, 768, 1280, 1792};
  const RECT kRightPanel{1024, 30, 2304, 1024};
  const RECT kCaller{1300, 400, 1700, 700};
  const std::vector<PrimaryCase> cases = {
      {"right", kRight, kRight, kCaller, "480,360", "center,center",
       "MoveWindow 1424,332,480,360 0"},
      {"right", kRight, kRight, kCaller, "480,360", "topright,10,10",
       "MoveWindow 1814,10,480,360 0"},
      {"right", kRight, kRight, kCaller, "480,360", "", "MoveWindow 1025,0,480,360 0"},
      {"right", kRight, kRight, kCaller, "2000,2000", "", "MoveWindow 1025,0,1280,1024 0"},
      {"right", kRight, kRight, kCaller, "480,360", "5000,5000", "MoveWindow 1824,664,480,360 0"},
      {"right", kRight, kRight, kCaller, "480,360", "relative,10,10",
       "MoveWindow 1310,410,480,360 0"},
      {"right", kRight, kRightPanel, kCaller, "480,360", "5000,5000",
       "MoveWindow 1824,634,480,360 0"},
      {"below", kBelow, kBelow, kCaller, "480,360", "center,center",
       "MoveWindow 400,1100,480,360 0"},
      {"below", kBelow, kBelow, kCaller, "480,360", "-50,-50", "MoveWindow 1,768,480,360 0"},
  };
  for (const PrimaryCase& c : cases) {
    desktop.rcDesktop = c.rcPrimary;
    desktop.rcWorkArea = c.rcWorkArea;
    // The screen size must follow the primary, as it is what cuts 2000 x 2000 down to 1280 x 1024.
    desktop.nScreenWidth = c.rcPrimary.right - c.rcPrimary.left;
    desktop.nScreenHeight = c.rcPrimary.bottom - c.rcPrimary.top;
    desktop.windows[kRecall] = c.rcRecall;
    hRecall = kRecall;
    // Assigned in place, as the layout refers to this object; it also drops the top-right flag,
    // which the case after "topright,10,10" must not inherit.
    state = CWindowState{};
    window.calls.clear();
    layout.ApplySize(c.size);
    layout.ApplyPos(c.pos);
    layout.FitToWorkArea();
    layout.PlaceWindow();
    EXPECT_EQ(window.calls, std::vector<std::string>{c.placed})
        << c.layout << " /Size=" << c.size << " /Pos=" << c.pos;
  }
}

struct WordsCase {
  std::string value;
  std::vector<std::string> calls;
};

// Words are found inside the text and only in lower case, so "homepage" shows home and "Back"
// nothing. Buttons come in the order 1001, 1002, 1003 whatever the order of the words, and the row
// height is asked of 1001 even when only 1003 is shown.
TEST_F(WindowLayoutTest, ToolbarWordsShowButtonsAndSetTheRowHeight) {
  const std::vector<WordsCase> cases = {
      {"back,home", {"ShowButton 1001", "ShowButton 1003", "GetButtonHeight 1001"}},
      {"home", {"ShowButton 1003", "GetButtonHeight 1001"}},
      {"homepage", {"ShowButton 1003", "GetButtonHeight 1001"}},
      {"home,forward,back",
       {"ShowButton 1001", "ShowButton 1002", "ShowButton 1003", "GetButtonHeight 1001"}},
      {"Back", {}},
      {"BACK,FORWARD,HOME", {}},
      {"", {}},
  };
  for (const WordsCase& c : cases) {
    window.calls.clear();
    // Without this reset a case with no match would still read 23 from the one before.
    state.m_nToolbarHeight = 0;
    layout.ShowToolbar(c.value);
    EXPECT_EQ(window.calls, c.calls) << c.value;
    EXPECT_EQ(state.m_nToolbarHeight, c.calls.empty() ? 0 : 23) << c.value;
  }
}

// The words add up to a single call: 0xA0000 and 0x90000 combine bit by bit to 0xB0000, and
// "noresize" fills the remove side of the same call. No match means no call at all.
TEST_F(WindowLayoutTest, StyleWordsChangeTheFrame) {
  const std::vector<WordsCase> cases = {
      {"minimize", {"ModifyStyle 0x0 0xA0000 0"}},
      {"maximize", {"ModifyStyle 0x0 0x90000 0"}},
      {"minimize,maximize", {"ModifyStyle 0x0 0xB0000 0"}},
      {"noresize,maximize", {"ModifyStyle 0x40000 0x90000 0"}},
      {"noresize", {"ModifyStyle 0x40000 0x0 0"}},  // the frame stops being resizable
      {"Maximize", {}},
      {"NORESIZE", {}},
      {"", {}},
  };
  for (const WordsCase& c : cases) {
    window.calls.clear();
    layout.ApplyStyle(c.value);
    EXPECT_EQ(window.calls, c.calls) << c.value;
  }
}

// The state goes out as it stands, a height of -5 or a width of 0 included; m_bOnTop picks which
// of the two calls is made.
TEST_F(WindowLayoutTest, PlacesTheWindowOnceTopmostOrNot) {
  state.m_nLeft = 10;
  state.m_nTop = 20;
  state.m_nWidth = 300;
  state.m_nHeight = -5;
  state.m_bOnTop = TRUE;
  layout.PlaceWindow();
  EXPECT_EQ(window.calls, std::vector<std::string>{"SetWindowPosTopMost 10,20,300,-5 0"});

  window.calls.clear();
  state.m_bOnTop = FALSE;
  state.m_nWidth = 0;
  layout.PlaceWindow();
  EXPECT_EQ(window.calls, std::vector<std::string>{"MoveWindow 10,20,0,-5 0"});
}

TEST_F(WindowLayoutTest, StartUpOrderFromCommandLineToPlacement) {
  // "/Size=400,300 /Pos=topright,10,center /Toolbar=back /Style=noresize /ontop"
  state.m_bOnTop = TRUE;
  // Size comes first since centring needs it: 384 - 150 = 234 for the top.
  layout.ApplySize("400,300");
  layout.ApplyPos("topright,10,center");
  layout.ShowToolbar("back");
  layout.ApplyStyle("noresize");
  // ApplyPos leaves a left of 10 and the top-right flag; the mirroring to 1024 - 400 - 10 = 614
  // happens here, so the window must not be placed before this step.
  layout.FitToWorkArea();
  layout.PlaceWindow();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"ShowButton 1001", "GetButtonHeight 1001",
                                                    "ModifyStyle 0x40000 0x0 0",
                                                    "SetWindowPosTopMost 614,234,400,300 0"}));
  EXPECT_EQ(state.m_nToolbarHeight, 23);
}

}  // namespace
