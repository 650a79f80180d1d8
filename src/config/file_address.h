// file:// addresses of local files, for page names that cannot be written into the command line
// as they are (see config/raw_text.h), and for reading such a page's keys.
#pragma once

#include <string>

// The file:// address of a path (backslashes separate folders; a relative path is taken from the
// current folder). Every byte but letters, digits, "-._~" and "/" is percent-escaped, so the
// address holds no blank, no quote and no "$" that a folder macro could take.
std::string FileAddressOf(const std::string& strPath);

// The local path that a file:// address names, with its escapes decoded: true and strPath set
// for "file:///..." and "file://localhost/..."; false for anything else (another scheme, another
// host, a path, an escape that is not valid).
bool PathOfFileAddress(const std::string& strAddress, std::string& strPath);
