// CWebBrowser and CWebBrowser2: the two versions of the browser control, each a window whose
// control is created by class id and driven through five methods by dispatch id.
#pragma once

#include "platform/dialog/wnd.h"

class CWebBrowser : public CWnd {
 public:
  static constexpr const char* kClsid = "{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}";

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
  static constexpr const char* kClsid = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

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

// Dispatch ids of the control's methods and events.
inline constexpr DISPID DISPID_GOBACK = 100;
inline constexpr DISPID DISPID_GOFORWARD = 101;
inline constexpr DISPID DISPID_GOHOME = 102;
inline constexpr DISPID DISPID_NAVIGATE = 104;
inline constexpr DISPID DISPID_REFRESH = -550;
inline constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
inline constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
inline constexpr DISPID DISPID_TITLECHANGE = 113;
