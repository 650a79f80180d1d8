#include "system/instance.h"

#include <memory>

#include "platform/registry/registry.h"
#include "platform/x11/desktop.h"

UINT g_uRecallMsg = RegisterWindowMessageA(kRecallMessageName);

namespace {

// The window handle as the 4 bytes of a REG_BINARY value, little endian.
void HandleToBytes(HWND hWnd, BYTE (&bytes)[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>((hWnd >> (8 * i)) & 0xFF);
}

HWND HandleFromBytes(const BYTE (&bytes)[4]) {
  HWND hWnd = 0;
  for (int i = 0; i < 4; ++i) hWnd |= static_cast<HWND>(bytes[i]) << (8 * i);
  return hWnd;
}

}  // namespace

void StripBackslashes(std::string& str) {
  for (size_t p = str.find('\\'); p != std::string::npos; p = str.find('\\')) {
    str = str.substr(0, p) + str.substr(p + 1);
  }
}

std::string InstanceMutexName(const char* lpszCmdLine) {
  std::string name = std::string("TarnviewMutex") + (lpszCmdLine != nullptr ? lpszCmdLine : "");
  StripBackslashes(name);
  return name;
}

std::string InstanceKeyName(const char* lpszCmdLine) {
  return kInstanceKeyRoot + InstanceMutexName(lpszCmdLine);
}

void CheckSingleInstance(CInstanceState& state, InstanceWindow& wnd, const char* lpszCmdLine) {
  const std::string name = InstanceMutexName(lpszCmdLine);
  state.m_pMutex = std::make_unique<CMutex>(FALSE, name.c_str(), nullptr);
  // Without a lock file there is no mutex to share: this viewer goes on as the first.
  if (!state.m_pMutex->IsOpen()) state.m_pMutex.reset();
  state.m_strRegKey = kInstanceKeyRoot + name;

  HKEY hKey = nullptr;
  const bool bKeyOpen = RegCreateKeyExA(HKEY_LOCAL_MACHINE, state.m_strRegKey.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                                        nullptr) == ERROR_SUCCESS;

  if (state.m_pMutex == nullptr || state.m_pMutex->Lock(10)) {
    if (bKeyOpen) {
      BYTE bytes[4];
      HandleToBytes(wnd.GetSafeHwnd(), bytes);
      RegSetValueExA(hKey, "HWND", 0, REG_BINARY, bytes, sizeof(bytes));
    }
  } else if (bKeyOpen) {
    BYTE bytes[4] = {};
    DWORD cb = sizeof(bytes);
    RegQueryValueExA(hKey, "HWND", nullptr, nullptr, bytes, &cb);
    const HWND hOwner = HandleFromBytes(bytes);
    if (hOwner != 0) {
      ShowWindow(hOwner, SW_RESTORE);
      SetForegroundWindow(hOwner);
      state.m_pMutex.reset();
      SendMessageA(hOwner, g_uRecallMsg, static_cast<WPARAM>(state.m_hRecallWnd),
                   static_cast<LPARAM>(state.m_bHideRecall));
      state.m_hRecallWnd = 0;
      wnd.EndDialog(1);
    }
  }

  if (bKeyOpen) RegCloseKey(hKey);
}

void ReleaseInstance(CInstanceState& state) {
  if (state.m_pMutex == nullptr) return;
  state.m_pMutex->Unlock();
  state.m_pMutex.reset();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, state.m_strRegKey.c_str());
}

LRESULT OnRecallManagement(CInstanceState& state, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) return static_cast<LRESULT>(state.m_hRecallWnd);
  if (wParam == 1) {
    state.m_hRecallWnd = 0;
    return 0;
  }
  if (state.m_hRecallWnd != 0 && state.m_bHideRecall) {
    SendMessageA(state.m_hRecallWnd, WM_CLOSE, 0, 0);
  }
  state.m_hRecallWnd = static_cast<HWND>(wParam);
  state.m_bHideRecall = static_cast<BOOL>(lParam);
  return static_cast<LRESULT>(wParam);
}
