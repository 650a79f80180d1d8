// The viewer dialog against the recording desktop and toolkit: the start-up sequence's order and
// results, the system menu, the system commands, painting while minimised and the ends of a run.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dialog/paint.h"
#include "platform/ipc/mutex.h"
#include "platform/registry/registry.h"
#include "system/instance.h"
#include "viewer/browser_dlg.h"
#include "viewer_fixture.h"

namespace {
// The template's client area is 318 x 217 dialog units, 477 x 353 pixels; with the recording
// frame (1, 1, 20, 5) the outer window is 479 x 378.
constexpr int kTemplateOuterWidth = 479;
// The frame adds one pixel at the left and right and 20 above and 5 below, so 477 + 1 + 1 = 479
// and 353 + 20 + 5 = 378.
constexpr int kTemplateOuterHeight = 378;
// The handle that the first test expects to read from the instance key while the dialog runs.
constexpr HWND kDialogHandle = 0x00A00001;

// Builds the recorder's entry for a placement, so that the tests compare whole rectangles as text:
// x, y, width and height.
std::string Bounds(int x, int y, int cx, int cy) {
  return "Dialog.SetBounds(" + RectText(x, y, cx, cy) + ")";
}

// Has the signature of a toolkit script, so the tests can pass it as one directly. A script that
// lets the window run must end it, or DoModal has no result to give.
void Close(CWnd& dlg) {
  dlg.SendToHandlers(WM_CLOSE, 0, 0);
}

// A file that does not exist yet gives an empty list, because the stream fails at the first
// getline. The polling loop below relies on this.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
}  // namespace

TEST_F(ViewerTest, EmptyCommandLineKeepsTheTemplateRectangleOnePixelWider) {
  SetCommandLine("");
  HWND hPublished = 0;
  std::string caption;
  // The script runs while the window is up, so the instance key and the caption are read here; by
  // the time DoModal has returned, the window is gone.
  toolkit.script = [&](CWnd& dlg) {
    hPublished = PublishedHandle("");
    caption = dlg.GetWindowText();
    Close(dlg);
  };
  {
    // The block ends the dialog's lifetime before the instance key is read again below.
    CBrowserDlg dlg;
    // -1 means that the button row is not known yet; the start-up turns it into 0 here because the
    // command line names no buttons.
    EXPECT_EQ(dlg.m_nToolbarHeight, -1);
    EXPECT_EQ(dlg.DoModal(), 1);
    // 479 + 1 = 480 outside, and so 478 instead of 477 for the client area, which the icon test at
    // the end counts on.
    EXPECT_EQ(dlg.m_nWidth, kTemplateOuterWidth + 1);
    EXPECT_EQ(dlg.m_nHeight, kTemplateOuterHeight);
    EXPECT_EQ(dlg.m_nToolbarHeight, 0);
    EXPECT_EQ(dlg.m_hRecallWnd, 0u);
    EXPECT_EQ(dlg.m_strURL, "");
  }
  // The start-up sequence in its order; FitToWorkArea moves the left edge from 0 to 1.
  int activate = log.Find("Dialog.Activate");
  int bigIcon = log.Find("Dialog.SetIcon(big,32x32)");
  int smallIcon = log.Find("Dialog.SetIcon(small,32x32)");
  int place = log.Find(Bounds(1, 0, kTemplateOuterWidth + 1, kTemplateOuterHeight));
  int run = log.Find("Dialog.RunModalLoop");
  // A missing entry is found at -1, which would pass as earlier than all others. Once the first is
  // known to be there, each comparison also proves that its right-hand entry exists.
  ASSERT_GE(activate, 0);
  EXPECT_LT(activate, bigIcon);
  EXPECT_LT(bigIcon, smallIcon);
  EXPECT_LT(smallIcon, place);
  EXPECT_LT(place, run);
  // A single placement means that no intermediate rectangle was applied on the way to the final
  // one.
  EXPECT_EQ(log.StartingWith("Dialog.SetBounds").size(), 1u);
  EXPECT_TRUE(log.StartingWith("Desktop.ShowWindow").empty());
  EXPECT_TRUE(log.StartingWith("Button(").empty());
  EXPECT_TRUE(log.StartingWith("Dialog.SetStyle").empty());
  EXPECT_TRUE(log.StartingWith("Dialog.SetTopMost").empty());
  // The instance key held this window while it ran and is gone after it.
  EXPECT_EQ(hPublished, kDialogHandle);
  EXPECT_EQ(PublishedHandle(""), 0u);
  EXPECT_EQ(caption, "<No document>");
}

