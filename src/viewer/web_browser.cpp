#include "viewer/web_browser.h"

namespace {
// A string, then the four VARIANT pointers: flags, target frame, post data, headers.
constexpr BYTE kNavigateParams[] = {0x0E, 0x4C, 0x4C, 0x4C, 0x4C, 0};
}  // namespace

BOOL CWebBrowserBase::Create(const char* lpszWindowName, DWORD dwStyle, const RECT& rect,
                             CWnd* pParentWnd, UINT nID) {
  return CreateControl(m_pszClsid, lpszWindowName, dwStyle, rect, pParentWnd, nID, nullptr, FALSE,
                       nullptr);
}

void CWebBrowserBase::Navigate(const char* URL, VARIANT* Flags, VARIANT* TargetFrameName,
                               VARIANT* PostData, VARIANT* Headers) {
  InvokeHelper(DISPID_NAVIGATE, DISPATCH_METHOD, VT_EMPTY, nullptr, kNavigateParams, URL, Flags,
               TargetFrameName, PostData, Headers);
}
void CWebBrowserBase::GoBack() {
  InvokeHelper(DISPID_GOBACK, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}
void CWebBrowserBase::GoForward() {
  InvokeHelper(DISPID_GOFORWARD, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}
void CWebBrowserBase::GoHome() {
  InvokeHelper(DISPID_GOHOME, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}
void CWebBrowserBase::Refresh() {
  InvokeHelper(DISPID_REFRESH, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

BOOL CWebBrowser2::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The engine paints its own background and nothing here sends this message; the entry keeps
  // the version-2 control's map as its callers know it.
  if (message == WM_ERASEBKGND) {
    *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
