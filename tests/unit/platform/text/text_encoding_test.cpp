// What a caption or a menu label reads once its bytes are made desktop text.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace {

TEST(DesktopText, KeepsUtf8AndReadsEverythingElseAsTheWindowsCodePage) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"Caf\xC3\xA9 cr\xC3\xA8me", "Caf\xC3\xA9 cr\xC3\xA8me"},  // UTF-8 already
      {"Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"&\xDC"
       "ber Tarnview...",
       "&\xC3\x9C"
       "ber Tarnview..."},
      // The code page's own letters above 0x7F, and a byte it leaves undefined.
      {"\x80 \x85 \x9F \x81", "\xE2\x82\xAC \xE2\x80\xA6 \xC5\xB8 \xC2\x81"},
      // One invalid byte makes all of it code-page text.
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopText(c.bytes), c.text) << c.bytes;
  }
}

TEST(PageText, FollowsTheDeclaredCharsetAsABrowserDoes) {
  struct Case {
    std::string bytes;
    std::string charset;
    std::string text;
  };
  const Case cases[] = {
      {"Caf\xE9", "windows-1252", "Caf\xC3\xA9"},
      {"Caf\xE9", "ISO-8859-1", "Caf\xC3\xA9"},
      // Latin-1's label means the Windows code page, with its letters at 0x80 to 0x9F.
      {"\x93quoted\x94", "iso-8859-1", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x93quoted\x94", "us-ascii", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      // What follows the name in the page is no part of it.
      {"Caf\xE9", "windows-1252'", "Caf\xC3\xA9"},
      {"Caf\xE9", " windows-1252;", "Caf\xC3\xA9"},
      // Another code page, decoded by the system's converter.
      {"\xB1\xE6", "iso-8859-2", "\xC4\x85\xC4\x87"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      // UTF-8 declared: a byte that is not UTF-8 is replaced, not read as another code page.
      {"Caf\xC3\xA9", "utf-8", "Caf\xC3\xA9"},
      {"Caf\xE9", "UTF-8", "Caf\xEF\xBF\xBD"},
      // A page's own bytes cannot be UTF-16: it is read as UTF-8.
      {"Caf\xC3\xA9", "utf-16", "Caf\xC3\xA9"},
      // Nothing declared, or nothing this system knows: as text of no declared encoding.
      {"Caf\xE9", "", "Caf\xC3\xA9"},
      {"Caf\xC3\xA9", "", "Caf\xC3\xA9"},
      {"Caf\xE9", "x-no-such-charset", "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    const std::string text = PageText(c.bytes, c.charset);
    EXPECT_EQ(text, c.text) << c.bytes << " as " << c.charset;
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
  }
}

TEST(PageText, GivesValidUtf8ForBytesThatAreNoTextInTheirCharset) {
  // Shift JIS with a lead byte and no trail byte, and every byte value in turn.
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (const char* charset : {"shift_jis", "euc-jp", "utf-8", "windows-1252", ""}) {
    for (const std::string& bytes : {std::string("ab\x82"), every}) {
      const std::string text = PageText(bytes, charset);
      EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
          << charset;
      EXPECT_FALSE(text.empty()) << charset;
    }
  }
}

}  // namespace
