/*
 * Runs a modal dialog from its template to its result, with the message box and a scaling helper
 * beside it. DoModal gets a window peer from the current toolkit, hands it to CWnd and keeps a
 * bare pointer to it for the run; OnInitDialog binds the controls while that pointer is set.
 * Enter, Escape and the close box reach OnOK or OnCancel as WM_COMMAND, and both finish in
 * EndDialog, which stores the result DoModal returns.
 */
#include "platform/dialog/dialog.h"

#include "platform/dialog/end_signals.h"
#include "platform/dialog/handler_guard.h"
#include "platform/dialog/resources.h"
#include "platform/dialog/toolkit.h"
#include "platform/dialog/win_app.h"

namespace {
DialogToolkit* g_pInstalledToolkit = nullptr;
}  // namespace

DialogToolkit& CurrentDialogToolkit() {
  return g_pInstalledToolkit != nullptr ? *g_pInstalledToolkit : GtkDialogToolkit();
}

// The toolkit is not owned: it must outlive its use here, and nullptr brings the GTK one back.
void SetDialogToolkit(DialogToolkit* pToolkit) {
  g_pInstalledToolkit = pToolkit;
}

CDialog::CDialog(UINT nIDTemplate, CWnd*) : m_nIDTemplate(nIDTemplate) {}

CDialog::~CDialog() = default;

intptr_t CDialog::DoModal() {
  const DialogTemplate* pTemplate = FindDialogTemplate(m_nIDTemplate);
  if (pTemplate == nullptr) return -1;
  std::unique_ptr<DialogWindowPeer> pPeer =
      CurrentDialogToolkit().CreateDialogWindow(*pTemplate, *this);
  if (!pPeer) return -1;

  // Reset for each run, so one object can be run again; -1 stays the result if the loop stops
  // without EndDialog.
  m_bEnded = FALSE;
  m_nModalResult = -1;
  m_dwStyle = pTemplate->dwStyle & ~WS_VISIBLE;
  // Taken before the move below empties pPeer; EndDialog and DDX_Control need it from OnInitDialog
  // on.
  m_pDlgPeer = pPeer.get();
  AttachPeer(std::move(pPeer));

  CallHandler("the dialog's start-up", [this] { OnInitDialog(); });
  // An end asked for from outside while the window was being made: closed before it is shown.
  if (!m_bEnded && EndRequested()) SendToHandlers(WM_CLOSE, 0, 0);
  if (!m_bEnded) {
    m_pDlgPeer->RunModalLoop();
  } else {
    // Ended before it was shown (handed over): no map completes the launcher's start.
    CurrentDialogToolkit().CompleteStartup();
  }

  // The window goes; the object and its members live on for the caller.
  m_pDlgPeer = nullptr;
  AttachPeer(nullptr);
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  // Stored even when the run has already ended, so the last call before DoModal returns decides:
  // IDOK followed by IDCANCEL returns IDCANCEL.
  m_nModalResult = nResult;
  if (m_bEnded) return;
  m_bEnded = TRUE;
  if (m_pDlgPeer != nullptr) m_pDlgPeer->EndModalLoop();
}

BOOL CDialog::OnInitDialog() {
  CDataExchange dx(this);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::OnOK() {
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND && lParam == 0) {
    switch (LOWORD(wParam)) {
      case IDOK:
        OnOK();
        *pResult = 0;
        return TRUE;
      case IDCANCEL:
        OnCancel();
        *pResult = 0;
        return TRUE;
      default:
        break;
    }
  }
  return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A dialog's close box cancels it, as Escape does.
  if (message == WM_CLOSE) return SendToHandlers(WM_COMMAND, IDCANCEL, 0);
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// Ownership of the child peer moves to rControl; a member that is already bound keeps its peer in
// a second exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  CDialog* pDlg = pDX->m_pDlgWnd;
  if (pDlg == nullptr || pDlg->m_pDlgPeer == nullptr || rControl.GetPeer() != nullptr) return;
  std::unique_ptr<WindowPeer> pChild = pDlg->m_pDlgPeer->ChildPeer(static_cast<UINT>(nIDC));
  if (!pChild) return;
  rControl.AttachPeer(std::move(pChild));
}

int AfxMessageBox(const char* lpszText, UINT nType, UINT) {
  std::string strText = lpszText != nullptr ? lpszText : "";
  // "\r\n" and a lone "\r" are both one line break.
  std::string strShown;
  for (size_t i = 0; i < strText.size(); ++i) {
    if (strText[i] == '\r') {
      strShown += '\n';
      if (i + 1 < strText.size() && strText[i + 1] == '\n') ++i;
    } else {
      strShown += strText[i];
    }
  }
  const CWinApp* pApp = AfxGetApp();
  return CurrentDialogToolkit().MessageBox(
      strShown, pApp != nullptr ? pApp->m_pszAppName : kDefaultAppName, nType);
}

// Rounds halves away from zero by working on magnitudes: 7 * 3 / 2 gives (21 + 1) / 2 = 11, and -7
// * 3 / 2 gives -11. The product is taken in 64 bits, where two ints cannot overflow it.
int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long product = static_cast<long long>(nNumber) * nNumerator;
  long long half = (nDenominator < 0 ? -nDenominator : nDenominator) / 2;
  bool negative = (product < 0) != (nDenominator < 0);
  long long magnitude = product < 0 ? -product : product;
  long long divisor = nDenominator < 0 ? -static_cast<long long>(nDenominator) : nDenominator;
  long long quotient = (magnitude + half) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}
