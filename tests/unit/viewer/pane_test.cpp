// The browser pane of the viewer window against an in-memory engine: which control is made and
// when, where it goes, the script setting around its creation, the first navigation, the three
// buttons, the end of a move or resize, and the control's events.
#include <climits>

#include "pane_fixture.h"
#include "platform/dialog/handler_guard.h"
#include "platform/ipc/shared_data.h"
#include "platform/registry/registry.h"
#include "resource_ids.h"

namespace {

using Log = std::vector<std::string>;
constexpr const char* kScriptsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Version is "v1" or "v2". The control is requested over the whole client area, buttons included.
// The script bytes are part of the text, so each expectation built here also checks that scripts
// were on at that moment.
std::string Created(const char* version, int cx, int cy, bool bRefused = false) {
  return std::string(version) + ".Create(0,0 " + std::to_string(cx) + "x" + std::to_string(cy) +
         " style 94000000 scripts 1 0 0 0)" + (bRefused ? " refused" : "");
}

// y is the height of the button row, and callers pass cy already reduced by it.
std::string Placed(const char* version, int y, int cx, int cy) {
  return std::string(version) + ".SetBounds(0," + std::to_string(y) + " " + std::to_string(cx) +
         "x" + std::to_string(cy) + ")";
}

// The key is deleted first, so a null pointer leaves no value at all, which differs from a value
// of zeros.
void SetScripts(const std::vector<BYTE>* pBytes) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kScriptsKey);
  if (!pBytes) return;
  HKEY hKey = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kScriptsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                  nullptr);
  RegSetValueExA(hKey, "Security_RunScripts", 0, REG_BINARY, pBytes->data(),
                 static_cast<DWORD>(pBytes->size()));
  RegCloseKey(hKey);
}

struct Sz {
  int cx, cy;
};

// Which engine libraries refuse to load: version 2 only, or both.
const std::set<std::string> kNoVersion2{FakeEngine::kVersion2};
// Refusing version 1 alone would not show, since version 2 is tried first.
const std::set<std::string> kNeither{FakeEngine::kVersion1, FakeEngine::kVersion2};

TEST_F(PaneTest, CreatesOneControlAtTheFirstUsableSizeAndPlacesItBelowTheButtons) {
  struct Case {
    const char* name;
    std::set<std::string> refused;
    int nToolbarHeight;
    std::vector<Sz> sizes;
    Log log;
    // Version of the control in use at the end; 0 when none could be made.
    int nVersion;
  };
  // With a row of 20 a client area of 400 x 300 leaves 0,20 400x280. Version 2 is placed even when
  // minimised, where 0 - 20 gives a height of -20. Version 1 ignores later sizes; the end of a
  // resize moves it instead. Without a control each usable size tries both versions again and
  // shows the message again, while 0 x 0 tries nothing.
  const Case cases[] = {
      {"version 2 follows every size, minimised too",
       {},
       20,
       {{400, 300}, {640, 480}, {0, 0}},
       {Created("v2", 400, 300), Placed("v2", 20, 400, 280), Placed("v2", 20, 640, 460),
        Placed("v2", 20, 0, -20)},
       2},
      {"no buttons: the whole client area",
       {},
       0,
       {{400, 300}},
       {Created("v2", 400, 300), Placed("v2", 0, 400, 300)},
       2},
      {"a zero width or height makes nothing",
       {},
       20,
       {{0, 300}, {400, 0}, {400, 300}},
       {Created("v2", 400, 300), Placed("v2", 20, 400, 280)},
       2},
      {"version 1 is placed at the first size only",
       kNoVersion2,
       20,
       {{400, 300}, {640, 480}, {300, 200}},
       {Created("v2", 400, 300, true), Created("v1", 400, 300), Placed("v1", 20, 400, 280)},
       1},
      {"neither: the message at each usable size",
       kNeither,
       20,
       {{400, 300}, {0, 0}, {500, 400}},
       {Created("v2", 400, 300, true), Created("v1", 400, 300, true), kNoBrowserBox,
        Created("v2", 500, 400, true), Created("v1", 500, 400, true), kNoBrowserBox},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.refused);
    // Set by hand, as the dialog's own initialisation does not run here; left at -1, the control
    // would be made but not placed.
    Dlg().m_nToolbarHeight = c.nToolbarHeight;
    for (Sz s : c.sizes) Size(s.cx, s.cy);
    EXPECT_EQ(engine.log, c.log);
    EXPECT_EQ(Dlg().m_nBrowserVersion, c.nVersion);
    // Checked in both directions: the object of the version not in use must have no window.
    EXPECT_EQ(Dlg().m_browser2.GetSafeHwnd() != 0, c.nVersion == 2);
    EXPECT_EQ(Dlg().m_browser.GetSafeHwnd() != 0, c.nVersion == 1);
  }
}

