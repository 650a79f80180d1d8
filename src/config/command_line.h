// The viewer's command line: the page to show followed by options.
//
//   PAGE [/ontop] [/Title=TEXT] [/Recall=NUMBER[H]] [/Size=...] [/Pos=...] [/Toolbar=...]
//        [/Style=...]
//
// The page comes first; the options are searched only in the text behind the page's part of the
// line (behind its closing quotation mark or apostrophe, else behind its first blank), so that
// a folder named like an option ("/srv/ontopics/", "/home/ann/title=old/") is only a folder.
// Keys match in any case; the first occurrence wins. A value runs to the next slash, blanks
// before that slash dropped, or to the end of the text. "/ontop", "/Title=" and "/Recall=" are
// read from the text as given; the page and the other four options from the text with its
// folder macros expanded (config/macros.h).
#pragma once

#include <string>

#include "platform/types.h"

struct CommandLineOptions {
  BOOL bPresent = FALSE;     // FALSE for an empty command line: nothing is to be applied
  BOOL bOnTop = FALSE;       // "/ontop" was given
  std::string strTitle;      // "/Title=" value
  HWND hRecallWnd = 0;       // "/Recall=" number; 0 for none
  BOOL bHideRecall = FALSE;  // the recall value ends in H or h (and names a window)
  std::string strURL;        // the page: a local file path or an address
  std::string strSize;       // "/Size=" value, unparsed
  std::string strPos;        // "/Pos=" value, unparsed
  std::string strToolbar;    // "/Toolbar=" value, unparsed
  std::string strStyle;      // "/Style=" value, unparsed
};

// The value of the option strKey (slash and equals sign included) in strText; empty when the
// key does not occur.
std::string GetOption(const std::string& strText, const std::string& strKey);

// The page at the start of a text: after an opening quotation mark or apostrophe, the text up to
// the same mark again (or to the end when it is not closed); otherwise the text up to the first
// blank. Tabs do not end a page.
std::string GetPage(const std::string& strText);

// The length of the page's part of a text: up to and including the closing mark of a quoted
// page; otherwise (also when the opening mark is never closed) up to its first blank, or the
// whole text. The options are searched behind it.
size_t GetPageEnd(const std::string& strText);

// Reads the page and every option from the raw command text.
//
// The recall number is read as atol reads it into a 64-bit number (saturating at the 64-bit
// limits); the handle is its low 32 bits, so 4294967297 names window 1 and -1 names
// 4294967295 (0xFFFFFFFF). X11 window ids fit in 32 bits, so a real handle is never cut.
CommandLineOptions ParseCommandLine(const std::string& strRawText);
