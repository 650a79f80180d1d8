// The instance check, its release and the recall message, on the real registry file and real
// lock files of the sandbox, with a recording desktop in place of the windows.
#include "system/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/registry_values.h"
#include "platform/ipc/runtime_dir.h"
#include "platform/ipc/shared_data.h"
#include "recording_desktop.h"

namespace {

class FakeWindow : public InstanceWindow {
 public:
  explicit FakeWindow(HWND hWnd) : m_hWnd(hWnd) {}
  HWND GetSafeHwnd() const override { return m_hWnd; }
  void EndDialog(int nResult) override { results.push_back(nResult); }
  std::vector<int> results;

 private:
  HWND m_hWnd;
};

struct Viewer {
  explicit Viewer(HWND hWnd) : wnd(hWnd) {}
  CInstanceState state;
  FakeWindow wnd;
};

std::optional<StoredValue> PublishedHandle(const std::string& cmdLine) {
  return ReadValue(HKEY_LOCAL_MACHINE, InstanceKeyName(cmdLine.c_str()), "HWND");
}

StoredValue Handle(HWND hWnd) {
  return StoredValue{REG_BINARY, Bytes4(hWnd)};
}

TEST(StripBackslashes, RemovesEveryBackslashAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"no backslash", "no backslash"},
      {"\\", ""},
      {"\\\\\\", ""},
      {"C:\\pages\\a.htm", "C:pagesa.htm"},
      {"\\lead and trail\\", "lead and trail"},
      {"a\\\\b", "ab"},
      {"\"C:\\x y\\\" /Title=A/B", "\"C:x y\" /Title=A/B"},
  };
  for (auto [text, expected] : cases) {
    std::string s = text;
    StripBackslashes(s);
    EXPECT_EQ(s, expected) << "text: " << text;
  }
}

TEST(InstanceNames, KeepCaseQuotesAndBlanksAndDropBackslashes) {
  const struct {
    const char* cmdLine;
    const char* mutexName;
  } cases[] = {
      {"", "TarnviewMutex"},
      {"\"C:\\pages\\a.htm\" /Title=My Page", "TarnviewMutex\"C:pagesa.htm\" /Title=My Page"},
      {"Page.HTM /Size=640,480", "TarnviewMutexPage.HTM /Size=640,480"},
      {"\\\\server\\share", "TarnviewMutexservershare"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstanceMutexName(c.cmdLine), c.mutexName);
    EXPECT_EQ(InstanceKeyName(c.cmdLine),
              std::string("Software\\Orrinvale\\Tarnview\\") + c.mutexName);
  }
}

// A mutex name that fits a key component names the key itself; a longer one a digest of it.
TEST(InstanceNames, ANameTooLongForAKeyNamesItByItsDigest) {
  const std::string root = "Software\\Orrinvale\\Tarnview\\";
  for (const size_t length : {size_t{0}, size_t{242}, size_t{243}, size_t{300}, size_t{100000}}) {
    const std::string cmd(length, 'q');
    const std::string mutex = InstanceMutexName(cmd.c_str());
    const std::string expected =
        mutex.size() <= 255 ? root + mutex : root + "TarnviewMutex-sha256-" + NameHash(mutex);
    EXPECT_EQ(InstanceKeyName(cmd.c_str()), expected) << length;
  }
  // Backslashes are dropped before the digest, as before the name.
  EXPECT_EQ(InstanceKeyName((std::string(300, 'q') + "\\").c_str()),
            InstanceKeyName(std::string(300, 'q').c_str()));
}

class InstanceTest : public ::testing::Test {
 protected:
  // Each test works on command lines of its own.
  std::string CmdLine(const std::string& tail) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + " " +
           tail;
  }
  RecordingDesktop m_desktop;
};

TEST_F(InstanceTest, FirstViewerOwnsTheMutexAndPublishesItsHandle) {
  const std::string cmd = CmdLine("\"C:\\pages\\a.htm\" /Recall=77H");
  Viewer a(0x12345678);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());
  ASSERT_NE(a.state.m_pMutex, nullptr);
  EXPECT_EQ(a.state.m_strRegKey, InstanceKeyName(cmd.c_str()));
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x12345678));
  EXPECT_TRUE(a.wnd.results.empty());
  EXPECT_TRUE(m_desktop.calls.empty());

  // The lock file is named by a hash, never by the command line.
  const std::string lockFile =
      RuntimeDir() + "/mutex-" + NameHash(InstanceMutexName(cmd.c_str())) + ".lock";
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir())) {
    EXPECT_EQ(entry.path().filename().string().find("pages"), std::string::npos);
  }

  ReleaseInstance(a.state);
  EXPECT_EQ(a.state.m_pMutex, nullptr);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstanceKeyName(cmd.c_str())));
}

