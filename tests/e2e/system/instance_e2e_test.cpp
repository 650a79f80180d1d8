// Viewers started as real processes on a private display: the instance check, the recall
// message through tarnview-recall, the script setting, and an owner that dies.
// gtest first: the X headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xutil.h>
#include <signal.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/registry/registry.h"
#include "platform/x11/desktop.h"
#include "raw_text.h"
#include "system/instance.h"
#include "system/script_guard.h"

namespace {

using Args = std::vector<std::string>;

const std::vector<std::string> kRecallRole = {"INSTANCE_WINDOW_ROLE=recall"};

// The handle published for that command line, nullopt when the key or value is missing.
std::optional<HWND> Published(const Args& args) {
  HKEY hKey = nullptr;
  const std::string key = InstanceKeyName(RawTextOf(args).c_str());
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  BYTE bytes[4] = {};
  DWORD cb = sizeof(bytes);
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(hKey, "HWND", nullptr, &type, bytes, &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS || type != REG_BINARY || cb != 4) return std::nullopt;
  return static_cast<HWND>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
}

bool KeyGone(const Args& args) {
  HKEY hKey = nullptr;
  const std::string key = InstanceKeyName(RawTextOf(args).c_str());
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return true;
  }
  RegCloseKey(hKey);
  return false;
}

void SetHwndValue(const Args& args, HWND hWnd, bool remove = false) {
  HKEY hKey = nullptr;
  const std::string key = InstanceKeyName(RawTextOf(args).c_str());
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &hKey, nullptr),
            ERROR_SUCCESS);
  if (remove) {
    RegCloseKey(hKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
  } else {
    const BYTE bytes[4] = {static_cast<BYTE>(hWnd), static_cast<BYTE>(hWnd >> 8),
                           static_cast<BYTE>(hWnd >> 16), static_cast<BYTE>(hWnd >> 24)};
    RegSetValueExA(hKey, "HWND", 0, REG_BINARY, bytes, 4);
  }
  RegCloseKey(hKey);
}

// The script setting's 4 bytes as a number; -1 when absent.
long long ScriptSetting() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return -1;
  }
  BYTE bytes[4] = {};
  DWORD cb = sizeof(bytes);
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(hKey, kRunScriptsValue, nullptr, &type, bytes, &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS || type != REG_BINARY || cb != 4) return -1;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<long long>(bytes[3]) << 24;
}

void SetScriptSetting(std::optional<DWORD> value) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kInternetSettingsKey);
  if (!value) return;
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  const BYTE bytes[4] = {static_cast<BYTE>(*value), 0, 0, 0};
  RegSetValueExA(hKey, kRunScriptsValue, 0, REG_BINARY, bytes, 4);
  RegCloseKey(hKey);
}

// A running viewer, its window mapped.
struct Viewer {
  explicit Viewer(const Args& args, const std::string& expectState = "state owner")
      : child(INSTANCE_WINDOW, args) {
    hWnd = static_cast<HWND>(child.WaitId(expectState));
    if (hWnd != 0) child.WaitLine("mapped");
  }
  // Asks it to close as the close box does and waits for its end; its exit code.
  int Close() {
    PostMessage(hWnd, WM_CLOSE, 0, 0);
    return child.Wait();
  }
  Child child;
  HWND hWnd = 0;
};

std::string Recall(const Args& args) {
  const RunResult r = RunToEnd(TARNVIEW_RECALL, args);
  return std::to_string(r.code) + ":" + r.out;
}

TEST(Instance, SecondStartRestoresAndRaisesTheOwnerSendsTheMessageAndEndsWith1) {
  TestDisplay x;
  const Args args = {"C:\\pages\\start page.htm", "/Title=Start", "/Size=640,480"};
  Viewer a(args);
  ASSERT_NE(a.hWnd, 0u);
  EXPECT_EQ(Published(args), a.hWnd);

  // The owner is minimised and another window is in front.
  const Window other = x.MapNewWindow();
  ShowWindow(a.hWnd, SW_MINIMIZE);
  ASSERT_TRUE(Eventually([&] { return x.WmState(a.hWnd) == IconicState; }));
  SetForegroundWindow(other);
  ASSERT_TRUE(Eventually([&] { return x.ActiveWindow() == other; }));

  Child b(INSTANCE_WINDOW, args);
  EXPECT_TRUE(b.WaitLine("state handed-over"));
  EXPECT_EQ(b.Wait(), 1);
  EXPECT_EQ(b.Stderr(), "");

  EXPECT_TRUE(Eventually([&] { return x.WmState(a.hWnd) == NormalState; }));
  EXPECT_TRUE(Eventually([&] { return x.ActiveWindow() == a.hWnd; }));
  // The message carried the second viewer's recall window as it stood at the check: none.
  EXPECT_EQ(a.child.WaitLine("recall"), "recall 0 0 0");
  EXPECT_EQ(Published(args), a.hWnd);  // the owner's key is untouched

  EXPECT_EQ(a.Close(), 0);
  EXPECT_TRUE(KeyGone(args));
}

