// The screen as users have it beyond one plain monitor: two monitors (the primary one is the
// screen, also when it is not at +0+0), a screen scaled to 200 % by GDK_SCALE or by the XSETTINGS
// daemon (sizes and positions are logical pixels) and larger text (the buttons grow with their
// labels). What is checked is read back from X in device pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "desktop_policy.h"
#include "x_session.h"

namespace {
struct ScreenCase {
  const char* name;
  std::vector<std::string> args;  // "{recall}" stands for the recall window's id
  Rect expected;                  // logical pixels
  bool recall = false;
  bool screenSized = false;  // as large as the screen: a desktop that refits such windows decides
};

// The scale GTK gives windows on this display, whatever set it (GDK_SCALE, XSETTINGS), as this
// process's own GTK reads it.
int Scale() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GdkDisplay* pDisplay = gdk_display_get_default();
  GdkMonitor* pMonitor = gdk_display_get_primary_monitor(pDisplay);
  if (pMonitor == nullptr) pMonitor = gdk_display_get_monitor(pDisplay, 0);
  return pMonitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(pMonitor)) : 1;
}

// The viewer's outer rectangle, first seen and once it runs, against the expected one at the
// session's scale. A client is whole logical pixels, so at a scale above 1 an odd frame makes the
// outer size one device pixel off; the place is exact.
void ExpectPlaced(const ScreenCase& c) {
  if (c.screenSized && CurrentDesktopPolicy().refitsScreenSized) {
    GTEST_SKIP() << CurrentDesktopPolicy().name
                 << " moves or shrinks a window as large as the screen itself";
  }
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  const int s = Scale();
  Window recall = 0;
  if (c.recall) {
    recall = x.CreateWindowAt({100 * s, 50 * s, 200, 100}, "caller");
    x.MapWindow(recall);
    // Some window managers (kwin) move a window to the place it asks for after they map it.
    x.WaitUntil([&] { return x.FrameRect(recall).x == 100 * s && x.FrameRect(recall).y == 50 * s; },
                5.0);
    ASSERT_EQ(x.FrameRect(recall).x, 100 * s);
    ASSERT_EQ(x.FrameRect(recall).y, 50 * s);
  }
  std::vector<std::string> args = {SessionPath(std::string(c.name) + ".htm")};
  for (const std::string& a : c.args) {
    size_t at = a.find("{recall}");
    args.push_back(at == std::string::npos ? a : a.substr(0, at) + std::to_string(recall));
  }
  pid_t pid = x.LaunchViewer(args);
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "no viewer window";
  ASSERT_TRUE(x.QueryRecall(w).has_value()) << "the viewer does not answer";
  const Rect want{c.expected.x * s, c.expected.y * s, c.expected.w * s, c.expected.h * s};
  auto matches = [&](const Rect& r) {
    return r.x == want.x && r.y == want.y && std::abs(r.w - want.w) <= s - 1 &&
           std::abs(r.h - want.h) <= s - 1;
  };
  ASSERT_TRUE(x.FirstSeen(w).has_value());
  // Where the frame is known only after the map, the window is corrected once it is.
  if (!CurrentDesktopPolicy().frameKnownLate) {
    EXPECT_TRUE(matches(*x.FirstSeen(w)))
        << "first seen at " << ToString(*x.FirstSeen(w)) << ", expected " << ToString(want);
  }
  x.WaitUntil([&] { return matches(x.FrameRect(w)); }, 5.0);
  EXPECT_TRUE(matches(x.FrameRect(w)))
      << "now at " << ToString(x.FrameRect(w)) << ", expected " << ToString(want);
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}

class TwoMonitorsPlacement : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(TwoMonitorsPlacement, OnThePrimaryMonitor) {
  ExpectPlaced(GetParam());
}

