// Addresses and local files: whether a page address begins with a scheme, and the file://
// address of a local path and back. The command text (config/raw_text.h) and the control's
// Navigate (platform/control/page_address.h) read an address by these same rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the colon at index colon is followed by a port: one digit or more, then the end, "/",
// "?" or "#" ("host:8080", "host:8080/x").
bool IsPortAfter(std::string_view address, size_t colon);

// The length of the scheme in front of the address's first ':' (RFC 3986: a letter, then
// letters, digits, "+-."), or 0 when it has none. One letter is a drive ("C:"), not a scheme;
// a name followed by a port ("localhost:8080/x") is a host, not a scheme.
size_t SchemeLength(std::string_view address);

// The process's current folder, "/" when it cannot be told.
std::string CurrentFolder();

// The absolute path that path names, with "." and ".." resolved as written (links are not
// followed): backslashes separate folders, and a relative path is taken from currentDir.
std::string AbsolutePath(std::string_view path, const std::string& currentDir);

// The file:// address of a path (as AbsolutePath reads it, from the current folder). Every byte
// but letters, digits, "-._~" and "/" is percent-escaped, so the address holds no blank, no
// quote and no "$" that a folder macro could take.
std::string FileAddressOf(std::string_view path);

// The local path that a file:// address names, with its escapes decoded: true and strPath set
// for "file:///..." and "file://localhost/..."; false for anything else (another scheme, another
// host, a path, an escape that is not valid).
bool PathOfFileAddress(const std::string& strAddress, std::string& strPath);