TEST(Instance, BackslashesShareOneInstanceLetterCaseMakesTwo) {
  const Args first = {"C:\\pages\\a.htm", "/Title=Rules"};
  const Args slashless = {"C:pages\\\\a.htm\\", "/Title=Rules"};
  const Args upper = {"C:\\PAGES\\A.htm", "/Title=Rules"};
  Viewer a(first);
  ASSERT_NE(a.hWnd, 0u);

  Child b(INSTANCE_WINDOW, slashless);
  EXPECT_TRUE(b.WaitLine("state handed-over"));
  EXPECT_EQ(b.Wait(), 1);

  // Another mutex, the same key: both own, the later one's handle is published.
  Viewer c(upper);
  ASSERT_NE(c.hWnd, 0u);
  EXPECT_EQ(Published(first), c.hWnd);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_TRUE(KeyGone(first));  // whichever ends first deletes the shared key
  EXPECT_EQ(a.Close(), 0);
}

TEST(Instance, EmptyCommandLineHasAnInstanceToo) {
  const Args none = {};
  Viewer a(none);
  ASSERT_NE(a.hWnd, 0u);
  EXPECT_EQ(Published(none), a.hWnd);
  Child b(INSTANCE_WINDOW, none);
  EXPECT_TRUE(b.WaitLine("state handed-over"));
  EXPECT_EQ(b.Wait(), 1);
  EXPECT_EQ(a.Close(), 0);
}

TEST(Instance, SecondWithoutAHandleOpensItsOwnWindowAndDeletesTheKey) {
  TestDisplay x;
  const Args args = {"nohandle.htm"};
  Viewer a(args);
  ASSERT_NE(a.hWnd, 0u);
  SetHwndValue(args, 0, /*remove=*/true);

  Viewer b(args, "state second");
  ASSERT_NE(b.hWnd, 0u);
  EXPECT_NE(b.hWnd, a.hWnd);
  EXPECT_FALSE(Published(args).has_value());
  EXPECT_EQ(b.Close(), 0);
  EXPECT_TRUE(KeyGone(args));  // deleted while the owner still runs
  EXPECT_TRUE(x.Exists(a.hWnd));

  // The owner still holds the mutex: a third start is a second again, not an owner.
  Viewer c(args, "state second");
  EXPECT_NE(c.hWnd, 0u);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_EQ(a.Close(), 0);
}