TEST_F(InstanceTest, SecondViewerRaisesTheOwnerSendsTheWholeHandleAndEnds) {
  const std::string cmd = CmdLine("C:\\pages\\a.htm");
  Viewer a(0x2A000001);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());

  Viewer b(0x2B000001);
  b.state.m_hRecallWnd = 0x01234567;  // beyond 16 bits
  b.state.m_bHideRecall = TRUE;
  CheckSingleInstance(b.state, b.wnd, cmd.c_str());

  const std::vector<DesktopCall> expected = {
      {"ShowWindow", 0x2A000001, SW_RESTORE},
      {"SetForegroundWindow", 0x2A000001},
      {"SendMessage", 0x2A000001, RecallMessage(), 0x01234567, 1},
  };
  EXPECT_EQ(m_desktop.calls, expected);
  EXPECT_EQ(b.wnd.results, std::vector<int>{1});
  EXPECT_EQ(b.state.m_hRecallWnd, 0u);
  EXPECT_EQ(b.state.m_pMutex, nullptr);
  EXPECT_EQ(b.state.m_strRegKey, a.state.m_strRegKey);

  // The handed-over viewer leaves the owner's mutex and key alone.
  ReleaseInstance(b.state);
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x2A000001));
  Viewer c(0x2C000001);
  CheckSingleInstance(c.state, c.wnd, cmd.c_str());
  EXPECT_EQ(c.wnd.results, std::vector<int>{1});

  ReleaseInstance(a.state);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, a.state.m_strRegKey));
}

TEST_F(InstanceTest, LongCommandLinesHaveOneWindowEach) {
  for (const size_t length : {size_t{300}, size_t{100000}}) {
    const std::string cmd = CmdLine(std::string(length, 'L'));
    Viewer a(0x91);
    CheckSingleInstance(a.state, a.wnd, cmd.c_str());
    EXPECT_EQ(PublishedHandle(cmd), Handle(0x91)) << length;
    Viewer b(0x92);
    CheckSingleInstance(b.state, b.wnd, cmd.c_str());
    EXPECT_EQ(b.wnd.results, std::vector<int>{1}) << length;
    ReleaseInstance(a.state);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstanceKeyName(cmd.c_str()))) << length;
  }
}

// Keys whose mutex nobody holds were left by viewers that are gone: a new owner deletes them
// before it registers, and leaves the keys of running owners alone.
TEST_F(InstanceTest, ANewOwnerRemovesTheKeysNobodyHolds) {
  const std::string running = CmdLine("running");
  Viewer a(0xA1);
  CheckSingleInstance(a.state, a.wnd, running.c_str());
  const std::string killed = CmdLine("killed");
  {
    Viewer gone(0xA2);  // its mutex is given up without a release, as at a kill
    CheckSingleInstance(gone.state, gone.wnd, killed.c_str());
  }
  const std::string never = InstanceKeyName(CmdLine("never had a lock file").c_str());
  WriteValue(HKEY_LOCAL_MACHINE, never, "HWND", REG_BINARY, Bytes4(0xA3));
  const std::string digest = std::string(kInstanceKeyRoot) + "TarnviewMutex-sha256-" +
                             NameHash(InstanceMutexName(CmdLine(std::string(300, 'd')).c_str()));
  WriteValue(HKEY_LOCAL_MACHINE, digest, "HWND", REG_BINARY, Bytes4(0xA4));
  const std::string other = std::string(kInstanceKeyRoot) + "Settings";  // not an instance key
  WriteValue(HKEY_LOCAL_MACHINE, other, "X", REG_BINARY, Bytes4(1));

  Viewer b(0xB1);
  CheckSingleInstance(b.state, b.wnd, CmdLine("new").c_str());
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstanceKeyName(killed.c_str())));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, never));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, digest));
  EXPECT_EQ(PublishedHandle(running), Handle(0xA1));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, other));
  ReleaseInstance(b.state);
  ReleaseInstance(a.state);
  DeleteKey(HKEY_LOCAL_MACHINE, other);
}

// An owner that holds the mutex but whose window is gone is ending: a start waits for it, and
// opens its own window, unregistered, only when the owner never lets go.
TEST_F(InstanceTest, AnOwnerWhoseWindowWentIsWaitedForNotHandedOver) {
  const std::string cmd = CmdLine("ending");
  Viewer a(0xC1);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());
  m_desktop.gone.insert(0xC1);
  Viewer b(0xC2);
  CheckSingleInstance(b.state, b.wnd, cmd.c_str());
  EXPECT_TRUE(b.wnd.results.empty());
  EXPECT_TRUE(m_desktop.calls.empty());  // nothing sent to a window that is gone
  EXPECT_EQ(PublishedHandle(cmd), Handle(0xC1));
  ReleaseInstance(b.state);  // not the owner: the owner's key stays
  EXPECT_EQ(PublishedHandle(cmd), Handle(0xC1));
  ReleaseInstance(a.state);
}

