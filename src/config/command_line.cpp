#include "config/command_line.h"

#include "config/macros.h"
#include "config/number.h"
#include "platform/text.h"

std::string GetOption(const std::string& strText, const std::string& strKey) {
  const size_t nKey = AnsiLower(strText).find(AnsiLower(strKey));
  if (nKey == std::string::npos) return std::string();

  std::string strValue = strText.substr(nKey + strKey.size());
  size_t nEnd = strValue.find('/');
  if (nEnd == std::string::npos) return strValue;
  // Blanks in front of the next option belong to the separator, not to the value.
  while (nEnd > 0 && strValue[nEnd - 1] == ' ') --nEnd;
  strValue.resize(nEnd);
  return strValue;
}

namespace {

// The page: a quoted first item up to its closing mark (or the end), else the text up to the
// first blank.
std::string ReadPage(const std::string& strExpanded) {
  if (strExpanded.empty()) return std::string();
  const char chFirst = strExpanded[0];
  if (chFirst == '"' || chFirst == '\'') {
    const size_t nClose = strExpanded.find(chFirst, 1);
    if (nClose == std::string::npos) return strExpanded.substr(1);
    return strExpanded.substr(1, nClose - 1);
  }
  return strExpanded.substr(0, strExpanded.find(' '));
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::string& strRawText) {
  CommandLineOptions opts;
  if (strRawText.empty()) return opts;
  opts.bPresent = TRUE;

  opts.bOnTop = AnsiLower(strRawText).find("/ontop") != std::string::npos ? TRUE : FALSE;
  opts.strTitle = GetOption(strRawText, "/Title=");

  const std::string strRecall = GetOption(strRawText, "/Recall=");
  opts.hRecallWnd = static_cast<HWND>(static_cast<uint64_t>(ReadLeadingInt64(strRecall)));
  if (opts.hRecallWnd != 0 && (strRecall.back() == 'H' || strRecall.back() == 'h')) {
    opts.bHideRecall = TRUE;
  }

  const std::string strExpanded = ExpandMacros(strRawText.c_str());
  opts.strURL = ReadPage(strExpanded);
  opts.strSize = GetOption(strExpanded, "/Size=");
  opts.strPos = GetOption(strExpanded, "/Pos=");
  opts.strToolbar = GetOption(strExpanded, "/Toolbar=");
  opts.strStyle = GetOption(strExpanded, "/Style=");
  return opts;
}
