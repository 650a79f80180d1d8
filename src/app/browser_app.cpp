#include "app/browser_app.h"

#include "platform/x11/desktop.h"
#include "system/instance.h"
#include "viewer/browser_dlg.h"

#include <gdk/gdk.h>

CBrowserApp::CBrowserApp() : CWinApp(nullptr) {}

CBrowserApp::~CBrowserApp() = default;

BOOL CBrowserApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControls();

  CBrowserDlg dlg;
  m_pMainWnd = &dlg;
  intptr_t nResponse = dlg.DoModal();
  ReleaseInstance(dlg);

  HWND hRecallWnd = dlg.m_hRecallWnd;
  BOOL bHideRecall = dlg.m_bHideRecall;
  if (nResponse == IDCANCEL) {
    if (hRecallWnd != 0) {
      ShowWindow(hRecallWnd, SW_RESTORE);
      SetForegroundWindow(hRecallWnd);
    }
  } else if (hRecallWnd != 0 && bHideRecall && !IsWindowVisible(hRecallWnd)) {
    // Hidden for the viewer and not shown again by its own program: the caller is done.
    PostMessage(hRecallWnd, WM_CLOSE, 0, 0);
  }
  m_pMainWnd = nullptr;
  return FALSE;
}

BOOL CBrowserApp::OnCmdMsg(UINT nID) {
  if (nID == ID_HELP) {
    OnHelp();
    return TRUE;
  }
  return CWinApp::OnCmdMsg(nID);
}

void CBrowserApp::OnDisplayLost() {
  CWinApp* pApp = AfxGetApp();
  auto* pDlg = pApp != nullptr ? dynamic_cast<CBrowserDlg*>(pApp->m_pMainWnd) : nullptr;
  if (pDlg != nullptr) ReleaseInstance(*pDlg);
}

void CBrowserApp::OnFatalError() {
  // A round trip first: when the display has gone (and the engine's failure came of it), the
  // display watch ends the process here, as a lost display.
  if (GdkDisplay* pDisplay = gdk_display_get_default()) gdk_display_sync(pDisplay);
  CWinApp* pApp = AfxGetApp();
  auto* pDlg = pApp != nullptr ? dynamic_cast<CBrowserDlg*>(pApp->m_pMainWnd) : nullptr;
  if (pDlg == nullptr) return;
  ReleaseInstance(*pDlg);
  if (pDlg->m_hRecallWnd != 0) {
    ShowWindow(pDlg->m_hRecallWnd, SW_RESTORE);
    SetForegroundWindow(pDlg->m_hRecallWnd);
  }
}
