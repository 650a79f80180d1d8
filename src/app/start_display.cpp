/*
 * Treats an empty DISPLAY as unset; the returned pointer belongs to the environment, not to the
 * caller.
 */
#include "app/start_display.h"

#include <cstdio>
#include <cstdlib>

const char* StartDisplay() {
  const char* pszDisplay = std::getenv("DISPLAY");
  if (pszDisplay == nullptr || *pszDisplay == '\0') {
    std::fprintf(stderr, "tarnview: no X display to show the window on (DISPLAY is not set)\n");
    return nullptr;
  }
  return pszDisplay;
}
