// CWnd's control hosting: CreateControl and InvokeHelper.
#include <cstdarg>

#include "platform/control/control.h"
#include "platform/dialog/handler_guard.h"

BOOL CWnd::CreateControl(const char* pszClsid, const char* lpszWindowName, DWORD dwStyle,
                         const RECT& rect, CWnd* pParentWnd, UINT nID, void*, BOOL, void*) {
  if (m_pPeer || !pszClsid || !pParentWnd) return FALSE;
  ControlRequest request{
      pszClsid, pParentWnd->GetPeer(), dwStyle, rect,
      // The engine's callbacks enter the program here: an error in a handler ends with its event.
      [pParentWnd, nID](DISPID dispid, const std::vector<std::string>& args) {
        CallHandler("the handler of a control event", [&] {
          pParentWnd->OnControlEvent(nID, dispid, args.data(), static_cast<int>(args.size()));
        });
      },
      [pParentWnd] {
        CallHandler("the page's context menu", [pParentWnd] { pParentWnd->OpenSystemMenu(); });
      }};
  std::unique_ptr<Control> control = GetControlFactory().Create(request);
  if (!control) return FALSE;
  if (control->Handle() == 0) return FALSE;
  control->SetText(lpszWindowName ? lpszWindowName : "");
  AttachPeer(std::move(control));  // takes the control's handle
  m_dwStyle = dwStyle;
  return TRUE;
}

void CWnd::InvokeHelper(DISPID dwDispID, WORD, VARTYPE, void*, const BYTE* pbParamInfo, ...) {
  auto* control = dynamic_cast<Control*>(m_pPeer.get());
  if (!control) return;

  std::vector<std::string> args;
  bool bUnsupported = false;
  va_list ap;
  va_start(ap, pbParamInfo);
  for (const BYTE* p = pbParamInfo; p && *p && !bUnsupported; ++p) {
    switch (*p) {
      case 0x08:    // a string
      case 0x0E: {  // a string in the program's 8-bit code page
        const char* psz = va_arg(ap, const char*);
        args.emplace_back(psz ? psz : "");
        break;
      }
      case 0x4C:  // a VARIANT*: the program passes none that carry a value
        (void)va_arg(ap, VARIANT*);
        break;
      default:
        bUnsupported = true;
    }
  }
  va_end(ap);
  if (bUnsupported) throw CException("The control cannot take this kind of argument.");
  control->Invoke(dwDispID, args);
}
