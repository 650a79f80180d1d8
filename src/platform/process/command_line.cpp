/*
 * Splits command text into arguments and quotes one argument back into text. SplitCommandLine
 * takes the program off the front by a simpler rule, then SplitArguments skips blanks and has
 * ReadArgument consume one argument at a time. QuoteArgument doubles what ReadArgument halves, so
 * the two must change together.
 */
#include "platform/process/command_line.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads one argument from position i on; i ends on the blank (or the end) that follows it.
std::string ReadArgument(std::string_view text, size_t& i) {
  std::string arg;
  bool inQuotes = false;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c) && !inQuotes) break;
    if (c == '\\') {
      size_t n = 0;
      while (i < text.size() && text[i] == '\\') {
        ++n;
        ++i;
      }
      // Three backslashes before a quote give one backslash and a literal quote; after two, the
      // quote stays unread, so the next pass toggles inQuotes.
      if (i < text.size() && text[i] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2 == 1) {
          arg += '"';
          ++i;
        }
      } else {
        arg.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
        arg += '"';
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    arg += c;
    ++i;
  }
  return arg;
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    // Here i is on a non-blank, so ReadArgument moves it forward and the loop ends.
    args.push_back(ReadArgument(text, i));
  }
  return args;
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size()) return {};
  std::string program;
  if (text[i] == '"') {
    const size_t close = text.find('"', i + 1);
    // Without a closing quote, the program takes all the remaining text, blanks included.
    const size_t end = close == std::string_view::npos ? text.size() : close;
    program.assign(text.substr(i + 1, end - i - 1));
    i = close == std::string_view::npos ? text.size() : close + 1;
  } else {
    while (i < text.size() && !IsBlank(text[i])) program += text[i++];
  }
  std::vector<std::string> args{program};
  for (std::string& arg : SplitArguments(text.substr(i))) args.push_back(std::move(arg));
  return args;
}

std::string QuoteArgument(std::string_view text) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote becomes three: two for itself, one to escape the quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');  // they stand before the closing quote
  out += '"';
  return out;
}
