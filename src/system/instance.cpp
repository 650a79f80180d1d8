#include "system/instance.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ipc/runtime_dir.h"
#include "platform/ipc/shared_data.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_enum.h"
#include "platform/text.h"
#include "platform/x11/desktop.h"

UINT RecallMessage() {
  static UINT s_uRecallMsg = 0;
  if (s_uRecallMsg == 0) s_uRecallMsg = RegisterWindowMessageA(kRecallMessageName);
  return s_uRecallMsg;
}

namespace {

// The longest key component the registry takes.
constexpr size_t kMaxKeyComponent = 255;
constexpr const char* kMutexPrefix = "TarnviewMutex";
// How long a start waits for an owner that holds the mutex but publishes no live window: one
// that is between taking the mutex and writing its key, or one that is ending (its window gone,
// its key not yet deleted). Past it the start opens a window of its own.
constexpr auto kOwnerWait = std::chrono::milliseconds(2000);

// The window handle as the 4 bytes of a REG_BINARY value, little endian.
void HandleToBytes(HWND hWnd, BYTE (&bytes)[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>((hWnd >> (8 * i)) & 0xFF);
}

HWND HandleFromBytes(const BYTE (&bytes)[4]) {
  HWND hWnd = 0;
  for (int i = 0; i < 4; ++i) hWnd |= static_cast<HWND>(bytes[i]) << (8 * i);
  return hWnd;
}

void PublishWindow(const std::string& strKey, HWND hWnd) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return;
  }
  BYTE bytes[4];
  HandleToBytes(hWnd, bytes);
  RegSetValueExA(hKey, "HWND", 0, REG_BINARY, bytes, sizeof(bytes));
  RegCloseKey(hKey);
}

// The handle in the key, 0 when the key or its value is missing or unreadable.
HWND PublishedWindow(const std::string& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return 0;
  }
  BYTE bytes[4] = {};
  DWORD cb = sizeof(bytes);
  RegQueryValueExA(hKey, "HWND", nullptr, nullptr, bytes, &cb);
  RegCloseKey(hKey);
  return HandleFromBytes(bytes);
}

bool WindowExists(HWND hWnd) {
  RECT rect;
  return GetWindowRect(hWnd, &rect) != FALSE;
}

// The NameHash of the mutex names that a key component may stand for: the component itself, and
// for a digest name the digest it carries.
std::vector<std::string> MutexHashesOf(const std::string& strComponent) {
  std::vector<std::string> hashes{NameHash(strComponent)};
  const std::string prefix = std::string(kMutexPrefix) + "-sha256-";
  if (strComponent.size() == prefix.size() + 64 &&
      AnsiLower(strComponent).compare(0, prefix.size(), AnsiLower(prefix)) == 0) {
    hashes.push_back(AnsiLower(strComponent.substr(prefix.size())));
  }
  return hashes;
}

// Deletes the instance keys that no running viewer holds: a key is written and deleted only
// while its mutex is owned, so a key whose mutex is free was left by a viewer that was killed or
// could not delete it. Each is deleted while its mutex is held here, so no owner starts between.
void RemoveStaleKeys() {
  HKEY hRoot = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstanceKeyRoot, 0, KEY_READ, &hRoot) != ERROR_SUCCESS) {
    return;
  }
  std::vector<std::string> names;
  RegEnumSubkeys(hRoot, &names);
  const std::string prefix = AnsiLower(kMutexPrefix);
  for (const std::string& name : names) {
    if (AnsiLower(name).compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<std::unique_ptr<CMutex>> held;
    bool bFree = true;
    for (const std::string& hash : MutexHashesOf(name)) {
      std::unique_ptr<CMutex> mutex = CMutex::OpenExisting(hash);
      if (mutex == nullptr) continue;  // never made, or made by another runtime folder
      if (!mutex->Lock(0)) {
        bFree = false;
        break;
      }
      held.push_back(std::move(mutex));
    }
    if (bFree) RegDeleteKeyA(hRoot, name.c_str());
  }
  RegCloseKey(hRoot);
}

void ForgetOwnHiddenCallers() {
  ForgetHiddenCaller(0);
}

// The windows that viewers which died had hidden, shown again.
void ShowCallersOfEndedViewers() {
  for (const HWND hWnd : TakeCallersOfEndedProcesses()) ShowWindow(hWnd, SW_SHOW);
}

}  // namespace

void NoteRecallWindowHidden(HWND hRecallWnd) {
  // The shared state is reached before the handler is registered, so it ends after it.
  RecordHiddenCaller(hRecallWnd);
  static const int s_registered = atexit(ForgetOwnHiddenCallers);
  (void)s_registered;
}

