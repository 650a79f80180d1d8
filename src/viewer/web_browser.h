// CWebBrowser and CWebBrowser2: the two versions of the browser control, each a window whose
// control is created by class id and driven through five methods by dispatch id.
#pragma once

#include "platform/control/control.h"
#include "platform/dialog/wnd.h"
#include "platform/registry/class_ids.h"

class CWebBrowser : public CWnd {
 public:
  static constexpr const char* kClsid = kWebBrowserClsid;

  virtual BOOL Create(const char* lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                      UINT nID);

  void Navigate(const char* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                VARIANT* Headers);
  void GoBack();
  void GoForward();
  void GoHome();
  void Refresh();
};

class CWebBrowser2 : public CWnd {
 public:
  static constexpr const char* kClsid = kWebBrowser2Clsid;

  virtual BOOL Create(const char* lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                      UINT nID);

  void Navigate(const char* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                VARIANT* Headers);
  void GoBack();
  void GoForward();
  void GoHome();
  void Refresh();

 protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  // The control draws its own background: erasing it first would only flicker.
  BOOL OnEraseBkgnd(void* pDC);
};
