// CWindowLayout: the viewer window's geometry and chrome from the size, position, toolbar and
// style values of the command line and the page.
//
// Placement values are read lower-cased, so their words match in any case:
//   [relative,][topright,]first[,second]
// where each part is a number or "center" followed by an optional signed offset. "relative" and
// "topright" take effect only when the value holds a comma; each removes the text up to and
// including the value's first comma. Toolbar words ("back", "forward", "home") and style words
// ("noresize", "minimize", "maximize") match only in lower case, anywhere in the value.
//
// Numbers and sums: a number beyond the 32-bit range reads as the nearest 32-bit limit
// (2147483647 or -2147483648); the sums and differences of the placement grammar and of
// centring wrap as two's complement 32-bit numbers; every halving truncates toward zero. The
// work-area fit limits the size to the screen's and computes without wrapping, its results held
// to the 32-bit range. Nothing here fails.
//
// Coordinates: the layout works in the program's screen coordinates, whose (0, 0) is the
// primary monitor's top-left corner wherever that monitor sits on the X screen (to the right of
// a laptop's panel, below another monitor). Centring, "topright", the work-area fit, its floor
// at (1, 0) and the largest size all measure from the primary monitor; the caller's rectangle
// and the work area are taken into these coordinates, and PlaceWindow gives X's back.
//
// The outside inputs come from the Desktop seam (the recall or foreground window's rectangle,
// the desktop's client rectangle, the work area, the screen width) and from LayoutWindow.
#pragma once

#include <string>

#include "config/window_state.h"
#include "platform/types.h"
#include "resource_ids.h"

// The viewer window as the layout sees it; the viewer dialog forwards these to its CWnd calls.
// The defaults are a window that is not there: nothing shown or moved, buttons 0 high.
class LayoutWindow {
 public:
  virtual ~LayoutWindow() = default;
  // Shows the button control nID (ShowWindow with SW_SHOW).
  virtual void ShowButton(UINT /*nID*/) {}
  // Height of the button control nID: bottom - top of its window rectangle.
  virtual int GetButtonHeight(UINT /*nID*/) { return 0; }
  // Changes the dialog's frame style (CWnd::ModifyStyle).
  virtual void ModifyStyle(DWORD /*dwRemove*/, DWORD /*dwAdd*/, UINT /*nFlags*/) {}
  // Moves, sizes and makes the dialog topmost in one call (SetWindowPos with wndTopMost).
  virtual void SetWindowPosTopMost(int /*x*/, int /*y*/, int /*cx*/, int /*cy*/, UINT /*nFlags*/) {}
  // Moves and sizes the dialog (CWnd::MoveWindow).
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*cx*/, int /*cy*/, BOOL /*bRepaint*/) {}
};

class CWindowLayout {
 public:
  // hRecallWnd is read when a "relative" value is applied: the caller's window as it is then.
  CWindowLayout(CWindowState& state, const HWND& hRecallWnd, LayoutWindow& wnd);

  // Width and height from a size value; an empty value gives 400 x 300.
  void ApplySize(const std::string& strValue);
  // Left and top from a position value, "center" centring the current size on the desktop; an
  // empty value gives (0, 0).
  void ApplyPos(const std::string& strValue);
  // Reads a placement value into nFirst and nSecond (both always written); may set
  // m_bTopRight; reads m_hRecallWnd for "relative". pCentre null means a centre of (0, 0).
  void ParsePlacement(const std::string& strValue, int& nFirst, int& nSecond,
                      const POINT* pCentre = nullptr);
  // One part of a placement value: a number, or nCentre plus the number behind "center".
  static int ParseCoord(const std::string& strPart, int nCentre);
  // The top-left corner that centres width x height in the area (each halving on its own).
  static POINT CenterIn(const RECT& rcArea, int nWidth, int nHeight);

  // Shows the buttons the value names; the row's height becomes the Back button's height.
  void ShowToolbar(const std::string& strValue);
  // "noresize" takes the sizing frame away, "minimize" and "maximize" add their boxes.
  void ApplyStyle(const std::string& strValue);
  // Limits the size to the screen's (SM_CXSCREEN, SM_CYSCREEN; a metric of 0 sets no limit),
  // keeps the window's far edges within the work area and its near edges at (1, 0) or beyond,
  // then turns a top-right distance into a left edge.
  void FitToWorkArea();
  // Moves and sizes the window (on the X screen: the primary monitor's corner added); topmost
  // when m_bOnTop.
  void PlaceWindow();

 private:
  CWindowState& m_state;
  const HWND& m_hRecallWnd;
  LayoutWindow& m_wnd;
};
