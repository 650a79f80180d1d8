// The viewer dialog: construction, the start-up sequence, the system menu, painting while
// minimised, closing, and the message map.
#include "viewer/browser_dlg.h"

#include "config/command_line.h"
#include "config/macros.h"
#include "config/page_reader.h"
#include "config/window_layout.h"
#include "platform/dialog/paint.h"
#include "platform/dialog/resources.h"
#include "platform/dialog/win_app.h"
#include "platform/files/profile.h"
#include "platform/process/process.h"
#include "platform/text_encoding.h"
#include "platform/x11/desktop.h"
#include "program_resources.h"
#include "resource_ids.h"
#include "system/instance.h"
#include "system/online_service.h"
#include "system/script_guard.h"

namespace {
// The system menu's About entry; every id from 16 to 31 starts the About command.
constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr DWORD kAboutTextSize = 1000;
constexpr const char* kAboutTextFile = "$ProgramFilesDir\\Orv\\Tessline.str";
constexpr const char* kAboutCommand =
    "$ProgramFilesDir\\Orv\\Dashvane.exe $ProgramFilesDir\\Orv\\Tessline.cfg";

// The dialog as the layout rules see it: its buttons and its own window calls.
class DialogLayoutWindow : public LayoutWindow {
 public:
  explicit DialogLayoutWindow(CBrowserDlg& dlg) : m_dlg(dlg) {}
  void ShowButton(UINT nID) override {
    if (CButton* pButton = Button(nID)) pButton->ShowWindow(SW_SHOW);
  }
  int GetButtonHeight(UINT nID) override {
    RECT rc;
    if (CButton* pButton = Button(nID)) {
      pButton->GetWindowRect(&rc);
      return rc.bottom - rc.top;
    }
    return 0;
  }
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) override {
    m_dlg.ModifyStyle(dwRemove, dwAdd, nFlags);
  }
  void SetWindowPosTopMost(int x, int y, int cx, int cy, UINT nFlags) override {
    m_dlg.SetWindowPos(&CWnd::wndTopMost, x, y, cx, cy, nFlags);
  }
  void MoveWindow(int x, int y, int cx, int cy, BOOL bRepaint) override {
    m_dlg.MoveWindow(x, y, cx, cy, bRepaint);
  }

 private:
  CButton* Button(UINT nID) {
    switch (nID) {
      case IDC_BACK:
        return &m_dlg.m_btnBack;
      case IDC_FORWARD:
        return &m_dlg.m_btnForward;
      case IDC_HOME:
        return &m_dlg.m_btnHome;
      default:
        return nullptr;
    }
  }
  CBrowserDlg& m_dlg;
};

// The dialog as the instance check sees it: its handle, and the end of its run.
class DialogInstanceWindow : public InstanceWindow {
 public:
  explicit DialogInstanceWindow(CDialog& dlg) : m_dlg(dlg) {}
  HWND GetSafeHwnd() const override { return m_dlg.GetSafeHwnd(); }
  void EndDialog(int nResult) override { m_dlg.EndDialog(nResult); }

 private:
  CDialog& m_dlg;
};
}  // namespace

CBrowserDlg::CBrowserDlg(CWnd* pParent) : CDialog(IDD, pParent) {
  RaiseInstanceCount();
  AfxSetResources(ProgramResources());
  m_hIcon = AfxLoadIcon(IDR_MAINFRAME);
  m_bTopRight = FALSE;
  m_nBrowserVersion = 0;
  m_hRecallWnd = 0;
  m_bHideRecall = FALSE;
  m_pMutex.reset();
  m_bOnTop = FALSE;
  m_nToolbarHeight = -1;
}

CBrowserDlg::~CBrowserDlg() {
  ::ReleaseInstance(*this);
}

void CBrowserDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_HOME, m_btnHome);
  DDX_Control(pDX, IDC_FORWARD, m_btnForward);
  DDX_Control(pDX, IDC_BACK, m_btnBack);
}

