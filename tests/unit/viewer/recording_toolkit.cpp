/*
 * Answers for the desktop and the dialog window from plain fields and turns calls into lines of
 * text in a shared CallLog. A test sets the fields, then lets the program run: CreateDialogWindow
 * makes a RecordingDialog, which hands out RecordingButton peers and whose modal loop is a single
 * call of the test's script. They all hold the log by reference, so it must outlive them. Find
 * compares whole entries, so a changed wording or number base here changes what a test has to look
 * for.
 */
#include "recording_toolkit.h"

#include <gtest/gtest.h>

#include <sstream>

int CallLog::Find(const std::string& text) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    // The earliest of several equal entries counts; comparing two results tells which call came
    // first.
    if (entries[i] == text) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> CallLog::StartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& e : entries) {
    // compare cuts the range at the entry's end, so an entry shorter than prefix simply differs;
    // an empty prefix matches every entry.
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

std::string RectText(int x, int y, int cx, int cy) {
  std::ostringstream s;
  s << x << "," << y << " " << cx << "x" << cy;
  return s.str();
}

namespace {
// Lowercase digits without padding: 0xC123 is logged as "0xc123".
std::string Hex(unsigned long v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}
}  // namespace

// The result says whether windows lists the handle, not whether it was visible before, and visible
// stays as the test set it.
BOOL RecordingDesktop::ShowWindow(HWND hWnd, int nCmdShow) {
  m_log.Add("Desktop.ShowWindow(" + Hex(hWnd) + "," + std::to_string(nCmdShow) + ")");
  return windows.count(hWnd) ? TRUE : FALSE;
}

// Leaves foreground alone, so GetForegroundWindow keeps giving the test's value.
BOOL RecordingDesktop::SetForegroundWindow(HWND hWnd) {
  m_log.Add("Desktop.SetForegroundWindow(" + Hex(hWnd) + ")");
  return windows.count(hWnd) ? TRUE : FALSE;
}

BOOL RecordingDesktop::IsWindowVisible(HWND hWnd) {
  // Looked up apart from windows: a window listed there but missing here counts as hidden.
  auto it = visible.find(hWnd);
  return it != visible.end() ? it->second : FALSE;
}

BOOL RecordingDesktop::GetWindowRect(HWND hWnd, RECT* lpRect) {
  auto it = windows.find(hWnd);
  // An unknown window leaves *lpRect untouched, so a caller has to check the result before using
  // it.
  if (it == windows.end()) return FALSE;
  *lpRect = it->second;
  return TRUE;
}

BOOL RecordingDesktop::PostMessage(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
  m_log.Add("Desktop.PostMessage(" + Hex(hWnd) + "," + Hex(Msg) + ")");
  return windows.count(hWnd) ? TRUE : FALSE;
}

// Logs wParam in hexadecimal but lParam in decimal, while PostMessage logs neither. The answer is
// 0 even for a handle that windows lacks.
LRESULT RecordingDesktop::SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  m_log.Add("Desktop.SendMessage(" + Hex(hWnd) + "," + Hex(Msg) + "," + Hex(wParam) + "," +
            std::to_string(lParam) + ")");
  return 0;
}

BOOL RecordingDesktop::GetDesktopClientRect(RECT* lpRect) {
  *lpRect = screen;
  return TRUE;
}

BOOL RecordingDesktop::GetWorkArea(RECT* lpRect) {
  *lpRect = workArea;
  return TRUE;
}

int RecordingDesktop::GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
      // Derived from screen, so a test that changes the rectangle changes the metrics too; the
      // default gives 1024 - 0 = 1024.
      return screen.right - screen.left;
    case SM_CYSCREEN:
      return screen.bottom - screen.top;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

namespace {
// Starts hidden and keeps its own rectangle; of its calls only Show reaches the log.
class RecordingButton : public WindowPeer {
 public:
  RecordingButton(CallLog& log, UINT nID, HWND hWnd, RECT rect)
      : m_log(log), m_nID(nID), m_hWnd(hWnd), m_rect(rect) {}
  HWND Handle() const override { return m_hWnd; }
  BOOL Show(int nCmdShow) override {
    m_log.Add("Button(" + std::to_string(m_nID) + ").Show(" + std::to_string(nCmdShow) + ")");
    // Read before it is overwritten, because Show reports the former state: a first SW_SHOW
    // returns FALSE, a second TRUE.
    BOOL bWas = m_bVisible;
    m_bVisible = nCmdShow != SW_HIDE;
    return bWas;
  }
  BOOL IsVisible() const override { return m_bVisible; }
  RECT GetWindowRect() const override { return m_rect; }
  RECT GetClientRect() const override {
    return {0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
  }
  void SetBounds(int x, int y, int cx, int cy) override { m_rect = {x, y, x + cx, y + cy}; }

 private:
  CallLog& m_log;
  UINT m_nID;
  HWND m_hWnd;
  RECT m_rect;
  BOOL m_bVisible = FALSE;
};

// m_bounds is the outer rectangle, frame included, and the client size is derived from it on each
// call. The template is copied, but toolkit, log and owner are references that must outlive the
// dialog.
class RecordingDialog : public DialogWindowPeer {
 public:
  RecordingDialog(RecordingToolkit& toolkit, CallLog& log, const DialogTemplate& tmpl, CWnd& owner,
                  HWND hWnd)
      : m_toolkit(toolkit), m_log(log), m_tmpl(tmpl), m_owner(owner), m_hWnd(hWnd) {
    const int* f = toolkit.frame;
    // With the default frame {1, 1, 20, 5}, a template that converts to 200x100 pixels gets bounds
    // of 202x125, and GetClientRect takes the frame off again to return 200x100.
    m_bounds = {0, 0, DialogUnitsToPixelsX(tmpl.cx) + f[0] + f[1],
                DialogUnitsToPixelsY(tmpl.cy) + f[2] + f[3]};
    m_text = tmpl.strCaption;
  }
  ~RecordingDialog() override { m_log.Add("Dialog.Destroy"); }

