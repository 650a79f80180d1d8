// Ends from outside the viewer: SIGTERM, SIGHUP and SIGINT end the run as a close does (status
// 0, the script setting given back, the instance key gone, a hidden caller closed and a
// minimised one left alone), also for a viewer still starting or handing over; the X server
// ending under a running viewer leaves the setting and the registry as a close would (status 1).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/x11/window_message.h"
#include "x_session.h"

namespace {
const std::string kSettingsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::string kInstanceRoot = "HKLM\\Software\\Orrinvale\\Tarnview";

std::string Setting() {
  return RegOutput({"get", kSettingsKey, "Security_RunScripts"}).value_or("(none)");
}

// The instance keys in the registry, one a line; empty when there are none.
std::string InstanceKeys() {
  return RegOutput({"list", kInstanceRoot}).value_or("");
}

// Polls a registry condition (each look runs the registry tool) until it holds.
bool Eventually(const std::function<bool()>& pred, double seconds = kStartBound) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string PageFile() {
  std::string path = SessionPath("signalled.htm");
  WriteText(path, "<html><body style=\"background:#3060c0\">A page</body></html>");
  return path;
}

// The setting off, and no instance key that a failed test before left behind.
void StartOff() {
  ASSERT_EQ(RunReg({"set", kSettingsKey, "Security_RunScripts", "REG_BINARY", "00 00 00 00"}), 0);
  if (!InstanceKeys().empty()) RunReg({"delete", kInstanceRoot});
}

// A window of the caller's, shown, for the viewer to hide or minimise.
Window ShownCaller(XSession& x) {
  Window caller = x.CreateWindowAt({300, 300, 200, 100}, "caller");
  x.MapWindow(caller);
  return caller;
}

// What a close leaves once the viewer has ended: the setting given back, no instance key, the
// hidden caller closed and a minimised one left minimised.
void ExpectEndedAsAClose(XSession& x, Window caller, bool bHidden) {
  EXPECT_EQ(Setting(), "00 00 00 00") << "the user's setting was not given back";
  EXPECT_EQ(InstanceKeys(), "") << "instance key left behind";
  if (bHidden) {
    EXPECT_TRUE(x.WaitUntil([&] { return x.DeleteRequested(caller); }, 5.0))
        << "the hidden caller was not closed";
  } else {
    // Whatever the viewer sent has arrived once its connection is gone; allow a moment.
    EXPECT_FALSE(x.WaitUntil([&] { return x.DeleteRequested(caller); }, 1.0))
        << "the minimised caller was closed";
    EXPECT_TRUE(x.IsIconic(caller)) << "the minimised caller did not stay minimised";
  }
}

struct SignalCase {
  const char* name;
  int signal;
  int count;  // signals sent one right after the other
  bool hide;  // "/Recall=<id>H": hidden, else minimised
};

class SignalEnd : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEnd, EndsTheRunAsACloseDoes) {
  const SignalCase& c = GetParam();
  StartOff();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  Window recall = ShownCaller(x);
  pid_t pid = x.LaunchViewer(
      {PageFile(), "/Recall=" + std::to_string(recall) + (c.hide ? "H" : ""), "/Size=320,240"});
  Window w = x.WaitForWindow(pid);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(x.QueryRecall(w), static_cast<long>(recall)) << "the viewer's loop does not answer";
  if (c.hide) {
    ASSERT_TRUE(x.WaitUntil([&] { return !x.IsShown(recall); })) << "caller not hidden";
  } else {
    ASSERT_TRUE(x.WaitUntil([&] { return x.IsIconic(recall); })) << "caller not minimised";
  }
  ASSERT_TRUE(Eventually([] { return Setting() == "01 00 00 00"; })) << Setting();
  ASSERT_NE(InstanceKeys(), "") << "the viewer published no instance key";