TEST_F(InstanceTest, CommandLinesDifferingInBackslashesShareOneInstance) {
  Viewer a(0x31);
  CheckSingleInstance(a.state, a.wnd, CmdLine("C:\\pages\\a.htm").c_str());
  Viewer b(0x32);
  CheckSingleInstance(b.state, b.wnd, CmdLine("C:pages\\\\a.htm\\").c_str());
  EXPECT_EQ(b.wnd.results, std::vector<int>{1});
  EXPECT_EQ(b.state.m_strRegKey, a.state.m_strRegKey);
  ReleaseInstance(a.state);
}

TEST_F(InstanceTest, CommandLinesDifferingInCaseOwnTwoMutexesAndShareOneKey) {
  const std::string upper = CmdLine("PAGE.htm");
  const std::string lower = CmdLine("page.htm");
  Viewer a(0x41);
  CheckSingleInstance(a.state, a.wnd, upper.c_str());
  Viewer b(0x42);
  CheckSingleInstance(b.state, b.wnd, lower.c_str());
  EXPECT_TRUE(a.wnd.results.empty());
  EXPECT_TRUE(b.wnd.results.empty());
  EXPECT_TRUE(m_desktop.calls.empty());
  EXPECT_EQ(PublishedHandle(upper), Handle(0x42));  // the later one overwrote it
  ReleaseInstance(a.state);                         // whichever ends first deletes the key
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, b.state.m_strRegKey));
  ReleaseInstance(b.state);
}

TEST_F(InstanceTest, SecondViewerWithoutAHandleOpensItsOwnAndDeletesTheKey) {
  const struct {
    const char* name;
    bool deleteValue;  // else a zero handle
  } cases[] = {{"missing", true}, {"zero", false}};
  for (const auto& c : cases) {
    const std::string cmd = CmdLine(c.name);
    Viewer a(0x51);
    CheckSingleInstance(a.state, a.wnd, cmd.c_str());
    DeleteKey(HKEY_LOCAL_MACHINE, a.state.m_strRegKey);
    if (!c.deleteValue) {
      WriteValue(HKEY_LOCAL_MACHINE, a.state.m_strRegKey, "HWND", REG_BINARY, Bytes4(0));
    }
    Viewer b(0x52);
    ::testing::internal::CaptureStderr();
    CheckSingleInstance(b.state, b.wnd, cmd.c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The wait that gave up says so, once.
    EXPECT_NE(said.find("published no window within 2000 ms"), std::string::npos) << c.name;
    EXPECT_EQ(said.find("published no window"), said.rfind("published no window")) << c.name;
    EXPECT_TRUE(b.wnd.results.empty()) << c.name;
    EXPECT_TRUE(m_desktop.calls.empty()) << c.name;
    ASSERT_NE(b.state.m_pMutex, nullptr) << c.name;
    EXPECT_FALSE(b.state.m_pMutex->Lock(0)) << c.name;  // kept, not owned

    ReleaseInstance(b.state);  // while the owner still runs
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, a.state.m_strRegKey)) << c.name;
    Viewer d(0x53);
    CheckSingleInstance(d.state, d.wnd, cmd.c_str());
    EXPECT_TRUE(d.wnd.results.empty()) << c.name;  // the owner is still there
    ReleaseInstance(d.state);
    ReleaseInstance(a.state);
  }
}

// A viewer that died with its caller's window hidden: the next start shows it before anything
// else; a caller hidden by a viewer that still runs stays hidden.
TEST_F(InstanceTest, TheNextStartShowsACallerThatADeadViewerHid) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    NoteRecallWindowHidden(0x5101);
    _exit(0);  // as a killed viewer: no exit handler
  }
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  NoteRecallWindowHidden(0x5102);  // this process, still running

  const std::string cmd = CmdLine("after");
  Viewer a(0x5201);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());
  ASSERT_FALSE(m_desktop.calls.empty());
  EXPECT_EQ(m_desktop.calls, (std::vector<DesktopCall>{{"ShowWindow", 0x5101, SW_SHOW}}));
  ReleaseInstance(a.state);

  m_desktop.calls.clear();
  Viewer b(0x5202);
  CheckSingleInstance(b.state, b.wnd, CmdLine("again").c_str());
  EXPECT_TRUE(m_desktop.calls.empty());  // shown once only
  ReleaseInstance(b.state);
  ForgetHiddenCaller(0x5102);
}