BOOL CBrowserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The exit handler that gives the script setting back was registered by the count's raise.
  SetActiveWindow();

  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    std::string strAboutMenu;
    LoadStringResource(IDS_ABOUTBOX, strAboutMenu);
    char szText[kAboutTextSize] = {};
    std::string strFile = ExpandMacros(kAboutTextFile);
    GetPrivateProfileStringA("Strings", "$About", strAboutMenu.c_str(), szText, kAboutTextSize,
                             strFile.c_str());
    if (szText[0] != '\0') {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      // The string file may be written in the Windows code page.
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, DesktopText(szText).c_str());
    }
  }

  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  m_nToolbarHeight = 0;
  RECT rcWindow;
  GetWindowRect(&rcWindow);
  m_nLeft = rcWindow.left;
  m_nTop = rcWindow.top;
  // One pixel wider than the template: the program's window always was, and pages sized for it
  // count on that width.
  m_nWidth = rcWindow.right - rcWindow.left + 1;
  m_nHeight = rcWindow.bottom - rcWindow.top;

  DialogLayoutWindow layoutWindow(*this);
  CWindowLayout layout(*this, m_hRecallWnd, layoutWindow);

  CWinApp* pApp = AfxGetApp();
  std::string strRawText = pApp != nullptr ? pApp->m_lpCmdLine : "";
  DialogInstanceWindow instanceWindow(*this);
  CheckSingleInstance(*this, instanceWindow, strRawText.c_str());
  if (!strRawText.empty()) {
    CommandLineOptions options = ParseCommandLine(strRawText);
    m_bOnTop = options.bOnTop;
    m_strTitle = DesktopText(options.strTitle);  // the launcher's code page, maybe
    // A viewer that has just handed over to the one showing this command line leaves the
    // caller's window to that viewer: hiding it here and closing it as this run ends would take
    // it from under the viewer that is still showing the page.
    if (!HasEnded()) {
      m_hRecallWnd = options.hRecallWnd;
      if (options.hRecallWnd != 0) m_bHideRecall = options.bHideRecall;
    }
    m_strURL = options.strURL;

    layout.ApplySize(options.strSize);
    layout.ApplyPos(options.strPos);
    CPageReader reader(*this, layout);
    reader.ReadPageInfo(std::string(m_strURL));
    layout.ShowToolbar(options.strToolbar);
    layout.ApplyStyle(options.strStyle);
  }

  HandOffToOnlineService(m_strURL);
  layout.FitToWorkArea();
  if (m_hRecallWnd != 0 && m_bHideRecall) NoteRecallWindowHidden(m_hRecallWnd);
  if (m_hRecallWnd != 0) ::ShowWindow(m_hRecallWnd, m_bHideRecall ? SW_HIDE : SW_MINIMIZE);
  layout.PlaceWindow();
  return FALSE;
}

void CBrowserDlg::OnCancel() {
  CDialog::OnCancel();
}

void CBrowserDlg::OnSysCommand(UINT nID, LPARAM) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    WinExec(ExpandMacros(kAboutCommand).c_str(), SW_SHOW);
  } else if ((nID & 0xFFF0) == SC_CLOSE) {
    EndDialog(1);
  } else {
    Default();
  }
}

void CBrowserDlg::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  int cxIcon = GetSystemMetrics(SM_CXICON);
  int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(&rect);
  int x = (rect.right - rect.left - cxIcon + 1) / 2;
  int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

void* CBrowserDlg::OnQueryDragIcon() {
  return m_hIcon;
}

void CBrowserDlg::OnClose() {
  EndDialog(1);
}

void CBrowserDlg::OnActivate(UINT, CWnd*, BOOL) {
  Default();
}

LRESULT CBrowserDlg::OnRecallManagement(WPARAM wParam, LPARAM lParam) {
  return ::OnRecallManagement(*this, wParam, lParam);
}

BOOL CBrowserDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  *pResult = 0;
  if (message == WM_SYSCOMMAND) {
    OnSysCommand(static_cast<UINT>(wParam), lParam);
    return TRUE;
  }
  if (message == WM_PAINT) {
    OnPaint();
    return TRUE;
  }
  if (message == WM_QUERYDRAGICON) {
    *pResult = reinterpret_cast<LRESULT>(OnQueryDragIcon());
    return TRUE;
  }
  if (message == WM_SIZE) {
    OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
           HIWORD(static_cast<uintptr_t>(lParam)));
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_BACK:
        OnBack();
        return TRUE;
      case IDC_FORWARD:
        OnForward();
        return TRUE;
      case IDC_HOME:
        OnHome();
        return TRUE;
      default:
        break;
    }
  }
  if (const UINT uRecallMsg = RecallMessage(); uRecallMsg != 0 && message == uRecallMsg) {
    *pResult = OnRecallManagement(wParam, lParam);
    return TRUE;
  }
  if (message == WM_SHOWWINDOW) {
    OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
    return TRUE;
  }
  if (message == WM_EXITSIZEMOVE) {
    *pResult = OnExitSizeMove(wParam, lParam);
    return TRUE;
  }
  if (message == WM_CLOSE) {
    OnClose();
    return TRUE;
  }
  if (message == WM_ACTIVATE) {
    OnActivate(LOWORD(wParam), nullptr, static_cast<BOOL>(HIWORD(wParam)));
    return TRUE;
  }
  return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
