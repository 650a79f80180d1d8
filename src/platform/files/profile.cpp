/*
 * Looks up one key in an INI text that is read anew from disk at each call.
 * GetPrivateProfileStringA loads the file and passes lowercased names to FindValue, which walks
 * the lines once and stops at the first match. An empty optional means not found and leads to the
 * default, whereas a key that is there with an empty value gives an empty text.
 */
#include "platform/files/profile.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/path.h"
#include "platform/text.h"

namespace {

std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// The value of `key` in `section` of the INI text, or nothing.
std::optional<std::string> FindValue(std::string_view text, const std::string& section,
                                     const std::string& key) {
  // Lines in front of the first section header are skipped. A section that appears twice is
  // searched in both places.
  bool inSection = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[Main]" the ']' is at 5, so 4 characters are taken; without a ']' the count is huge
      // and substr stops at the line's end.
      std::string_view name = line.substr(1, line.find(']') - 1);
      inSection = AnsiLower(Trim(name)) == section;
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    if (AnsiLower(Trim(line.substr(0, equals))) != key) continue;
    // A line that holds the key alone counts as found, so the default is not used.
    if (equals == std::string_view::npos) return std::string();
    std::string_view value = Trim(line.substr(equals + 1));
    value = value.substr(0, value.find('\0'));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::optional<std::string> value;
  if (lpAppName && lpKeyName && lpFileName) {
    if (std::optional<std::string> text = ReadWholeFile(NativePath(lpFileName))) {
      std::string_view body = *text;
      // Editors that save UTF-8 often put a byte-order mark in front of the first section.
      constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
      if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());
      value = FindValue(body, AnsiLower(lpAppName), AnsiLower(lpKeyName));
    }
  }
  if (!value) {
    std::string_view fallback = lpDefault ? lpDefault : "";
    // For "ab  " the last non-blank is at 1, so 4 - 2 = 2 characters go. When all are blank, npos
    // + 1 wraps to 0 and the whole text goes.
    fallback.remove_suffix(fallback.size() - (fallback.find_last_not_of(" \t") + 1));
    value = std::string(fallback);
  }
  const size_t count = std::min<size_t>(value->size(), nSize - 1);
  std::memcpy(lpReturnedString, value->data(), count);
  lpReturnedString[count] = '\0';
  return static_cast<DWORD>(count);
}
