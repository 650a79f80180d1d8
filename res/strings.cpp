// The string table.
#include "platform/dialog/resources.h"
#include "resource_ids.h"

BOOL LoadStringResource(UINT nID, std::string& strOut) {
  if (nID == IDS_ABOUTBOX) {
    strOut = "&About Tarnview...";
    return TRUE;
  }
  return FALSE;
}
