// The viewer window's dialog template (IDD_TARNVIEW_DIALOG): no menu, caption "<No document>",
// 318 x 217 dialog units, and the button row (Back, Forward, Home), hidden until the toolbar
// option shows it.
#include "program_resources.h"
#include "resource_ids.h"

namespace {
// WS_CHILD | WS_TABSTOP, without WS_VISIBLE.
constexpr DWORD kButtonStyle = 0x40010000;

const DialogTemplate& ViewerTemplate() {
  static const DialogTemplate tmpl = [] {
    DialogTemplate t;
    t.nID = IDD_TARNVIEW_DIALOG;
    // WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION, WS_SYSMENU,
    // WS_THICKFRAME, DS_SETFONT.
    t.dwStyle = 0x96CC0040;
    t.dwExStyle = WS_EX_APPWINDOW;
    t.x = 0;
    t.y = 0;
    t.cx = 318;
    t.cy = 217;
    t.strCaption = "<No document>";
    t.nPointSize = 8;
    t.strFace = "MS Sans Serif";
    t.items = {
        {IDC_BACK, "BUTTON", "<< Back", kButtonStyle, 0, 0, 0, 50, 14},
        {IDC_FORWARD, "BUTTON", "Forward >>", kButtonStyle, 0, 50, 0, 50, 14},
        {IDC_HOME, "BUTTON", "Home", kButtonStyle, 0, 100, 0, 50, 14},
    };
    return t;
  }();
  return tmpl;
}
}  // namespace

const DialogTemplate* FindProgramDialogTemplate(UINT nID) {
  return nID == IDD_TARNVIEW_DIALOG ? &ViewerTemplate() : nullptr;
}
