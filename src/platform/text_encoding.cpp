/*
 * Turns bytes of a known, declared or unknown encoding into UTF-8. PageText picks a decoder by the
 * declared label and falls back to DesktopText, which keeps valid UTF-8 and otherwise maps each
 * byte through Windows-1252, a step that cannot fail.
 */
#include "platform/text_encoding.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/text.h"

namespace {

// Windows-1252's bytes 0x80 to 0x9F; the five it leaves undefined stand for the C1 control of
// the same number, as browsers read them. Every other byte is the code point of its value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string FromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, a high byte would be negative and miss the range test below.
    const auto byte = static_cast<unsigned char>(c);
    // Byte 0x80 takes entry 0, U+20AC, and becomes three bytes; 0xE9 lies outside the table and
    // becomes U+00E9, two bytes.
    gunichar code = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
    char utf8[6];
    // g_unichar_to_utf8 writes no terminator, so its returned length decides how much is appended.
    out.append(utf8, static_cast<size_t>(g_unichar_to_utf8(code, utf8)));
  }
  return out;
}

std::string ValidUtf8(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return valid.get();
}

bool IsUtf8(std::string_view bytes) {
  // With an explicit length, GLib also rejects text that holds a zero byte.
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

// The charset's name: its lower-cased leading run of the characters names are made of.
std::string LabelOf(std::string_view charset) {
  while (!charset.empty() && (charset.front() == ' ' || charset.front() == '\t')) {
    charset.remove_prefix(1);
  }
  // For the input UTF-8"; the run stops at the quote and gives "utf-8". A leading quote gives an
  // empty label, which PageText treats as no charset.
  auto end = std::find_if(charset.begin(), charset.end(), [](char c) {
    return !(g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':');
  });
  return AnsiLower(charset.substr(0, static_cast<size_t>(end - charset.begin())));
}

bool IsOneOf(const std::string& label, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), label) != names.end();
}

}  // namespace

std::string DesktopText(std::string_view bytes) {
  return IsUtf8(bytes) ? std::string(bytes) : FromWindows1252(bytes);
}

std::string PageText(std::string_view bytes, std::string_view charset) {
  const std::string label = LabelOf(charset);
  if (label.empty()) return DesktopText(bytes);
  if (IsOneOf(label, {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                      "x-unicode20utf8", "utf-16", "utf-16le", "utf-16be"})) {
    return ValidUtf8(bytes);
  }
  // These labels must be caught before g_convert, which would turn byte 0x93 of ISO-8859-1 into a
  // control character instead of the opening quote U+201C.
  if (IsOneOf(label, {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso88591",
                      "iso_8859-1", "iso_8859-1:1987", "iso-ir-100", "latin1", "l1", "ibm819",
                      "cp819", "csisolatin1", "us-ascii", "ascii", "ansi_x3.4-1968"})) {
    return FromWindows1252(bytes);
  }
  gsize nWritten = 0;
  std::unique_ptr<gchar, decltype(&g_free)> converted(
      g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", label.c_str(), nullptr,
                &nWritten, nullptr),
      &g_free);
  // g_convert gives null for an unknown charset and for an invalid sequence alike, so one bad byte
  // sends the whole text to the fallback.
  if (!converted) return DesktopText(bytes);
  return ValidUtf8(std::string_view(converted.get(), nWritten));
}
