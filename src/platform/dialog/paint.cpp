/*
 * Ties painting to the window's peer: the constructor fetches the surface from BeginPaint, and
 * DrawIcon hands it back to the same peer with the icon.
 */
#include "platform/dialog/paint.h"

#include "platform/dialog/resources.h"
#include "platform/dialog/toolkit.h"

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
  auto* pPeer = dynamic_cast<DialogWindowPeer*>(pWnd != nullptr ? pWnd->GetPeer() : nullptr);
  if (pPeer != nullptr) m_hDC = pPeer->BeginPaint();
}

BOOL CPaintDC::DrawIcon(int x, int y, void* hIcon) {
  // A child window's plain WindowPeer fails this cast, so nothing is drawn.
  auto* pPeer = dynamic_cast<DialogWindowPeer*>(m_pWnd != nullptr ? m_pWnd->GetPeer() : nullptr);
  if (pPeer == nullptr || hIcon == nullptr) return FALSE;
  pPeer->DrawIcon(m_hDC, x, y, static_cast<const IconResource*>(hIcon));
  return TRUE;
}

void* AfxLoadIcon(UINT nID) {
  return const_cast<IconResource*>(FindIconResource(nID));
}
