// An error inside a handler never ends the viewer: with a control whose first navigation (or
// GoHome, without a page) fails, the viewer logs the error, shows its window and runs on; the
// control serves the next navigation, and the run ends as usual.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "x_session.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* logged;  // what the warning on stderr says
  bool pressHome;      // the Home button then shows the page: the caption becomes the title
};

class HandlerError : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HandlerError, IsLoggedAndTheViewerRunsOn) {
  const FailureCase& c = GetParam();
  const std::string settings =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  ASSERT_EQ(RunReg({"set", settings, "Security_RunScripts", "REG_BINARY", "00 00 00 00"}), 0);
  WriteText(SessionPath("fails-first.htm"), "<html><body>A page</body></html>");
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  const std::string errors = SessionPath(std::string(c.name) + ".err");
  pid_t pid = x.Spawn(THROWING_VIEWER, c.args, {}, errors);
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u) << ReadAll(errors);
  // The first navigation runs as the window is first shown; once it is logged, the loop must
  // still answer.
  ASSERT_TRUE(x.WaitUntil([&] { return ReadAll(errors).find(c.logged) != std::string::npos; }))
      << ReadAll(errors);
  EXPECT_TRUE(x.QueryRecall(w).has_value()) << "the viewer's loop no longer answers";
  EXPECT_TRUE(x.IsShown(w));
  EXPECT_EQ(x.Title(w), "<No document>") << "the failed navigation showed a page";

  if (c.pressHome) {
    // A click that a busy window manager takes before the window is active again is lost, as a
    // user's would be: clicked again until the page shows (Home twice shows it as well).
    bool bShown = false;
    for (int i = 0; i < 4 && !bShown; ++i) {
      ASSERT_TRUE(x.Activate(w));
      x.WaitExit(x.Spawn("/usr/bin/xdotool",
                         {"mousemove", "--window", std::to_string(w), "187", "11", "click", "1"}),
                 10.0);
      bShown = x.WaitUntil([&] { return x.Title(w) == "Shown"; }, 5.0);
    }
    EXPECT_TRUE(bShown) << "the next navigation did not load the page: caption " << x.Title(w);
  }

  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(pid), 0);
  EXPECT_EQ(RegOutput({"get", settings, "Security_RunScripts"}), "00 00 00 00");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HandlerError,
    ::testing::Values(FailureCase{"FirstNavigation",
                                  {SessionPath("fails-first.htm"), "/Title=Shown", "/Toolbar=home",
                                   "/Size=400,300"},
                                  "Navigate failed in the engine.",
                                  true},
                      FailureCase{"GoHomeWithoutAPage", {}, "GoHome failed in the engine.", false}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