struct StartCase {
  const char* name;
  std::string commandLine;
  std::vector<std::string> inOrder;  // entries that must appear, in this order
  // Height in pixels that the button row takes from the client area; 0 when no button is shown.
  int toolbarHeight;
};

class StartUpResults : public ViewerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpResults, ReachTheWindowInTheirOrder) {
  const StartCase& c = GetParam();
  // The caller's window for the /Recall cases. The log prints handles in hexadecimal, so 1234
  // appears there as 0x4d2.
  desktop.windows[1234] = {100, 50, 500, 400};
  SetCommandLine(c.commandLine);
  toolkit.script = Close;
  CBrowserDlg dlg;
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(dlg.m_nToolbarHeight, c.toolbarHeight);
  int last = -1;
  // An entry that is missing gives -1 and fails, but leaves the last position as it was, so the
  // remaining entries are still checked against the last one found.
  for (const std::string& entry : c.inOrder) {
    int at = log.Find(entry);
    EXPECT_GT(at, last) << entry << " missing or out of order in\n"
                        << ::testing::PrintToString(log.entries);
    if (at >= 0) last = at;
  }
  EXPECT_EQ(log.StartingWith("Dialog.SetBounds").size(), 1u);
  // Everything listed must have happened before the user could see the window run.
  EXPECT_LT(last, log.Find("Dialog.RunModalLoop"));
}

