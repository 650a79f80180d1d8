// How the viewer window looks to the user and the window manager: caption, icon, the button row,
// the frame's style words and keep-above.
#include <gtest/gtest.h>

#include <algorithm>

#include "x_session.h"

namespace {
bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Motif decoration bits the window asks its frame for.
constexpr long kDecorMinimize = 0x20;
constexpr long kDecorMaximize = 0x40;

struct Running {
  XSession x;
  pid_t pid = -1;
  Window w = 0;
  explicit Running(const std::vector<std::string>& args) {
    if (x.dpy() == nullptr) return;
    pid = x.LaunchViewer(args);
    w = x.WaitForWindow(pid);
    if (w != 0) x.QueryRecall(w);
  }
  ~Running() {
    if (w != 0) {
      x.CloseBox(w);
      x.WaitExit(pid);
    }
  }
};

TEST(Look, CaptionFromTheCommandLineAndTheIcon) {
  Running r({SessionPath("none.htm"), "/Title=Caption from the caller"});
  ASSERT_NE(r.w, 0u);
  // The caption is set once the page's download has ended.
  EXPECT_TRUE(r.x.WaitUntil([&] { return r.x.Title(r.w) == "Caption from the caller"; }))
      << r.x.Title(r.w);
  // _NET_WM_ICON: width, height, pixels, ... for each size; the 32 x 32 image is there.
  std::vector<long> icon = r.x.Cardinals(r.w, "_NET_WM_ICON");
  bool found32 = false;
  for (size_t i = 0; i + 1 < icon.size(); i += 2 + static_cast<size_t>(icon[i] * icon[i + 1])) {
    if (icon[i] == 32 && icon[i + 1] == 32) found32 = true;
    if (icon[i] <= 0 || icon[i + 1] <= 0) break;
  }
  EXPECT_TRUE(found32);
}

struct ToolbarCase {
  const char* name;
  std::string value;
  std::vector<Rect> shown;  // the buttons' windows in the client area
};

class Toolbar : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(Toolbar, ShowsTheNamedButtons) {
  const ToolbarCase& c = GetParam();
  Running r({SessionPath("none.htm"), "/Toolbar=" + c.value});
  ASSERT_NE(r.w, 0u);
  std::vector<std::string> got, want;
  for (const Rect& b : c.shown) want.push_back(ToString(b));
  // The buttons take their size at the window's first layout, just after it is mapped.
  r.x.WaitUntil(
      [&] {
        got.clear();
        for (const Rect& child : r.x.MappedChildren(r.w)) {
          if (child.w > 1 && child.h > 1 && child.y < 30) got.push_back(ToString(child));
        }
        std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
          return std::stoi(a) < std::stoi(b);
        });
        return got == want;
      },
      5.0);
  EXPECT_EQ(got, want);
}

// Buttons of 50 x 14 dialog units are 75 x 23 pixels, Back at 0, Forward at 75, Home at 150.
INSTANTIATE_TEST_SUITE_P(
    Look, Toolbar,
    ::testing::Values(ToolbarCase{"All",
                                  "back,forward,home",
                                  {{0, 0, 75, 23}, {75, 0, 75, 23}, {150, 0, 75, 23}}},
                      ToolbarCase{"BackAndHome", "back,home", {{0, 0, 75, 23}, {150, 0, 75, 23}}},
                      ToolbarCase{"Homepage", "homepage", {{150, 0, 75, 23}}},
                      ToolbarCase{"CapitalsNameNone", "Back,Home", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StyleCase {
  const char* name;
  std::string value;
  bool resizable;
  bool minimizeBox;
  bool maximizeBox;
};

class Style : public ::testing::TestWithParam<StyleCase> {};

TEST_P(Style, ReachesTheFrame) {
  const StyleCase& c = GetParam();
  std::vector<std::string> args = {SessionPath("none.htm")};
  if (!c.value.empty()) args.push_back("/Style=" + c.value);
  Running r(args);
  ASSERT_NE(r.w, 0u);
  // What the window manager lets the user do with the frame, once it has taken the style in
  // (kwin sets the actions again a moment after the map).
  std::vector<std::string> actions;
  r.x.WaitUntil(
      [&] {
        actions = r.x.AtomNames(r.w, "_NET_WM_ALLOWED_ACTIONS");
        return Contains(actions, "_NET_WM_ACTION_RESIZE") == c.resizable;
      },
      5.0);
  EXPECT_EQ(Contains(actions, "_NET_WM_ACTION_RESIZE"), c.resizable);
  // The boxes the window asks its frame to draw.
  std::vector<long> motif = r.x.Cardinals(r.w, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  EXPECT_EQ((motif[2] & kDecorMinimize) != 0, c.minimizeBox);
  EXPECT_EQ((motif[2] & kDecorMaximize) != 0, c.maximizeBox);
}

INSTANTIATE_TEST_SUITE_P(
    Look, Style,
    ::testing::Values(StyleCase{"Template", "", true, false, false},
                      StyleCase{"Minimize", "minimize", true, true, false},
                      StyleCase{"Maximize", "maximize", true, false, true},
                      StyleCase{"Both", "minimize,maximize", true, true, true},
                      StyleCase{"NoResizeWithBox", "noresize,minimize", false, true, false},
                      StyleCase{"NoResizeAloneFixesTheSize", "noresize", false, false, false},
                      StyleCase{"CapitalsChangeNothing", "Minimize", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Look, OnTopKeepsTheWindowAbove) {
  for (bool onTop : {false, true}) {
    std::vector<std::string> args = {SessionPath("none.htm")};
    if (onTop) args.push_back("/ontop");
    Running r(args);
    ASSERT_NE(r.w, 0u);
    EXPECT_EQ(Contains(r.x.AtomNames(r.w, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"), onTop);
  }
}
}  // namespace
