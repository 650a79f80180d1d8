// The raw command line of a viewer, rebuilt from its arguments as the viewer does: the page
// quoted when it holds a blank (and is not quoted already), every further argument after one
// blank, blanks and control characters in front skipped.
#pragma once

#include <string>
#include <vector>

inline std::string RawTextOf(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i > 0) text += ' ';
    const bool quote = i == 0 && arg.find(' ') != std::string::npos && !arg.empty() &&
                       arg[0] != '"' && arg[0] != '\'';
    text += quote ? "\"" + arg + "\"" : arg;
  }
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  return text.substr(start);
}
