/*
 * Keeps the application object reachable through one global pointer, set on construction, and
 * supplies do-nothing defaults for derived classes.
 */
#include "platform/dialog/win_app.h"

#include <utility>

namespace {
CWinApp* g_pApp = nullptr;
}  // namespace

CWinApp::CWinApp(const char* lpszAppName)
    : m_strAppName(lpszAppName != nullptr ? lpszAppName : kDefaultAppName),
      m_pszAppName(m_strAppName.c_str()),
      m_lpCmdLine(m_strCmdLine.c_str()) {
  g_pApp = this;
}

CWinApp::~CWinApp() {
  // A later object may have taken the pointer over, and its registration must survive.
  if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}

BOOL CWinApp::Enable3dControls() {
  return TRUE;
}

void CWinApp::SetCommandLine(std::string strCmdLine) {
  m_strCmdLine = std::move(strCmdLine);
  // The move may replace the string's buffer, so the raw pointer is taken again.
  m_lpCmdLine = m_strCmdLine.c_str();
}

BOOL CWinApp::OnCmdMsg(UINT) {
  return FALSE;
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
  return g_pApp;
}

void AfxEnableControlContainer() {}