  HWND Handle() const override { return m_hWnd; }
  // Only logs; IsVisible turns TRUE in RunModalLoop instead.
  BOOL Show(int nCmdShow) override {
    m_log.Add("Dialog.Show(" + std::to_string(nCmdShow) + ")");
    return TRUE;
  }
  BOOL IsVisible() const override { return m_bShown; }
  BOOL IsIconic() const override { return m_toolkit.iconic; }
  RECT GetWindowRect() const override { return m_bounds; }
  RECT GetClientRect() const override {
    const int* f = m_toolkit.frame;
    return {0, 0, m_bounds.right - m_bounds.left - f[0] - f[1],
            m_bounds.bottom - m_bounds.top - f[2] - f[3]};
  }
  void SetStyle(DWORD dwStyle) override { m_log.Add("Dialog.SetStyle(" + Hex(dwStyle) + ")"); }
  void SetBounds(int x, int y, int cx, int cy) override {
    m_bounds = {x, y, x + cx, y + cy};
    m_log.Add("Dialog.SetBounds(" + RectText(x, y, cx, cy) + ")");
  }
  void SetTopMost(BOOL b) override { m_log.Add("Dialog.SetTopMost(" + std::to_string(b) + ")"); }
  void SetText(const std::string& text) override {
    m_text = text;
    m_log.Add("Dialog.SetText(" + text + ")");
  }
  std::string GetText() const override { return m_text; }
  void SetIcon(const IconResource* pIcon, BOOL bBig) override {
    m_log.Add(std::string("Dialog.SetIcon(") + (bBig ? "big" : "small") + "," +
              (pIcon != nullptr
                   ? std::to_string(pIcon->nWidth) + "x" + std::to_string(pIcon->nHeight)
                   : "none") +
              ")");
  }
  void Activate() override { m_log.Add("Dialog.Activate"); }
  void PopupSystemMenu(const CMenu& menu) override {
    std::string items;
    for (const CMenu::Item& item : menu.Items()) {
      if (!items.empty()) items += "|";
      // An item 7 "About" followed by a separator is logged as "7:About|-".
      items += (item.nFlags & MF_SEPARATOR) ? "-" : std::to_string(item.nID) + ":" + item.text;
    }
    m_log.Add("Dialog.SystemMenu(" + items + ")");
  }
  std::unique_ptr<WindowPeer> ChildPeer(UINT nID) override {
    for (const DialogItemTemplate& item : m_tmpl.items) {
      if (item.nID != nID) continue;
      // The far edges convert the sum, not the size alone, so items that touch in dialog units
      // also touch in pixels despite rounding.
      RECT rc{DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
              DialogUnitsToPixelsX(item.x + item.cx), DialogUnitsToPixelsY(item.y + item.cy)};
      // Each call makes a fresh, hidden peer at the template's place; what was changed through an
      // earlier peer is not carried over. Item 5 of window 0x00A00001 gets handle 0x00A00006.
      return std::make_unique<RecordingButton>(m_log, nID, m_hWnd + nID, rc);
    }
    return nullptr;
  }
  void RunModalLoop() override {
    m_log.Add("Dialog.RunModalLoop");
    // Set before the script runs, so that the script already finds the dialog visible.
    m_bShown = TRUE;
    if (m_toolkit.script) m_toolkit.script(m_owner);
    // The script runs synchronously and nothing can end the loop after it, so it must have led to
    // EndModalLoop by the time it returns.
    if (!m_bEnded) ADD_FAILURE() << "the user script left the dialog running";
  }
  void EndModalLoop() override {
    m_bEnded = true;
    m_log.Add("Dialog.EndModalLoop");
  }
  // The address serves only as a token by which DrawIcon tells this paint context from another.
  void* BeginPaint() override { return &m_paintContext; }
  void DrawIcon(void* hDC, int x, int y, const IconResource* pIcon) override {
    m_log.Add(std::string("Dialog.DrawIcon(") + (hDC == &m_paintContext ? "paint" : "other") + "," +
              std::to_string(x) + "," + std::to_string(y) + "," +
              (pIcon != nullptr ? std::to_string(pIcon->nID) : "none") + ")");
  }

 private:
  RecordingToolkit& m_toolkit;
  CallLog& m_log;
  DialogTemplate m_tmpl;
  CWnd& m_owner;
  HWND m_hWnd;
  RECT m_bounds;
  std::string m_text;
  BOOL m_bShown = FALSE;
  bool m_bEnded = false;
  int m_paintContext = 0;
};
}  // namespace

std::unique_ptr<DialogWindowPeer> RecordingToolkit::CreateDialogWindow(const DialogTemplate& tmpl,
                                                                       CWnd& owner) {
  // Tested before logging, so a refused window leaves no entry.
  if (fail) return nullptr;
  m_log.Add("Toolkit.CreateDialogWindow(" + std::to_string(tmpl.nID) + ")");
  return std::make_unique<RecordingDialog>(*this, m_log, tmpl, owner, nextHandle);
}
