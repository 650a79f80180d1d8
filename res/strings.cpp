// The string table.
#include "program_resources.h"
#include "resource_ids.h"

BOOL LoadProgramString(UINT nID, std::string& strOut) {
  if (nID == IDS_ABOUTBOX) {
    strOut = "&About Tarnview...";
    return TRUE;
  }
  // Any other id fails and leaves strOut as it was.
  return FALSE;
}
