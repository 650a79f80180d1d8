// The screen as users have it beyond one plain monitor: two monitors (the primary one is the
// screen), a screen scaled to 200 % (sizes and positions are logical pixels) and larger text
// (the buttons grow with their labels). What is checked is read back from X in device pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "x_session.h"

namespace {
struct ScreenCase {
  const char* name;
  std::vector<std::string> args;  // "{recall}" stands for the recall window's id
  Rect expected;                  // logical pixels
  bool recall = false;
};

int Scale() {
  const char* value = std::getenv("GDK_SCALE");
  return value != nullptr && std::atoi(value) > 1 ? std::atoi(value) : 1;
}

// The viewer's outer rectangle, first seen and once it runs, against the expected one at the
// session's scale. A client is whole logical pixels, so at a scale above 1 an odd frame makes the
// outer size one device pixel off; the place is exact.
void ExpectPlaced(const ScreenCase& c) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  const int s = Scale();
  Window recall = 0;
  if (c.recall) {
    recall = x.CreateWindowAt({100 * s, 50 * s, 200, 100}, "caller");
    x.MapWindow(recall);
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
  EXPECT_TRUE(matches(*x.FirstSeen(w)))
      << "first seen at " << ToString(*x.FirstSeen(w)) << ", expected " << ToString(want);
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

class ScaledPlacement : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(ScaledPlacement, InLogicalPixels) {
  ASSERT_EQ(Scale(), 2) << "runs with GDK_SCALE=2";
  ExpectPlaced(GetParam());
}

// A 1280 x 1024 screen at GDK_SCALE=2 is 640 x 512 logical pixels.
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
