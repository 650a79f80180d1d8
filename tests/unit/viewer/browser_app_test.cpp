// The application's run: what becomes of the recall window after the viewer ended.
#include "app/browser_app.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dialog/end_signals.h"
#include "viewer_fixture.h"

namespace {
constexpr HWND kRecall = 0x1234;

struct FateCase {
  const char* name;
  std::string commandLine;
  UINT message;  // how the run ends
  WPARAM wParam;
  BOOL recallVisible;
  bool windowFails;
  std::vector<std::string> afterRun;  // desktop calls after the window is gone
};
}  // namespace

class RecallFate : public ViewerTest, public ::testing::WithParamInterface<FateCase> {};

TEST_P(RecallFate, FollowsTheRunsResult) {
  const FateCase& c = GetParam();
  desktop.windows[kRecall] = {0, 0, 200, 100};
  desktop.visible[kRecall] = c.recallVisible;
  toolkit.fail = c.windowFails;
  toolkit.script = [&](CWnd& dlg) { dlg.SendToHandlers(c.message, c.wParam, 0); };
  CBrowserApp app;
  app.SetCommandLine(c.commandLine);
  EXPECT_EQ(app.InitInstance(), FALSE);
  EXPECT_EQ(app.m_pMainWnd, nullptr);

  std::vector<std::string> after;
  int destroyed = log.Find("Dialog.Destroy");
  for (size_t i = destroyed < 0 ? 0 : static_cast<size_t>(destroyed); i < log.entries.size(); ++i) {
    if (log.entries[i].rfind("Desktop.", 0) == 0) after.push_back(log.entries[i]);
  }
  EXPECT_EQ(after, c.afterRun);
}

INSTANTIATE_TEST_SUITE_P(
    Results, RecallFate,
    ::testing::Values(
        FateCase{"CancelledRestoresAndRaisesHidden",
                 "page.htm /Recall=4660H",
                 WM_COMMAND,
                 IDCANCEL,
                 FALSE,
                 false,
                 {"Desktop.ShowWindow(0x1234,9)", "Desktop.SetForegroundWindow(0x1234)"}},
        FateCase{"CancelledRestoresAndRaisesMinimised",
                 "page.htm /Recall=4660",
                 WM_COMMAND,
                 IDCANCEL,
                 TRUE,
                 false,
                 {"Desktop.ShowWindow(0x1234,9)", "Desktop.SetForegroundWindow(0x1234)"}},
        FateCase{"ClosedHiddenInvisibleGetsWmClose",
                 "page.htm /Recall=4660H",
                 WM_CLOSE,
                 0,
                 FALSE,
                 false,
                 {"Desktop.PostMessage(0x1234,0x10)"}},
        FateCase{"EnterHiddenInvisibleGetsWmClose",
                 "page.htm /Recall=4660H",
                 WM_COMMAND,
                 IDOK,
                 FALSE,
                 false,
                 {"Desktop.PostMessage(0x1234,0x10)"}},
        FateCase{"ClosedHiddenButShownAgainIsLeft",
                 "page.htm /Recall=4660H",
                 WM_CLOSE,
                 0,
                 TRUE,
                 false,
                 {}},
        FateCase{"ClosedMinimisedIsLeft", "page.htm /Recall=4660", WM_CLOSE, 0, TRUE, false, {}},
        FateCase{"ClosedMinimisedInvisibleIsLeft",
                 "page.htm /Recall=4660",
                 WM_CLOSE,
                 0,
                 FALSE,
                 false,
                 {}},
        FateCase{"NoRecallWindowNothing", "page.htm", WM_COMMAND, IDCANCEL, FALSE, false, {}},
        FateCase{"NoWindowAtAllNothing", "page.htm /Recall=4660H", WM_CLOSE, 0, FALSE, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal that comes while the viewer starts ends the run as a close does, before the window
// is ever shown; a second one changes nothing; the third ends the process at once. Each run in
// a process of its own, since the handlers are the process's.
TEST_F(ViewerTest, AnEndSignalBeforeTheWindowIsShownEndsTheRunAsAClose) {
  // A fresh process for each run, not a fork: a forked child would inherit the registry
  // connection of the test's set-up, which it must leave to its parent, and the leak checker
  // reports what it left.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  desktop.windows[kRecall] = {0, 0, 200, 100};
  desktop.visible[kRecall] = FALSE;
  EXPECT_EXIT(
      {
        InstallEndSignals();
        raise(SIGTERM);
        raise(SIGTERM);
        CBrowserApp app;
        app.SetCommandLine("page.htm /Recall=4660H");
        app.InitInstance();
        const bool bNeverShown = !log.Has("Dialog.RunModalLoop");
        const bool bCallerClosed = log.Has("Desktop.PostMessage(0x1234,0x10)");
        std::fprintf(stderr, "shown: %s, caller closed: %s\n", bNeverShown ? "no" : "yes",
                     bCallerClosed ? "yes" : "no");
        std::exit(EndRequested() && bNeverShown && bCallerClosed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "shown: no, caller closed: yes");
  EXPECT_EXIT(
      {
        InstallEndSignals();
        for (int i = 0; i < 3; ++i) raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// Without a file descriptor for the pipe the handlers are not installed, and that is said: a
// signal then ends the process as its default does.
TEST(EndSignals, WithoutAPipeTheyKeepTheirDefaultsAndSaySo) {
  EXPECT_EXIT(
      {
        const rlimit none{};  // no file descriptor beyond those open
        setrlimit(RLIMIT_NOFILE, &none);
        InstallEndSignals();
        raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "no pipe for the end signals");
}
