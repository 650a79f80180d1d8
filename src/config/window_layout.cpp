#include "config/window_layout.h"

#include <algorithm>
#include <cstdint>

#include "config/number.h"
#include "platform/text.h"
#include "platform/x11/desktop.h"

namespace {

// Half of a 32-bit number, truncated toward zero.
constexpr int32_t Half(int32_t n) {
  return n / 2;
}

// A 64-bit result held to the 32-bit range.
constexpr int32_t Clamp32(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// The primary monitor's top-left corner on the X screen. The layout's coordinates are the
// program's screen coordinates, whose (0, 0) is that corner wherever the monitor sits; they meet
// X's at the caller's rectangle, the work area and the final placement.
POINT PrimaryOrigin() {
  RECT rcDesktop;
  if (!CurrentDesktop().GetDesktopClientRect(&rcDesktop)) return POINT{};
  return POINT{rcDesktop.left, rcDesktop.top};
}

}  // namespace

CWindowLayout::CWindowLayout(CWindowState& state, const HWND& hRecallWnd, LayoutWindow& wnd)
    : m_state(state), m_hRecallWnd(hRecallWnd), m_wnd(wnd) {}

int CWindowLayout::ParseCoord(const std::string& strPart, int nCentre) {
  const std::string strLower = AnsiLower(strPart);
  const size_t nPos = strLower.find("center");
  if (nPos == std::string::npos) return ReadLeadingInt32(strLower);
  return WrapAdd(nCentre, ReadLeadingInt32(std::string_view(strLower).substr(nPos + 6)));
}

POINT CWindowLayout::CenterIn(const RECT& rcArea, int nWidth, int nHeight) {
  POINT pt;
  pt.x = WrapAdd(WrapSub(Half(WrapSub(rcArea.right, rcArea.left)), Half(nWidth)), rcArea.left);
  pt.y = WrapAdd(WrapSub(Half(WrapSub(rcArea.bottom, rcArea.top)), Half(nHeight)), rcArea.top);
  return pt;
}

void CWindowLayout::ParsePlacement(const std::string& strValue, int& nFirst, int& nSecond,
                                   const POINT* pCentre) {
  std::string v = AnsiLower(strValue);
  POINT ptOrigin;
  const POINT ptCentre = pCentre != nullptr ? *pCentre : POINT{};

  if (v.find("relative") != std::string::npos && v.find(',') != std::string::npos) {
    v.erase(0, v.find(',') + 1);
    RECT rc;
    bool bFound = false;
    if (m_hRecallWnd != 0) {
      bFound = GetWindowRect(m_hRecallWnd, &rc);
    } else {
      const HWND hForeground = GetForegroundWindow();
      bFound = hForeground != 0 && GetWindowRect(hForeground, &rc);
    }
    if (bFound) {
      const POINT ptPrimary = PrimaryOrigin();
      ptOrigin = {WrapSub(rc.left, ptPrimary.x), WrapSub(rc.top, ptPrimary.y)};
    }
  }
  if (v.find("topright") != std::string::npos && v.find(',') != std::string::npos) {
    v.erase(0, v.find(',') + 1);
    m_state.m_bTopRight = TRUE;
  }

  const size_t nComma = v.find(',');
  if (nComma == std::string::npos) {
    nFirst = ParseCoord(v, ptCentre.x);
    nSecond = 0;
  } else {
    // A further comma in the second part simply ends its number.
    nFirst = ParseCoord(v.substr(0, nComma), ptCentre.x);
    nSecond = ParseCoord(v.substr(nComma + 1), ptCentre.y);
  }
  nFirst = WrapAdd(nFirst, ptOrigin.x);
  nSecond = WrapAdd(nSecond, ptOrigin.y);
}

void CWindowLayout::ApplySize(const std::string& strValue) {
  if (strValue.empty()) {
    m_state.m_nWidth = 400;
    m_state.m_nHeight = 300;
    return;
  }
  ParsePlacement(strValue, m_state.m_nWidth, m_state.m_nHeight);
}

void CWindowLayout::ApplyPos(const std::string& strValue) {
  if (strValue.empty()) {
    m_state.m_nLeft = 0;
    m_state.m_nTop = 0;
    return;
  }
  RECT rcDesktop{};
  CurrentDesktop().GetDesktopClientRect(&rcDesktop);
  // The desktop's client rectangle starts at (0, 0), as a client rectangle does.
  const RECT rcClient{0, 0, WrapSub(rcDesktop.right, rcDesktop.left),
                      WrapSub(rcDesktop.bottom, rcDesktop.top)};
  const POINT ptCentre = CenterIn(rcClient, m_state.m_nWidth, m_state.m_nHeight);
  ParsePlacement(strValue, m_state.m_nLeft, m_state.m_nTop, &ptCentre);
}

void CWindowLayout::ShowToolbar(const std::string& strValue) {
  BOOL bShown = FALSE;
  if (strValue.find("back") != std::string::npos) {
    m_wnd.ShowButton(IDC_BACK);
    bShown = TRUE;
  }
  if (strValue.find("forward") != std::string::npos) {
    m_wnd.ShowButton(IDC_FORWARD);
    bShown = TRUE;
  }
  if (strValue.find("home") != std::string::npos) {
    m_wnd.ShowButton(IDC_HOME);
    bShown = TRUE;
  }
  // The three buttons share one height; Back is measured even when it stays hidden.
  if (bShown) m_state.m_nToolbarHeight = m_wnd.GetButtonHeight(IDC_BACK);
}

void CWindowLayout::ApplyStyle(const std::string& strValue) {
  DWORD dwRemove = 0;
  DWORD dwAdd = 0;
  if (strValue.find("noresize") != std::string::npos) dwRemove |= WS_THICKFRAME;
  if (strValue.find("minimize") != std::string::npos) dwAdd |= WS_SYSMENU | WS_MINIMIZEBOX;
  if (strValue.find("maximize") != std::string::npos) dwAdd |= WS_SYSMENU | WS_MAXIMIZEBOX;
  // "noresize" on its own still fixes the frame's size: that is what it asks for.
  if (dwRemove != 0 || dwAdd != 0) m_wnd.ModifyStyle(dwRemove, dwAdd, 0);
}

void CWindowLayout::FitToWorkArea() {
  RECT rcWorkOnScreen{};
  CurrentDesktop().GetWorkArea(&rcWorkOnScreen);
  const POINT ptPrimary = PrimaryOrigin();
  const int64_t nWorkLeft = int64_t{rcWorkOnScreen.left} - ptPrimary.x;
  const int64_t nWorkTop = int64_t{rcWorkOnScreen.top} - ptPrimary.y;
  const int64_t nWorkRight = int64_t{rcWorkOnScreen.right} - ptPrimary.x;
  const int64_t nWorkBottom = int64_t{rcWorkOnScreen.bottom} - ptPrimary.y;
  const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);

