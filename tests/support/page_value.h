// What the page reader gives for a key when the whole text is at hand: the model that the page
// reader's tests and its fuzzer hold the block-by-block reading against.
#pragma once

#include <string>
#include <string_view>

// The value behind the first key in search (the text, lower-cased or not), taken from source
// (same length, same positions): blanks and double quotes in front are skipped, and the value
// runs to a double quote, "<", ">", a line break or the end. Empty when the key is absent.
inline std::string PageValue(std::string_view search, std::string_view source,
                             std::string_view key) {
  std::string value;
  const size_t at = search.find(key);
  if (at == std::string_view::npos) return value;
  size_t i = at + key.size();
  while (i < source.size() && (source[i] == ' ' || source[i] == '"')) ++i;
  for (; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '"' || c == '>' || c == '<' || c == '\r' || c == '\n') break;
    value += c;
  }
  return value;
}
