/*
 * Runs each test against the fixture's own desktop, toolkit and control factory, with the
 * registry's program folder pointing into the sandbox. SetUp installs these and TearDown withdraws
 * them; PublishedHandle reads back a window handle from the registry.
 */
#include "viewer_fixture.h"

#include <cstdlib>
#include <fstream>

#include "config/macros.h"
#include "platform/registry/registry.h"
#include "system/instance.h"

namespace {
constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
}

std::filesystem::path ViewerTest::ProgramFiles() const {
  // The variable must be set: a path cannot be built from the null that getenv would return.
  return std::filesystem::path(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) / "programs";
}

void ViewerTest::SetUp() {
  std::filesystem::create_directories(ProgramFiles() / "Orv");
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  std::string value = ProgramFiles().string();
  // The size counts the terminating zero, as REG_SZ data requires.
  RegSetValueExA(hKey, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(hKey);
  ResetMacrosForTests();
  SetDesktop(&desktop);
  SetDialogToolkit(&toolkit);
  SetControlFactory(&noControls);
}

void ViewerTest::TearDown() {
  // The installed objects are members that die with the fixture, so no pointer to them may stay
  // behind.
  SetControlFactory(nullptr);
  SetDialogToolkit(nullptr);
  SetDesktop(nullptr);
}

void ViewerTest::WriteFile(const std::filesystem::path& path, const std::string& text) const {
  std::ofstream(path, std::ios::binary) << text;
}

HWND ViewerTest::PublishedHandle(const std::string& rawText) const {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, InstanceKeyName(rawText.c_str()).c_str(), 0, KEY_READ,
                    &hKey) != ERROR_SUCCESS) {
    return 0;
  }
  // Starts at 0 so that a key without the value reads like a missing key.
  HWND hWnd = 0;
  DWORD cb = sizeof hWnd;
  RegQueryValueExA(hKey, "HWND", nullptr, nullptr, reinterpret_cast<BYTE*>(&hWnd), &cb);
  RegCloseKey(hKey);
  return hWnd;
}