  // Nothing beyond the screen can be seen, while a window many times its size costs the X
  // server and the engine its whole area (16384 x 16384 is 1 GiB a copy) and the window manager
  // moves it off the screen: a window is at most as large as the screen.
  if (nScreenWidth > 0 && m_state.m_nWidth > nScreenWidth) m_state.m_nWidth = nScreenWidth;
  if (nScreenHeight > 0 && m_state.m_nHeight > nScreenHeight) m_state.m_nHeight = nScreenHeight;

  // Without wrap-around, so that a far-off left or top edge comes to the near limit. The far
  // limit is the work area's width and height counted from the screen's corner, not its far
  // edges: a panel on the left or at the top pulls the right or bottom limit in by its own
  // size, as it always has for the program's users.
  const int64_t nOverX = int64_t{m_state.m_nLeft} + m_state.m_nWidth + nWorkLeft - nWorkRight;
  if (nOverX > 0) m_state.m_nLeft = Clamp32(m_state.m_nLeft - nOverX);
  const int64_t nOverY = int64_t{m_state.m_nTop} + m_state.m_nHeight + nWorkTop - nWorkBottom;
  if (nOverY > 0) m_state.m_nTop = Clamp32(m_state.m_nTop - nOverY);
  if (m_state.m_nLeft < 1) m_state.m_nLeft = 1;
  if (m_state.m_nTop < 0) m_state.m_nTop = 0;
  if (m_state.m_bTopRight) {
    m_state.m_nLeft = Clamp32(int64_t{nScreenWidth} - m_state.m_nWidth - m_state.m_nLeft);
  }
}

void CWindowLayout::PlaceWindow() {
  const POINT ptPrimary = PrimaryOrigin();
  const int x = WrapAdd(m_state.m_nLeft, ptPrimary.x);
  const int y = WrapAdd(m_state.m_nTop, ptPrimary.y);
  if (m_state.m_bOnTop) {
    m_wnd.SetWindowPosTopMost(x, y, m_state.m_nWidth, m_state.m_nHeight, 0);
  } else {
    m_wnd.MoveWindow(x, y, m_state.m_nWidth, m_state.m_nHeight, FALSE);
  }
}
