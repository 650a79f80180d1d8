/*
 * Sets up a dialog without a real desktop: the toolkit, the window and the engine all write into
 * one log, so the order between them can be checked. SetUp installs the engine and the toolkit,
 * Dlg makes the dialog when it is first needed, and the helpers below send it the messages of a
 * user's actions. TearDown ends the dialog while both are still installed and then takes them out.
 * StartCase runs that cycle again for each row of a table.
 */
#include "pane_fixture.h"

#include "platform/dialog/toolkit.h"
#include "platform/ipc/shared_data.h"
#include "system/script_guard.h"

const std::string kNoBrowserBox =
    "MessageBox(Microsoft Internet Explorer is required to display this information.\n"
    "Please, install Microsoft Internet Explorer 3.0 or higher.)";

// Message boxes go into the engine's log, so that their order against the engine's calls shows.
class PaneTest::Boxes : public DialogToolkit {
 public:
  explicit Boxes(std::vector<std::string>& log) : m_log(log) {}
  int MessageBox(const std::string& strText, const std::string&, UINT) override {
    m_log.push_back("MessageBox(" + strText + ")");
    return IDOK;
  }

 private:
  std::vector<std::string>& m_log;
};

namespace {

// The dialog's own window: its client size, and its caption in the log.
class PaneWindow : public WindowPeer {
 public:
  PaneWindow(std::vector<std::string>& log, const int& cx, const int& cy)
      : m_log(log), m_cx(cx), m_cy(cy) {}
  HWND Handle() const override { return 0x00A00001; }
  BOOL Show(int) override { return TRUE; }
  BOOL IsVisible() const override { return TRUE; }
  // The frame adds 2 to the width and 25 to the height: a client area of 400 x 300 gives a window
  // of 402 x 325.
  RECT GetWindowRect() const override { return {0, 0, m_cx + 2, m_cy + 25}; }
  RECT GetClientRect() const override { return {0, 0, m_cx, m_cy}; }
  void SetText(const std::string& text) override {
    m_text = text;
    m_log.push_back("Dialog.SetText(" + text + ")");
  }
  std::string GetText() const override { return m_text; }

 private:
  std::vector<std::string>& m_log;
  // References to the fixture's fields, so a test changes the client area by assigning to them,
  // without any message reaching the dialog.
  const int& m_cx;
  const int& m_cy;
  std::string m_text;
};

}  // namespace

PaneTest::PaneTest() = default;
PaneTest::~PaneTest() = default;

void PaneTest::SetUp() {
  m_pBoxes = std::make_unique<Boxes>(engine.log);
  SetDialogToolkit(m_pBoxes.get());
  SetControlFactory(&engine);
}

void PaneTest::TearDown() {
  if (m_pDlg) {
    m_pDlg.reset();
    // The exit handler that the dialog's raise registered, run now for this viewer.
    RestoreScriptSetting();
  }
  // Both objects belong to the fixture, so the global pointers must not outlive them.
  SetControlFactory(nullptr);
  SetDialogToolkit(nullptr);
}

void PaneTest::StartCase(const std::set<std::string>& refused) {
  TearDown();
  SetUp();
  // Cleared after the old dialog has ended, so nothing it logged on the way out counts for the new
  // case.
  engine.log.clear();
  engine.refused = refused;
  engine.bNoHistory = false;
}

CBrowserDlg& PaneTest::Dlg() {
  // Made late so that a test can first prepare the registry and the shared counters, which the
  // dialog's construction acts on.
  if (!m_pDlg) {
    m_pDlg = std::make_unique<CBrowserDlg>();
    m_pDlg->AttachPeer(std::make_unique<PaneWindow>(engine.log, clientWidth, clientHeight));
  }
  return *m_pDlg;
}

void PaneTest::Size(int cx, int cy) {
  // Set before the message goes out, so that GetClientRect and the size in the message agree.
  clientWidth = cx;
  clientHeight = cy;
  Dlg().SendToHandlers(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void PaneTest::Show(BOOL bShow) {
  Dlg().SendToHandlers(WM_SHOWWINDOW, static_cast<WPARAM>(bShow), 0);
}

void PaneTest::Click(UINT nID) {
  Dlg().SendToHandlers(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), BN_CLICKED), 0);
}

LRESULT PaneTest::ExitSizeMove() {
  return Dlg().SendToHandlers(WM_EXITSIZEMOVE, 0, 0);
}

std::vector<std::string> PaneTest::LogWithout(const std::vector<std::string>& prefixes) const {
  std::vector<std::string> out;
  for (const std::string& e : engine.log) {
    bool bSkip = false;
    for (const std::string& p : prefixes) bSkip = bSkip || e.compare(0, p.size(), p) == 0;
    if (!bSkip) out.push_back(e);
  }
  return out;
}

std::vector<std::string> PaneTest::LogWith(const std::string& text) const {
  std::vector<std::string> out;
  for (const std::string& e : engine.log) {
    if (e.find(text) != std::string::npos) out.push_back(e);
  }
  return out;
}