void StripBackslashes(std::string& str) {
  for (size_t p = str.find('\\'); p != std::string::npos; p = str.find('\\')) {
    str = str.substr(0, p) + str.substr(p + 1);
  }
}

std::string InstanceMutexName(const char* lpszCmdLine) {
  std::string name = std::string(kMutexPrefix) + (lpszCmdLine != nullptr ? lpszCmdLine : "");
  StripBackslashes(name);
  return name;
}

std::string InstanceKeyName(const char* lpszCmdLine) {
  const std::string name = InstanceMutexName(lpszCmdLine);
  if (name.size() <= kMaxKeyComponent) return kInstanceKeyRoot + name;
  return kInstanceKeyRoot + std::string(kMutexPrefix) + "-sha256-" + NameHash(name);
}

void CheckSingleInstance(CInstanceState& state, InstanceWindow& wnd, const char* lpszCmdLine) {
  ShowCallersOfEndedViewers();
  const std::string name = InstanceMutexName(lpszCmdLine);
  state.m_pMutex = std::make_unique<CMutex>(FALSE, name.c_str(), nullptr);
  state.m_strRegKey = InstanceKeyName(lpszCmdLine);
  state.m_hPublishedWnd = 0;

  if (!state.m_pMutex->IsOpen()) {
    // Without a lock file there is no mutex to share: this viewer goes on as the first.
    PublishWindow(state.m_strRegKey, wnd.GetSafeHwnd());
    state.m_hPublishedWnd = wnd.GetSafeHwnd();
    return;
  }

  // The key is written only while the mutex is owned and deleted before it is given up, so an
  // owner that publishes nothing (yet, or any more) is waited for.
  auto deadline = std::chrono::steady_clock::now() + kOwnerWait;
  for (;;) {
    if (state.m_pMutex->Lock(10)) {
      RemoveStaleKeys();
      PublishWindow(state.m_strRegKey, wnd.GetSafeHwnd());
      state.m_hPublishedWnd = wnd.GetSafeHwnd();
      return;
    }
    const HWND hOwner = PublishedWindow(state.m_strRegKey);
    if (hOwner != 0 && WindowExists(hOwner)) {
      ShowWindow(hOwner, SW_RESTORE);
      SetForegroundWindow(hOwner);
      SendMessageA(hOwner, RecallMessage(), static_cast<WPARAM>(state.m_hRecallWnd),
                   static_cast<LPARAM>(state.m_bHideRecall));
      // An owner whose window went meanwhile was ending (the message may have waited out its
      // bound): this start waits for its mutex afresh and takes its place.
      if (WindowExists(hOwner)) {
        state.m_pMutex.reset();
        state.m_hRecallWnd = 0;
        wnd.EndDialog(1);
        return;
      }
      deadline = std::chrono::steady_clock::now() + kOwnerWait;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      g_warning(
          "the viewer that holds the mutex of this command line published no window within %lld "
          "ms: this viewer opens a window of its own, not published",
          static_cast<long long>(kOwnerWait.count()));
      return;
    }
  }
}

void ReleaseInstance(CInstanceState& state) {
  if (state.m_pMutex == nullptr) return;
  const HWND hOwn = state.m_hPublishedWnd;
  state.m_hPublishedWnd = 0;
  // The owner deletes its key before it gives up the mutex, so no start finds the mutex free and
  // the old key still there. Without a mutex, only a key that still names this window is this
  // viewer's; a viewer that found the owner silent deletes only a key that names no window.
  const bool bOwner = state.m_pMutex->IsOwned();
  const HWND hNamed = bOwner ? 0 : PublishedWindow(state.m_strRegKey);
  if (bOwner || hNamed == 0 || (hOwn != 0 && hNamed == hOwn)) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, state.m_strRegKey.c_str());
  }
  state.m_pMutex->Unlock();
  state.m_pMutex.reset();
  // Keys that viewers killed meanwhile left behind go with the owner's end too.
  if (bOwner) RemoveStaleKeys();
}

LRESULT OnRecallManagement(CInstanceState& state, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) return static_cast<LRESULT>(state.m_hRecallWnd);
  if (wParam == 1) {
    ForgetHiddenCaller(state.m_hRecallWnd);
    state.m_hRecallWnd = 0;
    return 0;
  }
  if (state.m_hRecallWnd != 0 && state.m_bHideRecall) {
    ForgetHiddenCaller(state.m_hRecallWnd);
    SendMessageA(state.m_hRecallWnd, WM_CLOSE, 0, 0);
  }
  state.m_hRecallWnd = static_cast<HWND>(wParam);
  state.m_bHideRecall = static_cast<BOOL>(lParam);
  return static_cast<LRESULT>(wParam);
}