// Monitors of 1280 x 1024 (primary, at +0+0) and 1024 x 768 (at +1280+0): the root window is
// 2304 x 1024, whose centre would put the window across the seam.
INSTANTIATE_TEST_SUITE_P(
    TwoMonitors, TwoMonitorsPlacement,
    ::testing::Values(
        ScreenCase{"Centred", {"/Size=500,400", "/Pos=center,center"}, {390, 312, 500, 400}},
        ScreenCase{"CentredWithOffsets",
                   {"/Size=500,400", "/Pos=center+20,center-10"},
                   {410, 302, 500, 400}},
        ScreenCase{"TopRight", {"/Size=500,400", "/Pos=topright,10,10"}, {770, 10, 500, 400}},
        ScreenCase{
            "HeldInsideThePrimary", {"/Size=500,400", "/Pos=1200,900"}, {780, 624, 500, 400}},
        ScreenCase{"RelativeToTheRecallWindow",
                   {"/Recall={recall}", "/Size=500,400", "/Pos=relative,10,20"},
                   {110, 70, 500, 400},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

class OffsetPrimaryPlacement : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(OffsetPrimaryPlacement, OnThePrimaryMonitor) {
  ExpectPlaced(GetParam());
}

// A 2304 x 1024 screen: a 1024 x 768 panel at +0+0 and the primary monitor, 1280 x 1024, at
// +1024+0 (a laptop with its external monitor as the primary one). Every figure measures from the
// primary monitor's corner: centred, top-right, the floor at (1, 0) and the largest size.
INSTANTIATE_TEST_SUITE_P(
    OffsetPrimary, OffsetPrimaryPlacement,
    ::testing::Values(
        ScreenCase{"Centred", {"/Size=480,360", "/Pos=center,center"}, {1424, 332, 480, 360}},
        ScreenCase{"TopRight", {"/Size=480,360", "/Pos=topright,10,10"}, {1814, 10, 480, 360}},
        ScreenCase{"NoPosition", {"/Size=480,360"}, {1025, 0, 480, 360}},
        ScreenCase{"ScreenSized", {"/Size=2000,2000"}, {1025, 0, 1280, 1024}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

class ScaledPlacement : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(ScaledPlacement, InLogicalPixels) {
  ASSERT_EQ(Scale(), 2) << "runs with GDK_SCALE=2 or Gdk/WindowScalingFactor 2";
  ExpectPlaced(GetParam());
}

// A 1280 x 1024 screen at a scale of 2 is 640 x 512 logical pixels.
INSTANTIATE_TEST_SUITE_P(
    Scaled, ScaledPlacement,
    ::testing::Values(
        ScreenCase{"Centred", {"/Size=500,400", "/Pos=center,center"}, {70, 56, 500, 400}},
        ScreenCase{"CentredWithOffsets",
                   {"/Size=500,400", "/Pos=center+20,center-10"},
                   {90, 46, 500, 400}},
        ScreenCase{"TopRight", {"/Size=500,400", "/Pos=topright,10,10"}, {130, 10, 500, 400}},
        ScreenCase{
            "HeldInsideTheWorkArea", {"/Size=500,400", "/Pos=600,500"}, {140, 112, 500, 400}},
        ScreenCase{"RelativeToTheRecallWindow",
                   {"/Recall={recall}", "/Size=500,400", "/Pos=relative,10,20"},
                   {110, 70, 500, 400},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace

namespace {
// A scale that changes while the viewer runs (the XSETTINGS daemon told of a new one) moves
// nothing: GTK keeps the window's logical size, so it grows on the screen, and its corner stays
// where the first placement put it.
TEST(ScaleChange, TheFirstPlacementHolds) {
  const char* file = std::getenv("TARNVIEW_XSETTINGS_FILE");
  const char* daemon = std::getenv("TARNVIEW_XSETTINGS_PID");
  ASSERT_TRUE(file != nullptr && daemon != nullptr) << "runs with --xsettings";
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  pid_t pid = x.LaunchViewer({SessionPath("scale.htm"), "/Size=200,150", "/Pos=100,100"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "no viewer window";
  ASSERT_TRUE(x.QueryRecall(w).has_value()) << "the viewer does not answer";
  x.WaitUntil([&] { return x.FrameRect(w) == Rect{100, 100, 200, 150}; }, 5.0);
  ASSERT_EQ(ToString(x.FrameRect(w)), ToString(Rect{100, 100, 200, 150}));

  WriteText(file, "Gdk/WindowScalingFactor 2\n");
  ASSERT_EQ(kill(std::atoi(daemon), SIGHUP), 0);
  // The client doubles; the frame the window manager draws stays as it was.
  EXPECT_TRUE(x.WaitUntil([&] { return x.FrameRect(w).w > 300; }, 10.0))
      << "the scale did not change: " << ToString(x.FrameRect(w));
  const Rect now = x.FrameRect(w);
  EXPECT_EQ(now.x, 100) << ToString(now);
  EXPECT_EQ(now.y, 100) << ToString(now);
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}

// The width a label needs in the buttons' font (8 points, the desktop's family and text scale),
// measured by GTK in this process, which has the viewer's font settings.
int LabelWidth(const char* text) {
  GtkWidget* pLabel = gtk_label_new(text);
  g_object_ref_sink(pLabel);
  GtkCssProvider* pCss = gtk_css_provider_new();
  gtk_css_provider_load_from_data(pCss, "label { font-size: 8pt; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(pLabel), GTK_STYLE_PROVIDER(pCss),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  int natural = 0;
  gtk_widget_get_preferred_width(pLabel, nullptr, &natural);
  g_object_unref(pCss);
  g_object_unref(pLabel);
  return natural;
}

// With text at 150 % every label fits its button, and the buttons stay side by side in their
// order, none over another.
TEST(LargeText, EveryLabelFitsItsButton) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  pid_t pid = x.LaunchViewer({SessionPath("none.htm"), "/Toolbar=back,forward,home"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << "no viewer window";
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  const char* labels[] = {"<< Back", "Forward >>", "Home"};
  std::vector<Rect> buttons;
  // The buttons take their size at the window's first layout, just after it is mapped.
  x.WaitUntil(
      [&] {
        buttons.clear();
        for (const Rect& child : x.MappedChildren(w)) {
          if (child.w > 1 && child.h > 1 && child.y < 60) buttons.push_back(child);
        }
        std::sort(buttons.begin(), buttons.end(),
                  [](const Rect& a, const Rect& b) { return a.x < b.x; });
        return buttons.size() == 3;
      },
      5.0);
  ASSERT_EQ(buttons.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The label and the button's 2 pixels of padding on each side.
    EXPECT_GE(buttons[i].w, LabelWidth(labels[i]) + 4)
        << labels[i] << " in a button of " << ToString(buttons[i]);
    if (i > 0) {
      EXPECT_GE(buttons[i].x, buttons[i - 1].x + buttons[i - 1].w) << labels[i];
    }
  }
  EXPECT_GT(buttons[0].w, 75) << "the buttons did not grow with the text";
  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
}
}  // namespace
