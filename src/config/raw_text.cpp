#include "config/raw_text.h"

#include <sys/stat.h>

#include "config/command_line.h"
#include "platform/files/file_address.h"
#include "platform/path.h"

namespace {

// The text without the blanks and control characters in front of it, as a command line has none.
std::string SkipLeading(std::string strText) {
  size_t nStart = 0;
  while (nStart < strText.size() && static_cast<unsigned char>(strText[nStart]) <= ' ') ++nStart;
  strText.erase(0, nStart);
  return strText;
}

// Whether the line, as the command line is read, begins with exactly this page.
bool ReadsBackAs(const std::string& strLine, const std::string& strPage) {
  return GetPage(SkipLeading(strLine)) == strPage;
}

std::string EscapeBlanksAndQuotes(const std::string& strAddress) {
  std::string strOut;
  for (char c : strAddress) {
    if (c == ' ') {
      strOut += "%20";
    } else if (c == '"') {
      strOut += "%22";
    } else if (c == '\'') {
      strOut += "%27";
    } else {
      strOut += c;
    }
  }
  return strOut;
}

// The page argument as it is written into the line. The launchers' form comes first, so every
// line they wrote keeps its meaning; a name that this form would change (a quotation mark inside
// a quoted name, a leading apostrophe, control characters in front, an empty page before
// options) is written in double quotes, else as its file:// address, so that the named file is
// the one shown and read. A page that begins with a mark and names no file is the caller's own
// quoting, as before.
std::string PageItem(const std::string& strArg, const std::string& strRest) {
  const bool bMarked = !strArg.empty() && (strArg[0] == '"' || strArg[0] == '\'');
  const std::string strLaunchers =
      !bMarked && strArg.find(' ') != std::string::npos ? '"' + strArg + '"' : strArg;
  if (ReadsBackAs(strLaunchers + strRest, strArg)) return strLaunchers;
  struct stat st {};
  if (bMarked && ::lstat(NativePath(strArg).c_str(), &st) != 0) return strLaunchers;

  const std::string strQuoted = '"' + strArg + '"';
  if (ReadsBackAs(strQuoted + strRest, strArg)) return strQuoted;
  // An address with a scheme stays the same address with its blanks and quotes escaped.
  if (SchemeLength(strArg) > 0) return EscapeBlanksAndQuotes(strArg);
  return FileAddressOf(strArg);
}

}  // namespace

std::string BuildRawText(const std::vector<std::string>& args) {
  if (args.empty()) return std::string();
  std::string strRest;
  for (size_t i = 1; i < args.size(); ++i) {
    strRest += ' ';
    strRest += args[i];
  }
  return SkipLeading(PageItem(args[0], strRest) + strRest);
}

std::string BuildRawText(int argc, const char* const argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return BuildRawText(args);
}