TEST(Instance, RecallMessageAnswersThroughTarnviewRecall) {
  TestDisplay x;
  const Args args = {"recall.htm", "/Title=Recall"};
  const std::string raw = RawTextOf(args);
  Viewer a(args);
  ASSERT_NE(a.hWnd, 0u);
  const Args byLine = {"--command-line", raw};
  const Args byWindow = {"--window", std::to_string(a.hWnd)};
  auto with = [](Args base, const Args& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };

  EXPECT_EQ(Recall(with(byLine, {"query"})), "0:0\n");
  Child r1(INSTANCE_WINDOW, {}, kRecallRole);
  const HWND h1 = static_cast<HWND>(r1.WaitId("window"));
  Child r2(INSTANCE_WINDOW, {}, kRecallRole);
  const HWND h2 = static_cast<HWND>(r2.WaitId("window"));
  ASSERT_NE(h1, 0u);
  ASSERT_NE(h2, 0u);

  const std::string s1 = std::to_string(h1);
  const std::string s2 = std::to_string(h2);
  EXPECT_EQ(Recall(with(byLine, {"set", s1, "--hide"})), "0:" + s1 + "\n");
  EXPECT_EQ(Recall(with(byWindow, {"query"})), "0:" + s1 + "\n");
  // Replacing a hidden recall window closes it first.
  EXPECT_EQ(Recall(with(byLine, {"set", s2})), "0:" + s2 + "\n");
  EXPECT_EQ(r1.WaitLine("delete"), "delete " + s1);
  EXPECT_EQ(r1.Wait(), 0);
  EXPECT_EQ(Recall(with(byLine, {"query"})), "0:" + s2 + "\n");
  // Replacing a minimised one leaves it open.
  EXPECT_EQ(Recall(with(byLine, {"set", s1})), "0:" + s1 + "\n");
  EXPECT_EQ(Recall(with(byLine, {"clear"})), "0:0\n");
  EXPECT_EQ(Recall(with(byLine, {"query"})), "0:0\n");
  EXPECT_TRUE(x.Exists(h2));

  // Failures: exit 1 with a message; bad arguments: exit 2 with the usage.
  const struct {
    Args args;
    int code;
  } failures[] = {
      {{"--command-line", "not running", "query"}, 1},
      {{"--window", std::to_string(h1), "query"}, 1},                // that window is gone
      {{"--window", std::to_string(x.MapNewWindow()), "query"}, 1},  // exists, never answers
      {{}, 2},
      {{"--window", "12x", "query"}, 2},
      {{"--window", "0", "query"}, 2},
      {{"--window", std::to_string(a.hWnd), "set"}, 2},
      {{"--window", std::to_string(a.hWnd), "set", "1"}, 2},
      {{"--window", std::to_string(a.hWnd), "set", "99999999999"}, 2},
      {{"--window", std::to_string(a.hWnd), "query", "extra"}, 2},
      {{"--command-line", raw, "forget"}, 2},
  };
  for (const auto& f : failures) {
    const RunResult r = RunToEnd(TARNVIEW_RECALL, f.args);
    EXPECT_EQ(r.code, f.code) << ::testing::PrintToString(f.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(f.args);
    EXPECT_NE(r.err, "") << ::testing::PrintToString(f.args);
  }
  EXPECT_EQ(a.Close(), 0);
  // The minimised one was sent nothing before now.
  PostMessage(h2, WM_CLOSE, 0, 0);
  EXPECT_EQ(r2.Wait(), 0);
  EXPECT_EQ(std::count(r2.Lines().begin(), r2.Lines().end(), "delete " + s2), 1);
}

TEST(Instance, ScriptSettingIsHeldOnWhileViewersRunAndPutBackByTheLast) {
  const struct {
    const char* name;
    std::optional<DWORD> before;
    long long after;
  } cases[] = {{"on before", 1, 1},
               {"off before", 0, 0},
               {"absent before", std::nullopt, 0},
               {"two before", 2, 0}};
  for (const auto& c : cases) {
    SetScriptSetting(c.before);
    {  // one viewer
      Viewer a({"scripts-one.htm"});
      ASSERT_NE(a.hWnd, 0u) << c.name;
      EXPECT_EQ(ScriptSetting(), 1) << c.name;
      EXPECT_EQ(a.Close(), 0) << c.name;
      EXPECT_EQ(ScriptSetting(), c.after) << c.name;
    }
    for (const bool firstEndsFirst : {true, false}) {  // two viewers, either ending last
      SetScriptSetting(c.before);
      Viewer a({"scripts-a.htm"});
      Viewer b({"scripts-b.htm"});
      ASSERT_NE(a.hWnd, 0u) << c.name;
      ASSERT_NE(b.hWnd, 0u) << c.name;
      EXPECT_EQ(ScriptSetting(), 1) << c.name;
      Viewer& first = firstEndsFirst ? a : b;
      Viewer& last = firstEndsFirst ? b : a;
      EXPECT_EQ(first.Close(), 0) << c.name;
      EXPECT_EQ(ScriptSetting(), 1) << c.name;
      EXPECT_EQ(last.Close(), 0) << c.name;
      EXPECT_EQ(ScriptSetting(), c.after) << c.name;
    }
  }
  // A viewer that hands over lowers the counter too: the owner alone still restores.
  SetScriptSetting(0);
  Viewer a({"scripts-handover.htm"});
  Child b(INSTANCE_WINDOW, {"scripts-handover.htm"});
  EXPECT_EQ(b.Wait(), 1);
  EXPECT_EQ(ScriptSetting(), 1);
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(ScriptSetting(), 0);
}

TEST(Instance, AnOwnerKilledOutrightIsReplacedAtOnce) {
  SetScriptSetting(0);
  const Args args = {"killed.htm", "/Title=Killed"};
  Viewer a(args);
  ASSERT_NE(a.hWnd, 0u);
  a.child.Kill(SIGKILL);
  EXPECT_EQ(a.child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(Published(args), a.hWnd);  // stale, left behind
  // The dead owner never lowered the shared counter. The setting is put back by hand meanwhile.
  SetScriptSetting(0);

  Viewer b(args);
  ASSERT_NE(b.hWnd, 0u);
  EXPECT_EQ(Published(args), b.hWnd);
  EXPECT_EQ(ScriptSetting(), 1);
  // No process was attached to the shared words when it started, so they began afresh: it
  // counted itself alone, recorded the setting and, ending last, puts it back.
  EXPECT_EQ(b.Close(), 0);
  EXPECT_EQ(ScriptSetting(), 0);
  EXPECT_TRUE(KeyGone(args));
}

// A running owner whose key names a window that is gone (as while an owner ends: its window
// goes before its key): the start waits for the owner, then opens its own window, saying only
// that the wait gave up.
TEST(Instance, ADeadHandleInTheKeyIsWaitedOutWithOneWarning) {
  TestDisplay x;
  const Args args = {"dead.htm"};
  Viewer a(args);
  ASSERT_NE(a.hWnd, 0u);
  const Window gone = XCreateSimpleWindow(x.Get(), DefaultRootWindow(x.Get()), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(x.Get(), gone);
  XSync(x.Get(), False);
  SetHwndValue(args, static_cast<HWND>(gone));

  Viewer b(args, "state second");
  EXPECT_NE(b.hWnd, 0u);
  EXPECT_EQ(Published(args), static_cast<HWND>(gone));  // the owner's key is not this start's
  EXPECT_EQ(b.Close(), 0);
  // One line, no X error text, no crash.
  const std::string said = b.child.Stderr();
  EXPECT_NE(said.find("published no window within 2000 ms"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // GLib's blank line first
  EXPECT_TRUE(x.Exists(a.hWnd));
  EXPECT_EQ(a.Close(), 0);
}

}  // namespace
