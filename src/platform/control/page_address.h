// How Navigate turns the address it is given into the URI the engine loads.
#pragma once

#include <string>

// - An address with a scheme ("http:", "file:", "about:", ...; two letters at least, so that a
//   drive letter is no scheme, and "host:8080" is a host with a port) is loaded as it stands.
// - Otherwise it is a path (backslashes separate folders). A relative path is taken from
//   currentDir. An existing file or folder becomes its file:// URI.
// - A path that names nothing, has no backslash, does not start with "/" or ".", and whose
//   first part looks like a host ("example.com", "localhost", "host:8080"), is an address
//   on the web, as browsers read it: "example.com/x" becomes "http://example.com/x".
// - Any other path becomes its file:// URI all the same; the engine shows its own "not found".
// - The empty address is "about:blank".
std::string PageAddressToUri(const std::string& address, const std::string& currentDir);

// The same, from the process's current folder.
std::string PageAddressToUri(const std::string& address);
