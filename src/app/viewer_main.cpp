// The viewer program's entry (tarnview-viewer, which the starter tarnview becomes when no spare
// serves the start, and every spare viewer): the application object, then one run of
// InitInstance.
//
// Exit status: 1 with one line on stderr when there is no X display to show the window on, or
// when the display went away under the viewer; 0 whenever the run took place, whatever its end
// (closed, cancelled, ended by SIGTERM, SIGHUP or SIGINT, handed over to a running viewer or to
// an online-service client).
#include "app/browser_app.h"
#include "app/end_signal_hold.h"
#include "app/engine_preload.h"
#include "app/resident_spare.h"
#include "app/start_display.h"
#include "app/usage.h"
#include "config/raw_text.h"
#include "platform/control/engine_deep_bind.h"
#include "platform/control/engine_library.h"
#include "platform/debug_log.h"
#include "platform/dialog/end_signals.h"
#include "platform/dialog/gtk_display_watch.h"
#include "platform/process/process.h"
#include "platform/x11/fatal_error.h"
#include "platform/x11/startup_id.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

CBrowserApp theApp;

int main(int argc, char* argv[]) {
  SendDebugMessagesToStderr();
  EndCleanlyOnFatalErrors(&CBrowserApp::OnFatalError);
  LogStartStep("main");
  // --help and --version alone are answered before anything else, without a display.
  if (std::optional<int> exitCode = AnswerInfoOption(argc, argv)) return *exitCode;
  // The spare socket names the environment as the viewer found it, as a start looking for a
  // spare finds it.
  OwnSpareSocketPath();
  // The viewer's and its engine's variables are set here, before GTK starts its threads (a
  // spare's too): setenv beside a thread that reads the environment is unsafe. Programs the
  // viewer starts do not inherit them; the engine's own processes do.
  // GDK probes the display's OpenGL visuals as it starts, loading the software rasteriser
  // under Xvfb and on machines without a GPU: 30 ms here and about 100 ms in the engine's web
  // process, which starts GDK too. Nothing of the viewer or its engine draws with OpenGL.
  SetOwnEnvironmentVariable("GDK_GL", "disable");
  SetEngineEnvironment();
  // This program holds no copy relocations (src/app/CMakeLists.txt), so its engine may bind
  // to its own libraries first.
  AllowDeepBoundEngine();
  // A spare viewer waits, ready, for a start; taken, it goes on as that start's viewer with the
  // start's command line.
  const bool bSpare = IsSpareCommandLine(argc, argv);
  std::vector<std::string> takenArgs;
  std::vector<char*> takenArgv;
  if (bSpare) {
    std::optional<std::vector<std::string>> taken = WaitAsSpare(argv);
    if (!taken) return 0;
    takenArgs = std::move(*taken);
    for (std::string& arg : takenArgs) takenArgv.push_back(arg.data());
    takenArgv.push_back(nullptr);
    argc = static_cast<int>(takenArgs.size());
    argv = takenArgv.data();
  }
  // The command text comes first: toolkit start-up must not take arguments away from it.
  theApp.SetCommandLine(BuildRawText(argc, argv));
  InstallEndSignals();
  // The starter held them until now (end_signal_hold.h).
  ReleaseEndSignals();
  // The launcher's id, read before the toolkit takes it out of the environment.
  LauncherStartupId();

  gdk_set_allowed_backends("x11");
  const char* pszDisplay = StartDisplay();
  if (pszDisplay == nullptr) return 1;
  WatchDisplayFromToolkitStart(&CBrowserApp::OnDisplayLost);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tarnview: cannot open the X display \"%s\"\n", pszDisplay);
    return 1;
  }
  LogStartStep("toolkit started");
  if (!CheckRoomOnToolkitDisplay()) return 1;

  // The engine's library loads on a second thread while the window is built; GTK has opened
  // its own modules by now, so the two loads hardly wait for each other.
  StartEngineLoadForFirstViewer(theApp.m_lpCmdLine != nullptr ? theApp.m_lpCmdLine : "");
  StartSpareAfterFirstPage();
  theApp.InitInstance();
  return 0;
}
