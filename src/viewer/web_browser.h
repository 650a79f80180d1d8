// CWebBrowser and CWebBrowser2: the two versions of the browser control, each a window whose
// control is created by its version's class id and driven through five methods by dispatch id.
// The pane makes the version-2 control when it can and the version-1 control otherwise; both
// share one body (CWebBrowserBase), and only the version-2 window leaves its background to the
// control.
#pragma once

#include "platform/control/control.h"
#include "platform/dialog/wnd.h"
#include "platform/registry/class_ids.h"

class CWebBrowserBase : public CWnd {
 public:
  virtual BOOL Create(const char* lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                      UINT nID);

  void Navigate(const char* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                VARIANT* Headers);
  void GoBack();
  void GoForward();
  void GoHome();
  void Refresh();

 protected:
  explicit CWebBrowserBase(const char* pszClsid) : m_pszClsid(pszClsid) {}

 private:
  const char* m_pszClsid;
};

class CWebBrowser : public CWebBrowserBase {
 public:
  static constexpr const char* kClsid = kWebBrowserClsid;
  CWebBrowser() : CWebBrowserBase(kClsid) {}
};

class CWebBrowser2 : public CWebBrowserBase {
 public:
  static constexpr const char* kClsid = kWebBrowser2Clsid;
  CWebBrowser2() : CWebBrowserBase(kClsid) {}

 protected:
  // One entry: WM_ERASEBKGND is answered TRUE, as erased, so that nothing is drawn under the
  // control's own background.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