TEST_F(InstanceTest, EmptyCommandLineHandsOverToo) {
  Viewer a(0x61);
  CheckSingleInstance(a.state, a.wnd, "");
  EXPECT_EQ(a.state.m_strRegKey, "Software\\Orrinvale\\Tarnview\\TarnviewMutex");
  Viewer b(0x62);
  CheckSingleInstance(b.state, b.wnd, "");
  EXPECT_EQ(b.wnd.results, std::vector<int>{1});
  ReleaseInstance(a.state);
}

TEST_F(InstanceTest, ReleaseTwiceDoesNothingTheSecondTime) {
  const std::string cmd = CmdLine("x");
  Viewer a(0x71);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());
  ReleaseInstance(a.state);
  WriteValue(HKEY_LOCAL_MACHINE, a.state.m_strRegKey, "HWND", REG_BINARY, Bytes4(0x99));
  ReleaseInstance(a.state);
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x99));
  // The mutex was given up: the next viewer becomes the owner and overwrites the stale handle.
  Viewer b(0x72);
  CheckSingleInstance(b.state, b.wnd, cmd.c_str());
  EXPECT_TRUE(b.wnd.results.empty());
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x72));
  ReleaseInstance(b.state);
}

TEST_F(InstanceTest, WithoutAUsableRuntimeFolderEveryViewerIsFirstAndTheLastNamedDeletesTheKey) {
  const std::string saved = std::getenv("TARNVIEW_RUNTIME_DIR");
  const std::string open = saved + "-open";
  std::filesystem::create_directories(open);
  chmod(open.c_str(), 0777);  // others could plant lock files: refused
  setenv("TARNVIEW_RUNTIME_DIR", open.c_str(), 1);

  const std::string cmd = CmdLine("page");
  Viewer a(0x81);
  CheckSingleInstance(a.state, a.wnd, cmd.c_str());
  Viewer b(0x82);
  CheckSingleInstance(b.state, b.wnd, cmd.c_str());
  setenv("TARNVIEW_RUNTIME_DIR", saved.c_str(), 1);

  ASSERT_NE(a.state.m_pMutex, nullptr);
  EXPECT_FALSE(a.state.m_pMutex->IsOpen());
  EXPECT_TRUE(a.wnd.results.empty());
  EXPECT_TRUE(b.wnd.results.empty());
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x82));
  ReleaseInstance(a.state);  // the key names b: it stays
  EXPECT_EQ(PublishedHandle(cmd), Handle(0x82));
  ReleaseInstance(b.state);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InstanceKeyName(cmd.c_str())));
  EXPECT_TRUE(std::filesystem::is_empty(open));
}

TEST(RecallMessage, AnswersAsTheTableSays) {
  const struct {
    const char* name;
    HWND hRecall;
    BOOL bHide;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    HWND hRecallAfter;
    BOOL bHideAfter;
    bool closesOld;
  } cases[] = {
      {"query with a window", 0x500, TRUE, 0, 7, 0x500, 0x500, TRUE, false},
      {"query without one", 0, FALSE, 0, 0, 0, 0, FALSE, false},
      {"clear keeps the hide flag", 0x500, TRUE, 1, 0, 0, 0, TRUE, false},
      {"replace a hidden one", 0x500, TRUE, 0x600, 0, 0x600, 0x600, FALSE, true},
      {"replace a minimised one", 0x500, FALSE, 0x600, 1, 0x600, 0x600, TRUE, false},
      {"set where none was", 0, TRUE, 0x600, 1, 0x600, 0x600, TRUE, false},
      {"full 32-bit handle", 0, FALSE, 0xFEDCBA98, 1, 0xFEDCBA98, 0xFEDCBA98, TRUE, false},
  };
  for (const auto& c : cases) {
    RecordingDesktop desktop;
    CInstanceState state;
    state.m_hRecallWnd = c.hRecall;
    state.m_bHideRecall = c.bHide;
    EXPECT_EQ(OnRecallManagement(state, c.wParam, c.lParam), c.result) << c.name;
    EXPECT_EQ(state.m_hRecallWnd, c.hRecallAfter) << c.name;
    EXPECT_EQ(state.m_bHideRecall, c.bHideAfter) << c.name;
    std::vector<DesktopCall> expected;
    if (c.closesOld) expected.push_back({"SendMessage", c.hRecall, WM_CLOSE, 0, 0});
    EXPECT_EQ(desktop.calls, expected) << c.name;
  }
}

TEST(RecallMessage, ClearThenQueryGivesZero) {
  RecordingDesktop desktop;
  CInstanceState state;
  state.m_hRecallWnd = 0x700;
  state.m_bHideRecall = TRUE;
  EXPECT_EQ(OnRecallManagement(state, 1, 0), 0);
  EXPECT_EQ(OnRecallManagement(state, 0, 0), 0);
  EXPECT_EQ(OnRecallManagement(state, 0x800, 0), 0x800);  // nothing left to close
  EXPECT_TRUE(desktop.calls.empty());
}

}  // namespace
