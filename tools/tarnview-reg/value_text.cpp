/*
 * Converts registry values between stored bytes and the text on the command line. Setting a value
 * runs ParseType first and hands its result to ParseData, which picks the parser for that type; an
 * empty optional means the text was refused. Printing uses FormatType and FormatValue, which
 * accept any type and fall back to hex.
 */
#include "value_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/text.h"

std::string FormatValue(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ) {
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
  }
  if (type == REG_DWORD && data.size() == 4) {
    // The lowest byte comes first, so 02 01 00 00 gives 258. The top byte is made unsigned before
    // the shift, as 0x80 or more would not fit a signed int.
    uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    return std::to_string(n);
  }
  std::string hex;
  // Room for two digits and the closing zero.
  char byte[4];
  for (BYTE b : data) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    if (!hex.empty()) hex += ' ';
    hex += byte;
  }
  return hex;
}

std::string FormatType(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%x", type);
      return text;
    }
  }
}

std::optional<DWORD> ParseType(const std::string& name) {
  std::string lower = AnsiLower(name);
  if (lower == "reg_sz") return REG_SZ;
  if (lower == "reg_dword") return REG_DWORD;
  if (lower == "reg_binary") return REG_BINARY;
  return std::nullopt;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts digits only, without sign or blanks. A bare "0x" is too short to count as hex and fails
// at the x.
std::optional<uint32_t> ParseNumber(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const unsigned base = hex ? 16 : 10;
  if (text.empty() || (hex && text.size() > 10)) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    // Checked after every digit, so value never outgrows 64 bits however long the text; 4294967296
    // is refused.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<std::vector<BYTE>> ParseHexBytes(const std::string& text) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    // A byte needs two adjacent digits: "0100" equals "01 00", but "0 1" and "010" are refused.
    // Empty text gives no bytes, which is valid.
    if (i + 1 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(high << 4 | low));
    i += 2;
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<BYTE>> ParseData(DWORD type, const std::string& text) {
  if (type == REG_SZ) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
  }
  if (type == REG_DWORD) {
    std::optional<uint32_t> n = ParseNumber(text);
    if (!n) return std::nullopt;
    // Lowest byte first, matching FormatValue: 258 becomes 02 01 00 00.
    return std::vector<BYTE>{static_cast<BYTE>(*n), static_cast<BYTE>(*n >> 8),
                             static_cast<BYTE>(*n >> 16), static_cast<BYTE>(*n >> 24)};
  }
  return ParseHexBytes(text);
}
