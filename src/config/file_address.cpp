/*
 * Converts between local paths and file addresses through GLib, whose allocated strings sit in
 * owners that free them on every return.
 */
#include "config/file_address.h"

#include <glib.h>

#include <memory>

#include "platform/path.h"

namespace {
using GOwned = std::unique_ptr<gchar, decltype(&g_free)>;
}  // namespace

std::string FileAddressOf(const std::string& strPath) {
  std::string strNative = NativePath(strPath);
  if (strNative.empty() || strNative[0] != '/') {
    GOwned dir(g_get_current_dir(), &g_free);
    strNative = std::string(dir ? dir.get() : "/") + "/" + strNative;
  }
  // Resolves "." and ".." by text alone: "/a/b/../c d.html" becomes "/a/c d.html", then
  // "/a/c%20d.html" once escaped.
  GOwned canonical(g_canonicalize_filename(strNative.c_str(), nullptr), &g_free);
  GOwned escaped(g_uri_escape_string(canonical.get(), "/", FALSE), &g_free);
  return "file://" + std::string(escaped.get());
}

bool PathOfFileAddress(const std::string& strAddress, std::string& strPath) {
  if (g_ascii_strncasecmp(strAddress.c_str(), "file:", 5) != 0) return false;
  gchar* pszHost = nullptr;
  GOwned path(g_filename_from_uri(strAddress.c_str(), &pszHost, nullptr), &g_free);
  GOwned host(pszHost, &g_free);
  // A null host means the address named none. strPath is written only on success.
  if (!path || (host && g_ascii_strcasecmp(host.get(), "localhost") != 0)) return false;
  strPath = path.get();
  return true;
}
