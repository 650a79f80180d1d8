// One window per command line, seen from the screen: a second start with the same command line
// brings the first window to the front and ends without ever showing a window of its own, and
// without loading the web engine.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <fstream>
#include <sstream>

#include "x_session.h"

namespace {

// Starts the viewer with the dynamic loader's report of every library it opens going to
// SessionPath(prefix).PID; env hands its own process id on to the viewer.
pid_t LaunchReportingLibraries(XSession& x, const std::string& prefix,
                               const std::vector<std::string>& args) {
  std::vector<std::string> all = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + SessionPath(prefix),
                                  TARNVIEW_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return x.Spawn("/usr/bin/env", all);
}

// Whether the viewer's own process (not its engine's processes) opened a web engine library.
bool OpenedEngine(const std::string& prefix, pid_t pid) {
  std::ifstream report(SessionPath(prefix) + "." + std::to_string(pid));
  std::stringstream text;
  text << report.rdbuf();
  return text.str().find("file=libwebkit2gtk") != std::string::npos;
}

TEST(Instance, SecondStartBringsTheFirstWindowForward) {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  std::vector<std::string> args = {SessionPath("same.htm"), "/Size=300,200", "/Pos=10,10"};
  pid_t first = LaunchReportingLibraries(x, "first-libraries", args);
  Window w = x.WaitForWindow(first);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x.QueryRecall(w).has_value());
  XIconifyWindow(x.dpy(), w, DefaultScreen(x.dpy()));
  XFlush(x.dpy());
  ASSERT_TRUE(x.WaitUntil([&] { return x.IsIconic(w); })) << x.Describe();

  EXPECT_TRUE(OpenedEngine("first-libraries", first)) << "no report of the first viewer's engine";

  pid_t second = LaunchReportingLibraries(x, "second-libraries", args);
  EXPECT_EQ(x.WaitExit(second), 0) << "the second viewer did not end\n" << x.Describe();
  EXPECT_FALSE(OpenedEngine("second-libraries", second)) << "the second viewer loaded the engine";
  EXPECT_TRUE(x.WaitUntil([&] { return x.IsShown(w) && !x.IsIconic(w); }))
      << "the first window was not restored\n"
      << x.Describe();
  EXPECT_TRUE(x.WaitUntil([&] { return x.ActiveWindow() == w; }))
      << "the first window was not brought to the front\n"
      << x.Describe();
  EXPECT_FALSE(x.EverMapped(second)) << "the second viewer showed a window";
  // The first one runs on, where it was.
  EXPECT_TRUE(x.QueryRecall(w).has_value());
  // (The window manager animates the restore: the frame comes to rest at its place.)
  EXPECT_TRUE(x.WaitUntil([&] {
    return x.FrameRect(w) == Rect{10, 10, 300, 200};
  })) << ToString(x.FrameRect(w));

  // A different command line is a viewer of its own.
  pid_t other = x.LaunchViewer({SessionPath("other.htm"), "/Size=300,200", "/Pos=10,10"});
  Window w2 = x.WaitForWindow(other);
  EXPECT_NE(w2, 0u);
  if (w2 != 0) x.CloseBox(w2);
  EXPECT_EQ(x.WaitExit(other), 0);

  x.CloseBox(w);
  EXPECT_EQ(x.WaitExit(first), 0);
}
}  // namespace
