// Paths as the program writes them: a backslash separates folders, as a slash does.
#pragma once

#include <string>
#include <string_view>

// The path with every backslash turned into a slash, for the file system calls of Linux.
inline std::string NativePath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}
