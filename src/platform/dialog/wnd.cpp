/*
 * Forwards window calls to the attached peer and answers with a neutral value when there is none.
 * Messages take one path: SendToHandlers records the message, offers it to OnWndMsg, and falls
 * back to DefWindowProc, which may send a further message or call back into the peer. The system
 * menu is built on first request and kept, so items the program appends are still there when
 * OpenSystemMenu shows it.
 */
#include "platform/dialog/wnd.h"

#include <cstdio>
#include <utility>

#include "platform/dialog/handler_guard.h"
#include "platform/dialog/resources.h"

const CWnd CWnd::wndTopMost;

CWnd::CWnd() = default;
CWnd::~CWnd() = default;

void CWnd::AttachPeer(std::unique_ptr<WindowPeer> pPeer) {
  m_pPeer = std::move(pPeer);
  // The handle is a copy taken once, so it has to be refreshed with each change of peer; a null
  // peer resets it to 0.
  m_hWnd = m_pPeer ? m_pPeer->Handle() : 0;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  return m_pPeer ? m_pPeer->Show(nCmdShow) : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  return m_pPeer ? m_pPeer->IsVisible() : FALSE;
}

BOOL CWnd::IsIconic() const {
  return m_pPeer ? m_pPeer->IsIconic() : FALSE;
}

BOOL CWnd::IsZoomed() const {
  return m_pPeer ? m_pPeer->IsZoomed() : FALSE;
}

void CWnd::GetWindowRect(RECT* lpRect) const {
  *lpRect = m_pPeer ? m_pPeer->GetWindowRect() : RECT{};
}

void CWnd::GetClientRect(RECT* lpRect) const {
  *lpRect = m_pPeer ? m_pPeer->GetClientRect() : RECT{};
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  // Removal comes first, so a bit named in both masks ends up set: style 0x6 with remove 0x2 and
  // add 0x1 gives 0x4, then 0x5.
  DWORD dwNew = (m_dwStyle & ~dwRemove) | dwAdd;
  // FALSE means nothing changed, and the peer is spared a needless frame update.
  if (dwNew == m_dwStyle) return FALSE;
  m_dwStyle = dwNew;
  if (m_pPeer) m_pPeer->SetStyle(m_dwStyle);
  return TRUE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
  if (m_pPeer) m_pPeer->SetBounds(x, y, nWidth, nHeight);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  if (!m_pPeer) return FALSE;
  if ((nFlags & SWP_NOZORDER) == 0 && pWndInsertAfter == &wndTopMost) m_pPeer->SetTopMost(TRUE);
  m_pPeer->SetBounds(x, y, cx, cy);
  return TRUE;
}

void CWnd::SetWindowText(const std::string& text) {
  if (m_pPeer) m_pPeer->SetText(text);
}

std::string CWnd::GetWindowText() const {
  return m_pPeer ? m_pPeer->GetText() : std::string();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendToHandlers(message, wParam, lParam);
}

namespace {
// The window commands every system menu starts with.
void AddWindowCommands(CMenu& menu) {
  menu.AppendMenu(MF_STRING, SC_RESTORE, "&Restore");
  menu.AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
  menu.AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
  menu.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}
}  // namespace

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  if ((m_dwStyle & WS_SYSMENU) == 0) return nullptr;
  if (bRevert) {
    // Destroys the menu, so pointers returned earlier become invalid; the next call with FALSE
    // builds a fresh one with the window commands alone.
    m_pSystemMenu.reset();
    return nullptr;
  }
  if (!m_pSystemMenu) {
    m_pSystemMenu = std::make_unique<CMenu>();
    AddWindowCommands(*m_pSystemMenu);
  }
  return m_pSystemMenu.get();
}

void CWnd::OpenSystemMenu() {
  CMenu* pMenu = GetSystemMenu(FALSE);
  if (pMenu != nullptr && m_pPeer) m_pPeer->PopupSystemMenu(*pMenu);
}

void CWnd::SetActiveWindow() {
  if (m_pPeer) m_pPeer->Activate();
}

BOOL CWnd::OnControlEvent(UINT, DISPID, const std::string*, int) {
  return FALSE;
}

LRESULT CWnd::SendToHandlers(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers can send messages themselves, so the outer message is saved here and put back below.
  // Without that, Default() called after a nested send would process the inner message.
  CurrentMessage saved = m_current;
  m_current = {message, wParam, lParam};
  LRESULT lResult = 0;
  // Every message reaches its handler here, from the toolkit's callbacks as from the program:
  // an error that leaves a handler ends with this message, not with the process.
  try {
    if (!OnWndMsg(message, wParam, lParam, &lResult))
      lResult = DefWindowProc(message, wParam, lParam);
  } catch (...) {
    // The longest text is 33 characters (23 of words, "0x" and eight hex digits), so it fits with
    // its terminator.
    char szWhere[48];
    std::snprintf(szWhere, sizeof(szWhere), "the handler of message 0x%04X", message);
    ReportHandlerError(szWhere);
    // The handler may have stored a result before it threw; the sender gets 0 instead.
    lResult = 0;
  }
  m_current = saved;
  return lResult;
}

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) {
  return FALSE;
}

LRESULT CWnd::Default() {
  // Reads the recorded message, so it is meaningful only while SendToHandlers is running a
  // handler.
  return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETICON:
      if (m_pPeer)
        m_pPeer->SetIcon(reinterpret_cast<const IconResource*>(lParam),
                         wParam == ICON_BIG ? TRUE : FALSE);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the command is compared: 0xF032 is treated as
      // 0xF030, SC_MAXIMIZE.
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
          // Closing goes back through the message map, so a derived window's own WM_CLOSE handler
          // decides what happens; with no handler the message ends here with 0.
          return SendToHandlers(WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
          ShowWindow(SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(SW_RESTORE);
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const char* lpszNewItem) {
  Item item;
  item.nFlags = nFlags;
  // A separator carries neither id nor text, whatever the caller passed.
  item.nID = (nFlags & MF_SEPARATOR) ? 0 : nIDNewItem;
  if ((nFlags & MF_SEPARATOR) == 0 && lpszNewItem != nullptr) item.text = lpszNewItem;
  m_items.push_back(std::move(item));
  return TRUE;
}
