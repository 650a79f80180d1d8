// CBrowserApp: the application object. Its whole life is one modal run of the viewer window,
// after which it gives the recall window back (cancelled) or closes it (any other end).
#pragma once

#include "platform/dialog/win_app.h"

class CBrowserApp : public CWinApp {
 public:
  CBrowserApp();
  ~CBrowserApp() override;

  // Runs the viewer and deals with the recall window; FALSE: no message loop follows.
  BOOL InitInstance() override;
  // The message map: ID_HELP goes to CWinApp::OnHelp.
  BOOL OnCmdMsg(UINT nID) override;
  // The display has gone with the viewer's window and the caller's: no close can be sent to
  // anything. Releases the viewer's instance; the exit handlers give the script setting back as
  // the process ends.
  static void OnDisplayLost();
  // A library failed and the process must end now (platform/x11/fatal_error.h): unless the
  // display has gone (then it ends as OnDisplayLost says), releases the viewer's instance and
  // gives a caller's window back as a cancel does; the exit handlers give the script setting
  // back as the process ends.
  static void OnFatalError();
};
