/*
 * Sorts an address into the blank page, a ready URI, a file or a web host; the disk is asked
 * before the host test, so an existing file named "example.com" wins over the site.
 */
#include "platform/control/page_address.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/files/file_address.h"

namespace {

// Whether the address's first part reads as a host name, with or without a port.
bool LooksLikeHost(const std::string& address) {
  if (address.empty() || address[0] == '.' || address[0] == '/' ||
      address.find('\\') != std::string::npos) {
    return false;
  }
  std::string host = address.substr(0, address.find_first_of("/?#"));
  // The port is cut off before the character test, which refuses a colon: "host:8080" is tested as
  // "host".
  size_t colon = host.find(':');
  if (colon != std::string::npos) {
    if (!IsPortAfter(host, colon)) return false;
    host.resize(colon);
  }
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  }
  // A bare word such as "readme" has neither dot nor port and stays a path.
  return host == "localhost" || colon != std::string::npos ||
         (host.find('.') != std::string::npos && host.back() != '.');
}

}  // namespace

std::string PageAddressToUri(const std::string& address, const std::string& currentDir) {
  if (address.empty()) return "about:blank";
  if (SchemeLength(address) > 0) return address;

  const std::string path = AbsolutePath(address, currentDir);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && LooksLikeHost(address)) return "http://" + address;
  return FileAddressOf(path);
}

std::string PageAddressToUri(const std::string& address) {
  return PageAddressToUri(address, CurrentFolder());
}
