// Command lines split and built as Windows does, so that a command line or a parameter text
// becomes an argument vector for posix_spawn and never passes through a shell.
//
// Splitting rules: blanks (space, tab) separate arguments outside double quotes; a double quote
// starts or ends a quoted part ("" inside quotes is one literal quote); 2n backslashes before a
// quote give n backslashes and the quote keeps its meaning, 2n+1 give n backslashes and a literal
// quote; backslashes before anything else are literal. A quoted empty part ("") is an empty
// argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments of a parameter text (no program name in front).
std::vector<std::string> SplitArguments(std::string_view text);

// A whole command line: the first item is the program, taken up to the first blank or, when it
// starts with a quote, up to the closing quote (no backslash rules: a path keeps its
// backslashes); the rest, from the blank or from right after the closing quote, is split as
// SplitArguments does. Empty for a blank line.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The quoted form of one argument that SplitArguments turns back into exactly that text, with
// nothing added or lost: a double quote, the text with its quotes and the backslashes in front of
// them escaped, a closing double quote.
std::string QuoteArgument(std::string_view text);