// Centred is (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. The fitted case pulls 900,600 back
// to 1024 - 400 = 624 and 740 - 300 = 440, so fitting stops at a lower edge of 740, not 768. Top
// right counts leftwards: 1024 - 400 - 10 = 614. The relative place adds to the recall window's
// corner: 100 + 10 and 50 + 20. An H after the handle hides that window (0), no H minimises it
// (6).
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartUpResults,
    ::testing::Values(
        StartCase{"Centred",
                  "page.htm /Size=640,480 /Pos=center,center",
                  {Bounds(192, 144, 640, 480)},
                  0},
        StartCase{"TopMost",
                  "page.htm /Size=640,480 /Pos=center,center /ontop",
                  {"Dialog.SetTopMost(1)", Bounds(192, 144, 640, 480)},
                  0},
        StartCase{"FittedToTheWorkArea", "page.htm /Pos=900,600", {Bounds(624, 440, 400, 300)}, 0},
        StartCase{"TopRight", "page.htm /Pos=topright,10,20", {Bounds(614, 20, 400, 300)}, 0},
        StartCase{"ButtonsAndBoxes",
                  "page.htm /Toolbar=back,home /Style=minimize",
                  {"Button(1001).Show(5)", "Button(1003).Show(5)", "Dialog.SetStyle(0x86ce0040)",
                   Bounds(1, 0, 400, 300)},
                  23},
        StartCase{"HiddenRecallWindowThenRelativePlace",
                  "page.htm /Recall=1234H /Pos=relative,10,20",
                  {"Desktop.ShowWindow(0x4d2,0)", Bounds(110, 70, 400, 300)},
                  0},
        StartCase{"MinimisedRecallWindow",
                  "page.htm /Recall=1234",
                  {"Desktop.ShowWindow(0x4d2,6)", Bounds(1, 0, 400, 300)},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, PageKeysReplaceTheCommandLineGeometryAndGiveTheTitle) {
  std::filesystem::path page = ProgramFiles() / "own.htm";
  // The keys stand in an HTML comment in the head. Both differ from the command line's size and
  // position, so a geometry mixed from the two sources would show in the rectangle.
  WriteFile(page,
            "<html><head><title>Own title</title>\n"
            "<!-- tarnview.windowsize=300,200 tarnview.windowpos=50,60 -->\n</head></html>\n");
  SetCommandLine(page.string() + " /Size=640,480 /Pos=center,center");
  toolkit.script = Close;
  CBrowserDlg dlg;
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_TRUE(log.Has(Bounds(50, 60, 300, 200)));
  EXPECT_EQ(dlg.m_strTitle, "Own title");
  EXPECT_EQ(dlg.m_strURL, page.string());
}

struct AboutCase {
  const char* name;
  // When false no profile is written, which is the case for the built-in text.
  bool writeFile;
  std::string profile;
  std::string expectedTail;  // the menu's items after the window commands
};

class AboutEntry : public ViewerTest, public ::testing::WithParamInterface<AboutCase> {};

TEST_P(AboutEntry, ShowsTheProfileTextOrTheDefault) {
  const AboutCase& c = GetParam();
  if (c.writeFile) WriteFile(ProgramFiles() / "Orv" / "Tessline.str", c.profile);
  SetCommandLine("");
  // The menu is opened once, so exactly one menu entry is expected in the log.
  toolkit.script = [](CWnd& dlg) {
    dlg.OpenSystemMenu();
    Close(dlg);
  };
  CBrowserDlg dlg;
  dlg.DoModal();
  std::vector<std::string> menus = log.StartingWith("Dialog.SystemMenu(");
  ASSERT_EQ(menus.size(), 1u);
  // The numbers are the decimal forms of SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE and SC_CLOSE; a bar
  // parts the items and a lone dash is a separator.
  std::string commands = "61728:&Restore|61472:Mi&nimize|61488:Ma&ximize|-|61536:&Close\tAlt+F4";
  EXPECT_EQ(menus[0], "Dialog.SystemMenu(" + commands + c.expectedTail + ")");
}

// The default text appears when the file or the key in [Strings] is missing, but a key with an
// empty value removes the entry and its separator. The single byte DC becomes the UTF-8 pair C3
// 9C, while text that is already UTF-8 stays as it is. The literals are split after the escapes
// because the following b and e would otherwise be read as further hexadecimal digits.
INSTANTIATE_TEST_SUITE_P(
    Profiles, AboutEntry,
    ::testing::Values(AboutCase{"NoFile", false, "", "|-|16:&About Tarnview..."},
                      AboutCase{"OwnText", true, "[Strings]\n$About=&Info on Tarnview\n",
                                "|-|16:&Info on Tarnview"},
                      AboutCase{"CodePageTextAsUtf8", true,
                                "[Strings]\n$About=&\xDC"
                                "ber Tarnview\n",
                                "|-|16:&\xC3\x9C"
                                "ber Tarnview"},
                      AboutCase{"Utf8TextKept", true,
                                "[Strings]\n$About=&\xC3\x9C"
                                "ber\n",
                                "|-|16:&\xC3\x9C"
                                "ber"},
                      AboutCase{"KeyInAnotherSection", true, "[Other]\n$About=Elsewhere\n",
                                "|-|16:&About Tarnview..."},
                      AboutCase{"EmptyValueAddsNothing", true, "[Strings]\n$About=\n", ""},
                      AboutCase{"LongTextCutTo999", true,
                                "[Strings]\n$About=" + std::string(1200, 'x') + "\n",
                                "|-|16:" + std::string(999, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

struct SysCommandCase {
  const char* name;
  UINT nID;
  int starts;  // About commands started
  // Entry the recorder must hold afterwards, or null when the case has none to check.
  const char* logged;
};

class SystemCommands : public ViewerTest, public ::testing::WithParamInterface<SysCommandCase> {};

// The lower four bits of a system command do not count: 17 and 31 give 16 when masked with 0xFFF0
// and start the command like 16 itself, while 32 stays 32.
TEST_P(SystemCommands, StartTheAboutCommandForIds16To31) {
  const SysCommandCase& c = GetParam();
  // A stand-in for the information program: each start appends its argument to a file.
  std::filesystem::path started = ProgramFiles() / "started.txt";
  // Lines left by an earlier case would be counted as starts of this one.
  std::filesystem::remove(started);
  std::filesystem::path program = ProgramFiles() / "Orv" / "Dashvane.exe";
  // The script appends, so several starts give several lines. The quotes around the path keep a
  // folder name with spaces in one piece.
  WriteFile(program, "#!/bin/sh\necho \"$1\" >> '" + started.string() + "'\n");
  // A file just written is normally not executable, and without this permission it could not be
  // started.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  SetCommandLine("");
  toolkit.script = [&](CWnd& dlg) {
    dlg.SendToHandlers(WM_SYSCOMMAND, c.nID, 0);
    // A marker start behind it: once it has arrived, the case's own start has too.
    dlg.SendToHandlers(WM_SYSCOMMAND, 16, 0);
    Close(dlg);
  };
  CBrowserDlg dlg;
  EXPECT_EQ(dlg.DoModal(), 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The started program runs in its own process and may write after DoModal has returned, so the
  // test polls for up to ten seconds. The extra one is the marker: an About id waits for two
  // lines, the others for one.
  while (ReadLines(started).size() < static_cast<size_t>(c.starts + 1) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines = ReadLines(started);
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.starts + 1));
  // The program gets the full path of the configuration file as its first argument.
  EXPECT_EQ(lines[0], ProgramFiles().string() + "\\Orv\\Tessline.cfg");
  if (c.logged != nullptr) {
    EXPECT_TRUE(log.Has(c.logged));
  }
}

INSTANTIATE_TEST_SUITE_P(Ids, SystemCommands,
                         ::testing::Values(SysCommandCase{"About16", 16, 1, nullptr},
                                           SysCommandCase{"About17", 17, 1, nullptr},
                                           SysCommandCase{"About31", 31, 1, nullptr},
                                           SysCommandCase{"Id32IsNoAbout", 32, 0, nullptr},
                                           SysCommandCase{"Minimize", 0xF020, 0, "Dialog.Show(6)"},
                                           SysCommandCase{"Maximize", 0xF030, 0, "Dialog.Show(3)"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  // What DoModal must return: 1 is IDOK and 2 is IDCANCEL.
  intptr_t result;
};

class Ends : public ViewerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(Ends, GiveTheirResult) {
  const EndCase& c = GetParam();
  SetCommandLine("page.htm");
  toolkit.script = [&](CWnd& dlg) { dlg.SendToHandlers(c.message, c.wParam, 0); };
  CBrowserDlg dlg;
  EXPECT_EQ(dlg.DoModal(), c.result);
  // The modal loop was ended, and only then was the window destroyed.
  const int nEndLoop = log.Find("Dialog.EndModalLoop");
  // Without this check a loop that was never ended, found at -1, would count as earlier than any
  // Destroy.
  ASSERT_GE(nEndLoop, 0) << "the modal loop was never ended";
  EXPECT_GT(log.Find("Dialog.Destroy"), nEndLoop);
}

// The close box and the system menu's close end like Enter with 1; only Escape reports a cancel.
INSTANTIATE_TEST_SUITE_P(Messages, Ends,
                         ::testing::Values(EndCase{"CloseBox", WM_CLOSE, 0, 1},
                                           EndCase{"SystemMenuClose", WM_SYSCOMMAND, SC_CLOSE, 1},
                                           EndCase{"Enter", WM_COMMAND, IDOK, 1},
                                           EndCase{"Escape", WM_COMMAND, IDCANCEL, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, SecondViewerHandsOverWithoutShowingItsWindow) {
  // The mutex and key names are both derived from this text, and the same text is given to the
  // second viewer below, so that it finds the first one.
  const std::string raw = "C:\\pages\\a.htm /Recall=1234H";
  desktop.windows[0x777] = {10, 10, 300, 300};
  desktop.windows[1234] = {0, 0, 100, 100};
  // The running viewer: it owns the mutex and has published its window.
  CMutex running(FALSE, InstanceMutexName(raw.c_str()).c_str());
  // Taken without waiting. The lock must be held before the second dialog starts, as that is how
  // it learns of a running viewer.
  ASSERT_TRUE(running.Lock(0));
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, InstanceKeyName(raw.c_str()).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  HWND hRunning = 0x777;
  // The handle is stored as four raw bytes, 77 07 00 00 on a little-endian machine.
  RegSetValueExA(hKey, "HWND", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&hRunning), 4);
  RegCloseKey(hKey);

  SetCommandLine(raw);
  // The script is run by the modal loop, so reaching it at all is the failure.
  toolkit.script = [](CWnd&) { ADD_FAILURE() << "the second viewer ran its window"; };
  {
    CBrowserDlg dlg;
    // The result is that of a normal close although no loop has run, so the caller cannot tell the
    // two apart by it.
    EXPECT_EQ(dlg.DoModal(), 1);
    // The caller's window belongs to the running viewer: this one takes no recall window.
    EXPECT_EQ(dlg.m_hRecallWnd, 0u);
  }
  EXPECT_FALSE(log.Has("Dialog.RunModalLoop"));
  // 9 is SW_RESTORE: the running window is restored first, so that a minimised one is open when it
  // is brought to the front.
  int restore = log.Find("Desktop.ShowWindow(0x777,9)");
  int raise = log.Find("Desktop.SetForegroundWindow(0x777)");
  ASSERT_GE(restore, 0);
  EXPECT_LT(restore, raise);
  // Exactly one message goes to the running window; its content is not checked here.
  EXPECT_EQ(log.StartingWith("Desktop.SendMessage(0x777,").size(), 1u);
  // The rest of the start-up still ran, leaving the caller's window alone.
  EXPECT_TRUE(log.StartingWith("Desktop.ShowWindow(0x4d2,").empty());
  EXPECT_EQ(log.StartingWith("Dialog.SetBounds").size(), 1u);
  EXPECT_TRUE(log.Has("Dialog.Destroy"));
  // The running viewer's key is untouched.
  EXPECT_EQ(PublishedHandle(raw), 0x777u);
}

TEST_F(ViewerTest, MinimisedWindowPaintsItsIconCentred) {
  SetCommandLine("");
  LRESULT dragIcon = 0;
  // The log is kept across both passes, so the single drawing expected at the end also proves that
  // the window painted no icon while it was not minimised.
  for (BOOL iconic : {FALSE, TRUE}) {
    toolkit.iconic = iconic;
    toolkit.script = [&](CWnd& dlg) {
      dlg.SendToHandlers(WM_PAINT, 0, 0);
      dragIcon = dlg.SendToHandlers(WM_QUERYDRAGICON, 0, 0);
      Close(dlg);
    };
    CBrowserDlg dlg;
    dlg.DoModal();
    // The drag icon is the same in both states.
    EXPECT_EQ(dragIcon, reinterpret_cast<LRESULT>(AfxLoadIcon(128)));
  }
  // Client 478 x 353 at the final place, icon 32 x 32: ((478 - 32 + 1) / 2, (353 - 32 + 1) / 2).
  std::vector<std::string> draws = log.StartingWith("Dialog.DrawIcon(");
  // With whole-number division the formula gives 447 / 2 = 223 and 322 / 2 = 161.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0], "Dialog.DrawIcon(paint,223,161,128)");
}