// The version-2 control's message map answers WM_ERASEBKGND as erased, so that nothing is drawn
// under the page; the version-1 control leaves the message to the default, which draws nothing
// either and answers 0.
TEST_F(PaneTest, OnlyTheVersion2ControlAnswersEraseBackgroundAsErased) {
  Size(400, 300);
  ASSERT_EQ(Dlg().m_nBrowserVersion, 2);
  EXPECT_EQ(Dlg().m_browser2.SendMessage(WM_ERASEBKGND), TRUE);
  EXPECT_EQ(Dlg().m_browser.SendMessage(WM_ERASEBKGND), 0);
}

// The first size makes the control but cannot place it while the row's height is -1. Once it is
// 24, a client area of 500 x 400 gives 0,24 500x376. Version 1 takes its single placement then,
// not at the size it was made at.
TEST_F(PaneTest, AControlMadeBeforeTheDialogInitialisedWaitsForTheButtonRow) {
  struct Case {
    const char* name;
    std::set<std::string> refused;
    Log log;
  };
  const Case cases[] = {
      {"version 2",
       {},
       {Created("v2", 400, 300), Placed("v2", 24, 500, 376), Placed("v2", 24, 600, 476)}},
      {"version 1",
       kNoVersion2,
       {Created("v2", 400, 300, true), Created("v1", 400, 300), Placed("v1", 24, 500, 376)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.refused);
    ASSERT_EQ(Dlg().m_nToolbarHeight, -1);
    Size(400, 300);  // made over the whole client area, not placed
    Dlg().m_nToolbarHeight = 24;
    Size(500, 400);
    Size(600, 500);
    EXPECT_EQ(engine.log, c.log);
  }
}

// The dialog's raise of the count records the user's value when no other viewer runs; the pane
// only switches scripts on, whatever the count is at its first size.
TEST_F(PaneTest, SwitchesScriptsOnBeforeCreatingAndNeverRecords) {
  const std::vector<BYTE> off{0, 0, 0, 0};
  const std::vector<BYTE> on{1, 0, 0, 0};
  struct Case {
    const char* name;
    const std::vector<BYTE>* pBefore;
    bool bOtherViewer;  // one runs when the dialog is made, having recorded bOtherRecord
    // The value that the other viewer is taken to have recorded before this dialog is made.
    BOOL bOtherRecord;
    bool bOtherEndsFirst;  // it ends before this viewer's first size
    bool bNoControl;
    int nAttempts;
    // The record expected after this viewer's sizes: TRUE if scripts count as having been on
    // before.
    BOOL bWereOn;
  };
  // Alone, the dialog records what the registry holds, and a missing value counts as off. With
  // another viewer running, its record stands even against the registry: off with TRUE recorded
  // stays TRUE, and on with FALSE recorded stays FALSE.
  const Case cases[] = {
      {"alone, off before", &off, false, FALSE, false, false, 1, FALSE},
      {"alone, on before", &on, false, FALSE, false, false, 1, TRUE},
      {"alone, no value before", nullptr, false, FALSE, false, false, 1, FALSE},
      {"another viewer runs: its record stands", &off, true, TRUE, false, false, 1, TRUE},
      {"another viewer ended before the first size: the on it left is not recorded", &on, true,
       FALSE, true, false, 1, FALSE},
      {"alone, no control: the second attempt records nothing", &off, false, FALSE, false, true, 2,
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    // Must come before the first call of Dlg below, because making the dialog is what records the
    // value.
    SetScripts(c.pBefore);
    if (c.bNoControl) engine.refused = kNeither;
    // The shared state is put into the form another viewer would have left, again before the
    // dialog is made: a count of 1 and a record present, or neither.
    g_lInstanceCount.store(c.bOtherViewer ? 1 : 0);
    g_bScriptsRecorded.store(c.bOtherViewer ? TRUE : FALSE);
    g_bScriptsWereOn.store(c.bOtherRecord);
    g_bRestoreOwed.store(FALSE);
    Dlg().m_nToolbarHeight = 0;
    if (c.bOtherEndsFirst) InterlockedDecrement(&g_lInstanceCount);
    // The width grows by one each time, so the second attempt comes with a new size.
    for (int i = 0; i < c.nAttempts; ++i) Size(400 + i, 300);
    // Takes the other viewer's share off the count, so that only this dialog's own is left when
    // the case is torn down.
    if (c.bOtherViewer && !c.bOtherEndsFirst) InterlockedDecrement(&g_lInstanceCount);

    EXPECT_EQ(g_bScriptsWereOn.load(), c.bWereOn);
    // The engine found scripts on when it was asked for the control.
    EXPECT_EQ(LogWith("scripts 1 0 0 0").size(), LogWith(".Create").size());
    // Without this, the comparison above would also hold with no creation logged at all, as 0
    // equals 0.
    EXPECT_FALSE(engine.Entries("v2.Create").empty());
  }
}

TEST_F(PaneTest, NavigatesOnceAtTheFirstShow) {
  struct Case {
    const char* name;
    std::string url;
    std::set<std::string> refused;
    bool bControlBeforeShow;
    // The WM_SHOWWINDOW messages in order, TRUE for shown and FALSE for hidden.
    std::vector<BOOL> shows;
    Log navigation;
  };
  // Only the first TRUE loads anything; a hide before it does not use up the first navigation.
  // When no control can be made, the two boxes come from the two usable sizes, not from the two
  // shows.
  const Case cases[] = {
      {"the page", "page.htm", {}, true, {TRUE, FALSE, TRUE}, {"v2.Navigate(page.htm)"}},
      {"no page: home", "", {}, true, {TRUE}, {"v2.GoHome"}},
      {"hidden before shown", "page.htm", {}, true, {FALSE, TRUE}, {"v2.Navigate(page.htm)"}},
      {"version 1", "page.htm", kNoVersion2, true, {TRUE}, {"v1.Navigate(page.htm)"}},
      // Shown too small for a control: the page loads once the control is made, and only then.
      {"no control when first shown: loads when made",
       "page.htm",
       {},
       false,
       {TRUE, FALSE, TRUE},
       {"v2.Navigate(page.htm)"}},
      {"no control when first shown, no page: home", "", {}, false, {TRUE}, {"v2.GoHome"}},
      {"no control when first shown, version 1",
       "page.htm",
       kNoVersion2,
       false,
       {TRUE},
       {"v1.Navigate(page.htm)"}},
      {"no control can be made",
       "page.htm",
       kNeither,
       false,
       {TRUE, TRUE},
       {kNoBrowserBox, kNoBrowserBox}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.refused);
    Dlg().m_nToolbarHeight = 0;
    Dlg().m_strURL = c.url;
    if (c.bControlBeforeShow) Size(400, 300);
    for (size_t i = 0; i < c.shows.size(); ++i) {
      Show(c.shows[i]);
      // Not yet a usable size when first shown; then the user enlarges the window, twice.
      if (i == 0 && !c.bControlBeforeShow) Size(500, 0), Size(400, 300), Size(600, 400);
    }
    // Creation and placement have their own tests, so only the navigation and the message boxes
    // remain to be compared.
    EXPECT_EQ(LogWithout({"v2.Create", "v1.Create", "v2.SetBounds", "v1.SetBounds"}), c.navigation);
  }
}

TEST_F(PaneTest, ButtonsGoBackForwardAndHomeAndSwallowTheEnginesRefusal) {
  struct Case {
    const char* name;
    std::set<std::string> refused;
    bool bNoHistory;
    std::string url;
    UINT nButton;
    Log log;
  };
  // Home navigates even with an empty address and then refreshes. Without a control each button
  // does nothing, not even show the message box.
  const Case cases[] = {
      {"back", {}, false, "a.htm", IDC_BACK, {"v2.GoBack"}},
      {"forward", {}, false, "a.htm", IDC_FORWARD, {"v2.GoForward"}},
      {"back with no history", {}, true, "a.htm", IDC_BACK, {"v2.GoBack refused"}},
      {"forward with no history", {}, true, "a.htm", IDC_FORWARD, {"v2.GoForward refused"}},
      {"home: the page, then refresh",
       {},
       false,
       "a.htm",
       IDC_HOME,
       {"v2.Navigate(a.htm)", "v2.Refresh"}},
      {"home with no page", {}, false, "", IDC_HOME, {"v2.Navigate()", "v2.Refresh"}},
      {"back on version 1", kNoVersion2, true, "a.htm", IDC_BACK, {"v1.GoBack refused"}},
      {"home on version 1",
       kNoVersion2,
       false,
       "a.htm",
       IDC_HOME,
       {"v1.Navigate(a.htm)", "v1.Refresh"}},
      {"back without a control", kNeither, false, "a.htm", IDC_BACK, {}},
      {"home without a control", kNeither, false, "a.htm", IDC_HOME, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.refused);
    engine.bNoHistory = c.bNoHistory;
    Dlg().m_nToolbarHeight = 20;
    Dlg().m_strURL = c.url;
    Size(400, 300);
    // Uses up the first navigation, so that after the log is cleared just the button's own calls
    // are in it.
    Show(TRUE);
    engine.log.clear();
    // SendToHandlers catches what leaves a handler and counts it, so EXPECT_NO_THROW alone would
    // not reveal an error that escaped from the button's code. The counter does.
    const unsigned long nErrorsBefore = HandlerErrorCount();
    EXPECT_NO_THROW(Click(c.nButton));
    EXPECT_EQ(HandlerErrorCount(), nErrorsBefore) << "the error left the button's handler";
    EXPECT_EQ(engine.log, c.log);  // no message box either
  }
}

TEST_F(PaneTest, TheEndOfAMoveOrResizePlacesOnlyVersionOneAndOnlyWhenTheSizeChanged) {
  struct Case {
    const char* name;
    std::set<std::string> refused;
    // Client sizes found at the end of each move or resize, one after the other.
    std::vector<Sz> clientAtEnd;
    Log log;
  };
  // Five ends give three placements for version 1. The first end places it even at the size it
  // already has, the repeated 400 x 300 and 500 x 350 do nothing, and the return to 400 x 300
  // counts as a change. Version 2 needs none of this because it follows each WM_SIZE.
  const Case cases[] = {
      {"version 1",
       kNoVersion2,
       {{400, 300}, {400, 300}, {500, 350}, {500, 350}, {400, 300}},
       {Placed("v1", 20, 400, 280), Placed("v1", 20, 500, 330), Placed("v1", 20, 400, 280)}},
      {"version 2", {}, {{400, 300}, {500, 350}}, {}},
      {"no control", kNeither, {{400, 300}, {500, 350}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.refused);
    Dlg().m_nToolbarHeight = 20;
    Size(400, 300);
    engine.log.clear();
    for (Sz s : c.clientAtEnd) {
      // Assigned directly instead of through Size, so no WM_SIZE is sent and any placement must
      // come from the end of the move.
      clientWidth = s.cx;
      clientHeight = s.cy;
      EXPECT_EQ(ExitSizeMove(), 0);
    }
    EXPECT_EQ(engine.log, c.log);
  }
}

TEST_F(PaneTest, EachCompletedDownloadSetsTheCaptionToTheViewersTitle) {
  struct Event {
    DISPID dispid;
    std::vector<std::string> args;
  };
  struct Case {
    const char* name;
    std::string title;
    std::vector<Event> events;
    Log captions;
  };
  // Event 104 is the completed download, 113 the title change and 106 the start of a download. In
  // the first case two events 104 give two captions, both the viewer's title, whatever title the
  // page announced.
  const Case cases[] = {
      {"every completed download",
       "Given",
       {{106, {}}, {113, {"Own title"}}, {104, {}}, {113, {"Changed"}}, {106, {}}, {104, {}}},
       {"Dialog.SetText(Given)", "Dialog.SetText(Given)"}},
      {"an empty title empties the caption", "", {{104, {}}}, {"Dialog.SetText()"}},
      {"a title change alone changes nothing", "Given", {{113, {"Own title"}}, {106, {}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase();
    Dlg().m_nToolbarHeight = 0;
    Dlg().m_strTitle = c.title;
    Size(400, 300);
    engine.log.clear();
    // Fire returns false when no control was made, which would let the case without captions pass
    // for the wrong reason.
    for (const Event& e : c.events) ASSERT_TRUE(engine.Fire(e.dispid, e.args));
    EXPECT_EQ(engine.log, c.captions);
  }
  // Events of another control are not the pane's.
  CWnd& wnd = Dlg();
  Dlg().m_strTitle = "";
  engine.log.clear();
  // The first argument is the control's id: 1001 is turned down and 1000 is handled. The single
  // caption expected afterwards therefore comes from the second call.
  EXPECT_EQ(wnd.OnControlEvent(1001, 104, nullptr, 0), FALSE);
  EXPECT_EQ(wnd.OnControlEvent(1000, 104, nullptr, 0), TRUE);
  EXPECT_EQ(engine.log, Log{"Dialog.SetText()"});
}

}  // namespace
