/*
 * Gives the process a registry file of its own and fills keys in it with test values. A global
 * object sets the environment variable as it is constructed and clears the folder on destruction.
 * The text setter adds the terminating zero and hands over to the byte setter, which makes the
 * key, writes and closes.
 */
#include "registry_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace {

class RegistrySandbox {
 public:
  RegistrySandbox() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tv-config-registry.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      // Stays empty when mkdtemp fails, so the destructor then removes nothing.
      m_folder = pattern;
      ::setenv("TARNVIEW_REGISTRY", (m_folder / "registry.db").c_str(), 1);
    }
  }
  ~RegistrySandbox() {
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
  }

 private:
  std::filesystem::path m_folder;
};

const RegistrySandbox g_sandbox;

}  // namespace

void SetRegBytes(HKEY hRoot, const std::string& strSubKey, const std::string& strName, DWORD dwType,
                 const std::string& bytes) {
  HKEY hKey = nullptr;
  DWORD dwDisposition = 0;
  // On failure the assertion returns here, before the unopened key is used.
  ASSERT_EQ(RegCreateKeyExA(hRoot, strSubKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &hKey, &dwDisposition),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExA(hKey, strName.c_str(), 0, dwType, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  RegCloseKey(hKey);
}

void SetRegText(HKEY hRoot, const std::string& strSubKey, const std::string& strName,
                const std::string& strValue) {
  SetRegBytes(hRoot, strSubKey, strName, REG_SZ,
              std::string(strValue.c_str(), strValue.size() + 1));
}
