// CWinApp: the application object. The program defines one global object of a class derived from
// it; main() hands it the command text and runs InitInstance once.
#pragma once

#include <string>

#include "platform/types.h"

class CWnd;

inline constexpr UINT ID_HELP = 0xE146;
// The application's name when the program gives none: the name the desktop shows for it.
inline constexpr const char* kDefaultAppName = "Tarnview";

class CWinApp {
 public:
  // lpszAppName null: kDefaultAppName. The name captions the program's message boxes.
  explicit CWinApp(const char* lpszAppName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Runs the application; FALSE ends it without a message loop of its own.
  virtual BOOL InitInstance();
  // Three-dimensional control drawing is the toolkit's own here: nothing to turn on. TRUE.
  BOOL Enable3dControls();
  // The command text after the program's name, as the application receives it.
  void SetCommandLine(std::string strCmdLine);
  // Dispatches a command through the application's message map; TRUE when it was handled.
  virtual BOOL OnCmdMsg(UINT nID);
  // Help for the active window: the program has no help file, so there is nothing to open.
  void OnHelp();

  std::string m_strAppName;
  const char* m_pszAppName;
  std::string m_strCmdLine;
  const char* m_lpCmdLine;
  CWnd* m_pMainWnd = nullptr;
};

// The application object of this process, or nullptr before it is constructed.
CWinApp* AfxGetApp();
// Control hosting needs no set-up with GTK: the control layer makes its views on demand.
void AfxEnableControlContainer();
