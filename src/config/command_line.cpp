#include "config/command_line.h"

#include <algorithm>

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

std::string GetPage(const std::string& strText) {
  if (strText.empty()) return std::string();
  const char chFirst = strText[0];
  if (chFirst == '"' || chFirst == '\'') {
    const size_t nClose = strText.find(chFirst, 1);
    if (nClose == std::string::npos) return strText.substr(1);
    return strText.substr(1, nClose - 1);
  }
  return strText.substr(0, strText.find(' '));
}

size_t GetPageEnd(const std::string& strText) {
  if (!strText.empty() && (strText[0] == '"' || strText[0] == '\'')) {
    const size_t nClose = strText.find(strText[0], 1);
    if (nClose != std::string::npos) return nClose + 1;
  }
  // An opening mark that is never closed: the options still begin behind the first blank, as
  // they did when they were searched in the whole line.
  return std::min(strText.find(' '), strText.size());
}

CommandLineOptions ParseCommandLine(const std::string& strRawText) {
  CommandLineOptions opts;
  if (strRawText.empty()) return opts;
  opts.bPresent = TRUE;

  // Linux paths hold slashes, so a folder can look like an option: the options are read only
  // behind the page. Macro names never hold a blank or a quote, so expanding the options' part
  // alone gives the same text as the end of the whole expanded line.
  const std::string strRawOptions = strRawText.substr(GetPageEnd(strRawText));

  opts.bOnTop = AnsiLower(strRawOptions).find("/ontop") != std::string::npos ? TRUE : FALSE;
  opts.strTitle = GetOption(strRawOptions, "/Title=");

  const std::string strRecall = GetOption(strRawOptions, "/Recall=");
  opts.hRecallWnd = static_cast<HWND>(static_cast<uint64_t>(ReadLeadingInt64(strRecall)));
  if (opts.hRecallWnd != 0 && (strRecall.back() == 'H' || strRecall.back() == 'h')) {
    opts.bHideRecall = TRUE;
  }

  opts.strURL = GetPage(ExpandMacros(strRawText.c_str()));
  const std::string strOptions = ExpandMacros(strRawOptions.c_str());
  opts.strSize = GetOption(strOptions, "/Size=");
  opts.strPos = GetOption(strOptions, "/Pos=");
  opts.strToolbar = GetOption(strOptions, "/Toolbar=");
  opts.strStyle = GetOption(strOptions, "/Style=");
  return opts;
}
