// CBrowserDlg: the viewer window, a modal dialog from its template (IDD) that shows one page.
//
// browser_dlg.cpp holds its construction, start-up sequence, system menu and closing;
// browser_pane.cpp holds the browser pane: the control's creation and layout, the first
// navigation, the Back, Forward and Home buttons and the control's events.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"
#include "resource_ids.h"
#include "viewer/viewer_state.h"
#include "viewer/web_browser.h"

class CBrowserDlg : public CDialog, public CViewerState {
 public:
  explicit CBrowserDlg(CWnd* pParent = nullptr);
  ~CBrowserDlg() override;

  enum { IDD = IDD_TARNVIEW_DIALOG };

  CButton m_btnHome;
  CButton m_btnForward;
  CButton m_btnBack;
  CWebBrowser m_browser;
  CWebBrowser2 m_browser2;
  void* m_hIcon = nullptr;  // the program icon (IDR_MAINFRAME)

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  // Dialog (browser_dlg.cpp).
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  void* OnQueryDragIcon();
  void OnClose();
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  LRESULT OnRecallManagement(WPARAM wParam, LPARAM lParam);

  // Browser pane (browser_pane.cpp).
  // The control the pane made: version 2 when m_nBrowserVersion is 2, else version 1 (a window
  // without a control while none was made, on which every call does nothing).
  CWebBrowserBase& Browser();
  // The first navigation: the page, or the home page when there is none.
  void NavigateFirst();
  void OnSize(UINT nType, int cx, int cy);
  void OnShowWindow(BOOL bShow, UINT nStatus);
  LRESULT OnExitSizeMove(WPARAM wParam, LPARAM lParam);
  void OnBack();
  void OnForward();
  void OnHome();
  BOOL OnControlEvent(UINT nCtlID, DISPID dispid, const std::string* args, int nArgs) override;
  void OnDownloadBegin();
  void OnTitleChange(const char* lpszText);
  void OnDownloadComplete();

  // The browser pane's own state: the version-1 control is placed by the first resize only, the
  // first show navigates, and a move or resize that ends at the client size last seen leaves the
  // control where it is.
  BOOL m_bFirstResize = TRUE;
  BOOL m_bFirstShow = TRUE;
  int m_nLastClientWidth = -1;
  int m_nLastClientHeight = -1;
};
