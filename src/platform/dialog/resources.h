// The program's resources as the dialog runtime finds them: dialog templates, icons and strings,
// looked up by their numeric ids in the table the program hands over with AfxSetResources (the
// viewer's come from res/, library tv_res). The runtime itself holds none.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// One control of a dialog template; the rectangle is in dialog units.
struct DialogItemTemplate {
  UINT nID = 0;
  std::string strClass;  // "BUTTON"
  std::string strText;
  DWORD dwStyle = 0;  // WS_VISIBLE absent: the control starts hidden
  DWORD dwExStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

// A dialog template: the window's style, position and client size in dialog units, caption,
// font and controls in their order.
struct DialogTemplate {
  UINT nID = 0;
  DWORD dwStyle = 0;
  DWORD dwExStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::string strCaption;
  int nPointSize = 8;
  std::string strFace;
  std::vector<DialogItemTemplate> items;
};

// An icon: straight (not premultiplied) RGBA bytes, row by row from the top.
struct IconResource {
  UINT nID = 0;
  int nWidth = 0;
  int nHeight = 0;
  const BYTE* pRGBA = nullptr;
};

// Where the program's resources are found; a member left null finds nothing.
struct ResourceTable {
  const DialogTemplate* (*pfnFindDialogTemplate)(UINT nID) = nullptr;
  const IconResource* (*pfnFindIconResource)(UINT nID) = nullptr;
  BOOL (*pfnLoadString)(UINT nID, std::string& strOut) = nullptr;
};

// Makes the table the one the lookups below read; the table must outlive every lookup.
void AfxSetResources(const ResourceTable& table);

// The template, icon or string with that id; nullptr or FALSE when the program has none (also
// before any table was handed over).
const DialogTemplate* FindDialogTemplate(UINT nID);
const IconResource* FindIconResource(UINT nID);
BOOL LoadStringResource(UINT nID, std::string& strOut);

// A dialog template's units in pixels. The template's font is 8 points, whose average character
// cell is fixed here at 6 x 13 pixels; a horizontal unit is a quarter of the width and a
// vertical unit an eighth of the height: x px = du * 6 / 4, y px = du * 13 / 8, each rounded
// to the nearest pixel, halves away from zero.
int MulDiv(int nNumber, int nNumerator, int nDenominator);
inline int DialogUnitsToPixelsX(int du) {
  return MulDiv(du, 6, 4);
}
inline int DialogUnitsToPixelsY(int du) {
  return MulDiv(du, 13, 8);
}
