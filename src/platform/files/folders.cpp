/*
 * Answers folder queries from two fixed paths and from getcwd. All three hand their text to
 * CopyFolder, which keeps the rule for the length returned.
 */
#include "platform/files/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

DWORD CopyFolder(std::string_view folder, char* buffer, DWORD size) {
  const DWORD needed = static_cast<DWORD>(folder.size() + 1);
  // For "/usr" needed is 5: a size of 4 copies nothing and gives 5, a size of 5 gives 4.
  if (!buffer || size < needed) return needed;
  std::memcpy(buffer, folder.data(), folder.size());
  buffer[folder.size()] = '\0';
  return needed - 1;
}

}  // namespace

UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize) {
  return CopyFolder("/usr", lpBuffer, uSize);
}

UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize) {
  return CopyFolder("/usr/lib", lpBuffer, uSize);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer) {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    // ERANGE means that the path did not fit, so the buffer doubles and getcwd is asked again.
    if (errno != ERANGE) return 0;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return CopyFolder(folder, lpBuffer, nBufferLength);
}
