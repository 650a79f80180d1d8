// Text helpers shared by the configuration readers and the registry.
#pragma once

#include <string>
#include <string_view>

// Lower-cases A to Z only, as the program's lower-casing of option keys, placement words and page
// keys does; every other byte (UTF-8 included) is kept, so the copy has the source's length and an
// index found in it addresses the same character in the source.
inline std::string AnsiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
