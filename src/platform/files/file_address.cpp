#include "platform/files/file_address.h"

#include <glib.h>

#include <memory>

#include "platform/path.h"

namespace {
using GOwned = std::unique_ptr<gchar, decltype(&g_free)>;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

// For "host:8080/x" colon is 4 and the digits end at index 9, on the '/'. "host:" and "host:80a"
// give false.
bool IsPortAfter(std::string_view address, size_t colon) {
  size_t i = colon + 1;
  while (i < address.size() && IsAsciiDigit(address[i])) ++i;
  return i > colon + 1 &&
         (i == address.size() || address[i] == '/' || address[i] == '?' || address[i] == '#');
}

size_t SchemeLength(std::string_view address) {
  if (address.empty() || !IsAsciiLetter(address[0])) return 0;
  size_t i = 1;
  while (i < address.size() && (IsAsciiLetter(address[i]) || IsAsciiDigit(address[i]) ||
                                address[i] == '+' || address[i] == '-' || address[i] == '.')) {
    ++i;
  }
  // The scan has to stop on a ':', so "docs/a:b" gives 0: the '/' ends it first.
  if (i < 2 || i == address.size() || address[i] != ':' || IsPortAfter(address, i)) return 0;
  return i;
}

std::string CurrentFolder() {
  GOwned dir(g_get_current_dir(), &g_free);
  return dir ? std::string(dir.get()) : std::string("/");
}

std::string AbsolutePath(std::string_view path, const std::string& currentDir) {
  std::string strNative = NativePath(path);
  if (strNative.empty() || strNative[0] != '/') {
    // "../b" from "/home/u" is joined as "/home/u/../b", which canonicalizing turns into
    // "/home/b".
    strNative = currentDir + (currentDir.ends_with('/') ? "" : "/") + strNative;
  }
  GOwned canonical(g_canonicalize_filename(strNative.c_str(), nullptr), &g_free);
  return canonical.get();
}

std::string FileAddressOf(std::string_view path) {
  const std::string strAbsolute = AbsolutePath(path, CurrentFolder());
  GOwned escaped(g_uri_escape_string(strAbsolute.c_str(), "/", FALSE), &g_free);
  return "file://" + std::string(escaped.get());
}

bool PathOfFileAddress(const std::string& strAddress, std::string& strPath) {
  if (g_ascii_strncasecmp(strAddress.c_str(), "file:", 5) != 0) return false;
  gchar* pszHost = nullptr;
  GOwned path(g_filename_from_uri(strAddress.c_str(), &pszHost, nullptr), &g_free);
  // Taken over before the test below, so that the host is freed on both returns.
  GOwned host(pszHost, &g_free);
  if (!path || (host && g_ascii_strcasecmp(host.get(), "localhost") != 0)) return false;
  strPath = path.get();
  return true;
}
