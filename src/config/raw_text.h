// The command text the viewer reads, rebuilt from the argument vector a Linux program receives.
//
// Launchers write one command line: the page, quoted when it holds a blank, then options. A
// shell splits it into arguments; this joins them again. The first argument (the page) is put
// in double quotes when it holds a blank and does not already begin with a double quote or an
// apostrophe; every further argument follows as it is, each after one blank. Blanks and control
// characters in front of the result are skipped, as in front of a command line. No arguments
// give the empty text.
//
// The page is read back from the line as config/command_line.h reads it. Where that form would
// read back another name (a double quote inside a name with a blank, a name that begins with an
// apostrophe or a double quote and names an existing file, control characters in front, an
// empty page before options), the page is written in double quotes; where that fails too (a
// name with a blank that holds a double quote), as its file:// address with percent-escapes
// (an address with a scheme gets escapes for its blanks and quotes instead). A page that begins
// with a quotation mark or an apostrophe and names no file is the caller's own quoting and
// stays as it is.
#pragma once

#include <string>
#include <vector>

// The raw text of the arguments after the program's name.
std::string BuildRawText(const std::vector<std::string>& args);

// The same for main's argument vector (argv[0], the program's name, is not part of it).
std::string BuildRawText(int argc, const char* const argv[]);
