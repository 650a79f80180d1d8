// The program's entry: the application object, then one run of InitInstance.
//
// Exit status: 1 with one line on stderr when there is no X display to show the window on;
// 0 whenever the run took place, whatever its end (closed, cancelled, handed over to a running
// viewer or to an online-service client).
#include "app/browser_app.h"
#include "config/raw_text.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

CBrowserApp theApp;

int main(int argc, char* argv[]) {
  // The command text comes first: toolkit start-up must not take arguments away from it.
  theApp.SetCommandLine(BuildRawText(argc, argv));

  gdk_set_allowed_backends("x11");
  const char* pszDisplay = std::getenv("DISPLAY");
  if (pszDisplay == nullptr || *pszDisplay == '\0') {
    std::fprintf(stderr, "tarnview: no X display to show the window on (DISPLAY is not set)\n");
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tarnview: cannot open the X display \"%s\"\n", pszDisplay);
    return 1;
  }

  theApp.InitInstance();
  return 0;
}
