#include "platform/control/page_address.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/path.h"

namespace {

// The length of the scheme before ':' (RFC 3986: a letter, then letters, digits, "+-."), or 0.
size_t SchemeLength(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return 0;
  size_t i = 1;
  while (i < address.size()) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    if (std::isalnum(c) || c == '+' || c == '-' || c == '.') {
      ++i;
    } else {
      break;
    }
  }
  return i < address.size() && address[i] == ':' ? i : 0;
}

// "host:8080", "host:8080/x": a port after the colon, not a scheme.
bool IsPortAfter(const std::string& address, size_t colon) {
  size_t i = colon + 1;
  size_t digits = 0;
  while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i]))) {
    ++i;
    ++digits;
  }
  return digits > 0 &&
         (i == address.size() || address[i] == '/' || address[i] == '?' || address[i] == '#');
}

bool HasScheme(const std::string& address) {
  size_t n = SchemeLength(address);
  return n >= 2 && !IsPortAfter(address, n);
}

// Whether the address's first part reads as a host name, with or without a port.
bool LooksLikeHost(const std::string& address) {
  if (address.empty() || address[0] == '.' || address[0] == '/' ||
      address.find('\\') != std::string::npos) {
    return false;
  }
  std::string host = address.substr(0, address.find_first_of("/?#"));
  size_t colon = host.find(':');
  if (colon != std::string::npos) {
    if (!IsPortAfter(host, colon)) return false;
    host.resize(colon);
  }
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  }
  return host == "localhost" || colon != std::string::npos ||
         (host.find('.') != std::string::npos && host.back() != '.');
}

std::string FileUri(const std::string& absolutePath) {
  std::unique_ptr<gchar, decltype(&g_free)> uri(
      g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr), &g_free);
  return uri ? std::string(uri.get()) : std::string("about:blank");
}

std::string CurrentDir() {
  std::unique_ptr<gchar, decltype(&g_free)> dir(g_get_current_dir(), &g_free);
  return dir ? std::string(dir.get()) : std::string("/");
}

}  // namespace

std::string PageAddressToUri(const std::string& address, const std::string& currentDir) {
  if (address.empty()) return "about:blank";
  if (HasScheme(address)) return address;

  std::string path = NativePath(address);
  if (path[0] != '/') path = currentDir + (currentDir.ends_with('/') ? "" : "/") + path;
  std::unique_ptr<gchar, decltype(&g_free)> canonical(
      g_canonicalize_filename(path.c_str(), nullptr), &g_free);
  struct stat st {};
  if (stat(canonical.get(), &st) != 0 && LooksLikeHost(address)) return "http://" + address;
  return FileUri(canonical.get());
}

std::string PageAddressToUri(const std::string& address) {
  return PageAddressToUri(address, CurrentDir());
}
