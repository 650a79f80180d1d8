// Text helpers shared by the configuration readers and the registry.
#pragma once

#include <string>
#include <string_view>

// Lower-cases one byte as the program's lower-casing of option keys, placement words and page
// keys does: A to Z only; every other byte (UTF-8 included) is kept.
constexpr char AnsiLowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text lower-cased byte by byte (AnsiLowerByte), so the copy has the source's length and an
// index found in it addresses the same character in the source.
inline std::string AnsiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiLowerByte(c);
  return out;
}
