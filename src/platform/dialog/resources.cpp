// The lookups through the table the program handed over.
#include "platform/dialog/resources.h"

namespace {
// Only the address is kept, so replacing the table redirects the next lookup at once.
const ResourceTable* g_pResources = nullptr;
}  // namespace

void AfxSetResources(const ResourceTable& table) {
  g_pResources = &table;
}

const DialogTemplate* FindDialogTemplate(UINT nID) {
  // Both the table and its member are tested, so a lookup before AfxSetResources, or in a partly
  // filled table, finds nothing.
  if (g_pResources == nullptr || g_pResources->pfnFindDialogTemplate == nullptr) return nullptr;
  return g_pResources->pfnFindDialogTemplate(nID);
}

const IconResource* FindIconResource(UINT nID) {
  if (g_pResources == nullptr || g_pResources->pfnFindIconResource == nullptr) return nullptr;
  return g_pResources->pfnFindIconResource(nID);
}

BOOL LoadStringResource(UINT nID, std::string& strOut) {
  // This early FALSE leaves strOut as the caller had it.
  if (g_pResources == nullptr || g_pResources->pfnLoadString == nullptr) return FALSE;
  return g_pResources->pfnLoadString(nID, strOut);
}
