// The browser pane of the viewer window: the control's creation at the first usable size, its
// place below the button row, the first navigation, the Back, Forward and Home buttons, and the
// control's events.
#include "system/script_guard.h"
#include "viewer/browser_dlg.h"

namespace {
// The browser control's id, whichever version is made; the event sink map binds to it.
constexpr UINT IDC_BROWSER = 1000;
// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS.
constexpr DWORD kBrowserStyle = 0x94000000;
constexpr const char* kNoBrowserText =
    "Microsoft Internet Explorer is required to display this information.\r"
    "Please, install Microsoft Internet Explorer 3.0 or higher.";

}  // namespace

CWebBrowserBase& CBrowserDlg::Browser() {
  if (m_nBrowserVersion == 2) return m_browser2;
  return m_browser;
}

void CBrowserDlg::NavigateFirst() {
  if (!m_strURL.empty()) {
    Browser().Navigate(m_strURL.c_str(), nullptr, nullptr, nullptr, nullptr);
  } else {
    Browser().GoHome();
  }
}

void CBrowserDlg::OnSize(UINT /*nType*/, int cx, int cy) {
  Default();

  if (m_nBrowserVersion == 0 && cx != 0 && cy != 0) {
    // Scripts are held on while viewers run; the raise of the count has recorded the user's value.
    SetRunScripts(TRUE);
    RECT rect{0, 0, cx, cy};
    if (m_browser2.Create("", kBrowserStyle, rect, this, IDC_BROWSER)) {
      m_nBrowserVersion = 2;
    } else if (m_browser.Create("", kBrowserStyle, rect, this, IDC_BROWSER)) {
      m_nBrowserVersion = 1;
    } else {
      AfxMessageBox(kNoBrowserText, MB_OK, 0);
    }
    // A window first shown without a usable client area (a size of 500 x 0, or smaller than
    // its frame) gets its control at a later size, once X has given it room or the user has
    // enlarged it. Its first show has passed, so the page is loaded now.
    if (m_nBrowserVersion != 0 && !m_bFirstShow) NavigateFirst();
  }

  // Nothing is laid out before the dialog has initialised.
  if (m_nToolbarHeight == -1) return;
  int h = m_nToolbarHeight;
  if (m_browser2.GetSafeHwnd()) {
    m_browser2.SetWindowPos(nullptr, 0, h, cx, cy - h, SWP_NOZORDER);
    return;
  }
  if (m_browser.GetSafeHwnd()) {
    // The version-1 control is placed once here; later it follows the end of a move or resize.
    if (m_bFirstResize) m_browser.SetWindowPos(nullptr, 0, h, cx, cy - h, SWP_NOZORDER);
    m_bFirstResize = FALSE;
  }
}

LRESULT CBrowserDlg::OnExitSizeMove(WPARAM, LPARAM) {
  if (!m_browser.GetSafeHwnd()) return 0;
  RECT rc;
  GetClientRect(&rc);
  int w = rc.right - rc.left;
  int ch = rc.bottom - rc.top;
  if (w != m_nLastClientWidth || ch != m_nLastClientHeight) {
    m_nLastClientWidth = w;
    m_nLastClientHeight = ch;
    m_browser.SetWindowPos(nullptr, 0, m_nToolbarHeight, w, ch - m_nToolbarHeight, SWP_NOZORDER);
  }
  return 0;
}

void CBrowserDlg::OnShowWindow(BOOL bShow, UINT /*nStatus*/) {
  Default();
  if (!bShow || !m_bFirstShow) return;
  m_bFirstShow = FALSE;
  NavigateFirst();
}

void CBrowserDlg::OnBack() {
  try {
    Browser().GoBack();
  } catch (const CException&) {
    // No earlier page: nothing to do.
  }
}

void CBrowserDlg::OnForward() {
  try {
    Browser().GoForward();
  } catch (const CException&) {
    // No later page: nothing to do.
  }
}

void CBrowserDlg::OnHome() {
  Browser().Navigate(m_strURL.c_str(), nullptr, nullptr, nullptr, nullptr);
  Browser().Refresh();
}

BOOL CBrowserDlg::OnControlEvent(UINT nCtlID, DISPID dispid, const std::string* args, int nArgs) {
  // The event sink map: a handler with no arguments, or one with the event's string.
  struct EventSinkEntry {
    UINT nCtlID;
    DISPID dispid;
    void (CBrowserDlg::*pfnNoArgs)();
    void (CBrowserDlg::*pfnString)(const char*);
  };
  static const EventSinkEntry kEventSinkMap[] = {
      {IDC_BROWSER, DISPID_DOWNLOADBEGIN, &CBrowserDlg::OnDownloadBegin, nullptr},
      {IDC_BROWSER, DISPID_TITLECHANGE, nullptr, &CBrowserDlg::OnTitleChange},
      {IDC_BROWSER, DISPID_DOWNLOADCOMPLETE, &CBrowserDlg::OnDownloadComplete, nullptr},
  };
  for (const EventSinkEntry& entry : kEventSinkMap) {
    if (entry.nCtlID != nCtlID || entry.dispid != dispid) continue;
    if (entry.pfnString) {
      (this->*entry.pfnString)(nArgs > 0 ? args[0].c_str() : "");
    } else {
      (this->*entry.pfnNoArgs)();
    }
    return TRUE;
  }
  return CDialog::OnControlEvent(nCtlID, dispid, args, nArgs);
}

void CBrowserDlg::OnDownloadBegin() {}

// The page's own title never reaches the caption.
void CBrowserDlg::OnTitleChange(const char*) {}

void CBrowserDlg::OnDownloadComplete() {
  SetWindowText(m_strTitle);
}
