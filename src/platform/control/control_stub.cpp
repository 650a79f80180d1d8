// Placeholder until the control layer is built: no control can be created.
#include <cstdarg>

#include "platform/dialog/wnd.h"

BOOL CWnd::CreateControl(const char*, const char*, DWORD, const RECT&, CWnd*, UINT, void*, BOOL,
                         void*) {
  return FALSE;
}

void CWnd::InvokeHelper(DISPID, WORD, VARTYPE, void*, const BYTE*, ...) {}
