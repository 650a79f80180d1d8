// Text that reaches the desktop (a caption, a menu label) is UTF-8, whatever the bytes it came
// from: pages and string files of the product family are often written in the Windows code page
// (Windows-1252), and GTK refuses text that is not UTF-8 with a warning and shows none of it.
//
// Both calls return valid UTF-8 for any input, and keep text that is ASCII as it stands.
#pragma once

#include <string>
#include <string_view>

// Text of no declared encoding (a command-line option, a string file's entry): valid UTF-8 is
// kept; anything else is read as Windows-1252, as browsers read a page that declares nothing.
std::string DesktopText(std::string_view bytes);

// Text of a page that declares its charset (`<meta charset=...>`, `charset=` in a Content-Type):
// decoded from that charset as a browser decodes it (the labels of Latin-1 and ASCII mean
// Windows-1252, those of UTF-16 mean UTF-8 in a page's own bytes; a byte invalid in UTF-8 becomes
// U+FFFD). A label may carry what follows it in the page (a quote, a semicolon): the name ends at
// the first character that no charset name holds. No charset, one this system cannot decode, or
// bytes that are not text in it: as DesktopText.
std::string PageText(std::string_view bytes, std::string_view charset);
