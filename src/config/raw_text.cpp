#include "config/raw_text.h"

std::string BuildRawText(const std::vector<std::string>& args) {
  std::string strRaw;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& strArg = args[i];
    if (i > 0) strRaw += ' ';
    const bool bQuote =
        i == 0 && strArg.find(' ') != std::string::npos && strArg[0] != '"' && strArg[0] != '\'';
    if (bQuote) {
      strRaw += '"';
      strRaw += strArg;
      strRaw += '"';
    } else {
      strRaw += strArg;
    }
  }
  size_t nStart = 0;
  while (nStart < strRaw.size() && static_cast<unsigned char>(strRaw[nStart]) <= ' ') ++nStart;
  strRaw.erase(0, nStart);
  return strRaw;
}

std::string BuildRawText(int argc, const char* const argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return BuildRawText(args);
}
