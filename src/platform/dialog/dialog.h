// CDialog: a modal dialog built from a dialog template of the program's resources, on GTK 3.
//
// DoModal creates the window hidden, binds the template's controls (DoDataExchange), runs
// OnInitDialog, and, unless the dialog was ended there, delivers the first WM_SIZE at the final
// placement, maps the window (WM_SHOWWINDOW) and runs the modal loop until EndDialog. A dialog
// ended during OnInitDialog is destroyed without ever being shown. Returns the EndDialog result,
// or -1 when the window cannot be created.
#pragma once

#include <string>

#include "platform/dialog/wnd.h"

class DialogWindowPeer;
class CDialog;

// What DoDataExchange binds controls against: the dialog whose template holds them.
class CDataExchange {
 public:
  explicit CDataExchange(CDialog* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}
  CDialog* m_pDlgWnd;
};

class CDialog : public CWnd {
 public:
  // pParentWnd is the owner the class library would give the window; the viewer passes none,
  // and a modal window here has no owner, so it is not kept.
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  virtual intptr_t DoModal();
  // Ends the modal run with nResult; during OnInitDialog the window is then never shown.
  void EndDialog(int nResult);
  virtual BOOL OnInitDialog();
  virtual void OnOK();      // ends the dialog with IDOK (Enter)
  virtual void OnCancel();  // ends the dialog with IDCANCEL (Escape)

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  // WM_COMMAND with IDOK or IDCANCEL (Enter, Escape) goes to OnOK and OnCancel; WM_CLOSE by
  // default cancels.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // EndDialog has been called: the run is over, or will not start.
  BOOL HasEnded() const { return m_bEnded; }

  UINT m_nIDTemplate;

 private:
  friend void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
  DialogWindowPeer* m_pDlgPeer = nullptr;  // the window's peer while it exists (owned by CWnd)
  BOOL m_bEnded = FALSE;
  int m_nModalResult = -1;
};

// Attaches a member to the control nIDC of the dialog's template.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// A modal message box over the active window, captioned with the application's name
// (CWinApp::m_pszAppName); a "\r" or
// "\n" in the text breaks the line. Returns IDOK when the user has closed it.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
