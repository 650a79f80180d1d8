#include "system/online_service.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialog/toolkit.h"
#include "platform/path.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"

namespace {

BOOL IsClientInstalled(const char* lpSubKey) {
  char szPath[256] = {};
  DWORD cb = sizeof(szPath);
  BOOL bInstalled = FALSE;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, lpSubKey, nullptr, RRF_RT_ANY, nullptr, szPath, &cb) ==
      ERROR_SUCCESS) {
    const std::string path(szPath, strnlen(szPath, sizeof(szPath)));
    // A folder opens for reading here too, but names no client.
    if (FILE* f = fopen(NativePath(path).c_str(), "r"); f != nullptr) {
      struct stat st {};
      bInstalled = (fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode)) ? TRUE : FALSE;
      fclose(f);
    }
  }
  return bInstalled;
}

}  // namespace

BOOL IsAolInstalled() {
  return IsClientInstalled("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Aol.exe");
}

BOOL IsCompuServeInstalled() {
  return IsClientInstalled("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\cs.exe");
}

void HandOffToOnlineService(const std::string& strURL) {
  const char* lpszClient = nullptr;
  if (IsAolInstalled()) {
    lpszClient = "Aol.exe";
  } else if (IsCompuServeInstalled()) {
    lpszClient = "cs.exe";
  } else {
    return;
  }
  // Quoted so that the client's argument splitting gives back exactly the page, whatever quotes,
  // blanks or backslashes it holds: one argument, never a second one.
  const std::string strParameters = QuoteArgument(strURL);

  SHELLEXECUTEINFOA sei{};
  sei.cbSize = sizeof(sei);
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpFile = lpszClient;
  sei.lpParameters = strParameters.c_str();
  sei.nShow = SW_SHOW;
  if (!ShellExecuteExA(&sei)) return;
  if (sei.hProcess != nullptr) CloseHandle(sei.hProcess);
  // No window of ours will complete the launcher's start.
  CurrentDialogToolkit().CompleteStartup();
  ExitProcess(0);
}