  for (int i = 0; i < c.count; ++i) ASSERT_EQ(kill(pid, c.signal), 0);
  EXPECT_EQ(x.WaitExit(pid), 0);
  ExpectEndedAsAClose(x, recall, c.hide);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalEnd,
    ::testing::Values(SignalCase{"TermClosesTheHiddenCaller", SIGTERM, 1, true},
                      SignalCase{"TermLeavesTheMinimisedCaller", SIGTERM, 1, false},
                      SignalCase{"HupClosesTheHiddenCaller", SIGHUP, 1, true},
                      SignalCase{"HupLeavesTheMinimisedCaller", SIGHUP, 1, false},
                      SignalCase{"IntClosesTheHiddenCaller", SIGINT, 1, true},
                      SignalCase{"IntLeavesTheMinimisedCaller", SIGINT, 1, false},
                      SignalCase{"ASecondTermDoesNotCutTheEndShort", SIGTERM, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Signalled as soon as its handler is in place, whatever it is doing then: making its window,
// checking its instance, or already running.
TEST(Signals, AStartingViewerEndsAsCleanly) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    StartOff();
    XSession x;
    ASSERT_NE(x.dpy(), nullptr);
    Window recall = ShownCaller(x);
    pid_t pid = x.LaunchViewer({PageFile(), "/Recall=" + std::to_string(recall) + "H"});
    ASSERT_TRUE(x.WaitUntil([&] { return CatchesSignal(pid, sig); }));
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(x.WaitExit(pid), 0);
    ExpectEndedAsAClose(x, recall, true);
  }
}

// A second start with the owner's command line, signalled while it starts: it hands over or
// has handed over, ends with 0 and leaves the owner, its key and the setting as they were.
TEST(Signals, AHandedOverViewerEndsAsCleanly) {
  StartOff();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  Window recall = ShownCaller(x);
  std::vector<std::string> args = {PageFile(), "/Recall=" + std::to_string(recall) + "H"};
  pid_t owner = x.LaunchViewer(args);
  Window w = x.WaitForWindow(owner);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(x.QueryRecall(w), static_cast<long>(recall));
  ASSERT_TRUE(Eventually([] { return Setting() == "01 00 00 00"; })) << Setting();
  const std::string keys = InstanceKeys();
  ASSERT_NE(keys, "");

  pid_t second = x.LaunchViewer(args);
  ASSERT_TRUE(x.WaitUntil([&] { return CatchesSignal(second, SIGTERM); }));
  ASSERT_EQ(kill(second, SIGTERM), 0);
  EXPECT_EQ(x.WaitExit(second), 0);
  EXPECT_FALSE(x.EverMapped(second)) << "the second viewer showed a window";

  EXPECT_EQ(x.QueryRecall(w), static_cast<long>(recall)) << "the owner lost its caller";
  EXPECT_EQ(InstanceKeys(), keys) << "the owner's key changed";
  EXPECT_EQ(Setting(), "01 00 00 00") << "the setting went back while the owner runs";
  EXPECT_FALSE(x.DeleteRequested(recall)) << "the second viewer closed the owner's caller";

  ASSERT_EQ(kill(owner, SIGTERM), 0);
  EXPECT_EQ(x.WaitExit(owner), 0);
  EXPECT_EQ(Setting(), "00 00 00 00");
  EXPECT_EQ(InstanceKeys(), "");
  EXPECT_TRUE(x.WaitUntil([&] { return x.DeleteRequested(recall); }, 5.0));
}

// Without an engine the viewer shows its message box as it starts; a signal closes the box and
// ends the run as a close.
TEST(Signals, AViewerShowingItsMessageBoxEndsAsCleanly) {
  NoEngine noEngine;
  StartOff();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  Window recall = ShownCaller(x);
  pid_t pid = x.LaunchViewer({PageFile(), "/Recall=" + std::to_string(recall) + "H"});
  // The box is mapped as soon as it is made, too soon to be watched from its creation on: it is
  // looked for among the windows on the screen.
  ASSERT_NE(x.WaitForTitle("Tarnview"), 0u) << "no message box";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(x.WaitExit(pid), 0) << "the message box kept the viewer";
  ExpectEndedAsAClose(x, recall, true);
}

// An X server of the test's own, so that it can end under the viewer.
class PrivateServer {
 public:
  explicit PrivateServer(XSession& x) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // (It reports every display number it finds taken on its way: not the test's business.)
    m_pid = x.Spawn("/usr/bin/Xvfb",
                    {"-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                     "-nolisten", "tcp", "-noreset"},
                    {}, SessionPath("private-server.log"));
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char ch = 0;
    while (poll(&pfd, 1, static_cast<int>(kStartBound * 1000)) > 0 && read(fds[0], &ch, 1) == 1 &&
           ch != '\n') {
      number += ch;
    }
    close(fds[0]);
    if (!number.empty()) m_name = ":" + number;
  }
  pid_t Pid() const { return m_pid; }
  const std::string& Name() const { return m_name; }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Signals, TheDisplayGoingAwayGivesTheSettingBack) {
  StartOff();
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  PrivateServer server(x);
  ASSERT_FALSE(server.Name().empty()) << "no X server of our own";
  const std::string errors = SessionPath("display-lost.err");
  pid_t pid = x.Spawn(TARNVIEW_BINARY, {PageFile()}, {"DISPLAY=" + server.Name()}, errors);
  ASSERT_TRUE(Eventually([] { return Setting() == "01 00 00 00"; })) << Setting();
  const std::string keys = InstanceKeys();
  ASSERT_NE(keys, "");
  std::string key = keys.substr(0, keys.find('\n'));

  // The viewer's loop runs: it answers on its display.
  {
    Display* dpy = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(dpy, nullptr);
    std::string hwnd = RegOutput({"get", key, "HWND"}).value_or("");
    unsigned b[4] = {};
    ASSERT_EQ(std::sscanf(hwnd.c_str(), "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]), 4) << hwnd;
    Window w = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
    LRESULT result = -1;
    EXPECT_TRUE(SendRegisteredMessage(dpy, w, RegisterMessageName(dpy, "Orv_RecallManagement"), 0,
                                      0, &result));
    XCloseDisplay(dpy);  // before the server goes: our own connection must not see it go
  }

  ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
  EXPECT_EQ(x.WaitExit(pid), 1);
  EXPECT_EQ(Setting(), "00 00 00 00") << "the user's setting was not given back";
  EXPECT_EQ(InstanceKeys(), "") << "instance key left behind";
  EXPECT_NE(ReadAll(errors).find("lost the connection to the X display"), std::string::npos)
      << ReadAll(errors);
  x.WaitExit(server.Pid());
}
}  // namespace
