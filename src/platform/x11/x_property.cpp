/*
 * Fetches up to 4096 items in one request and copies them out of Xlib's buffer.
 */
#include "platform/x11/x_property.h"

#include <X11/Xutil.h>

std::vector<long> ReadProperty32(Display* pDisplay, Window window, Atom property, Atom type) {
  std::vector<long> out;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* pData = nullptr;
  if (XGetWindowProperty(pDisplay, window, property, 0, 4096, False, type, &actualType,
                         &actualFormat, &count, &after, &pData) == Success &&
      pData != nullptr) {
    if (actualType == type && actualFormat == 32) {
      // Xlib stores format 32 items as C longs, 8 bytes each on 64-bit Linux, not as packed 32-bit
      // values.
      const long* pItems = reinterpret_cast<const long*>(pData);
      out.assign(pItems, pItems + count);
    }
    XFree(pData);
  }
  return out;
}
