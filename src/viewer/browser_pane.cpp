// Placeholder until the browser pane is built.
#include "viewer/browser_dlg.h"

BOOL g_bFirstResize = TRUE;
BOOL g_bFirstShow = TRUE;
int g_nLastClientWidth = -1;
int g_nLastClientHeight = -1;

void CBrowserDlg::OnSize(UINT, int, int) {}
void CBrowserDlg::OnShowWindow(BOOL, UINT) {}
LRESULT CBrowserDlg::OnExitSizeMove(WPARAM, LPARAM) {
  return 0;
}
void CBrowserDlg::OnBack() {}
void CBrowserDlg::OnForward() {}
void CBrowserDlg::OnHome() {}
BOOL CBrowserDlg::OnControlEvent(UINT, DISPID, const std::string*, int) {
  return FALSE;
}
void CBrowserDlg::OnDownloadBegin() {}
void CBrowserDlg::OnTitleChange(const char*) {}
void CBrowserDlg::OnDownloadComplete() {}
