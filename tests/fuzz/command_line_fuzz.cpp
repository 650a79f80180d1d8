// Fuzz target: the command line as a launcher hands it over, with its folder macros.
//
// The input is an argument vector (arguments separated by NUL bytes), joined into the raw text
// as the viewer joins its own arguments, then parsed. The folder values in the private registry
// hold blanks, quotes, slashes and macro names of their own, so that expansion feeds the parser
// the awkward texts a real machine can give it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/macros.h"
#include "config/raw_text.h"
#include "fuzz_check.h"
#include "fuzz_env.h"
#include "fuzz_input.h"
#include "platform/files/file_address.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

namespace {

void SetFolder(HKEY hRoot, const char* lpSubKey, const char* lpName, const std::string& strValue) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExA(hRoot, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(hKey, lpName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.c_str()),
                 static_cast<DWORD>(strValue.size() + 1));
  RegCloseKey(hKey);
}

void SeedFolders() {
  const char* kShell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell folders";
  SetFolder(HKEY_CURRENT_USER, kShell, "Start Menu", "/home/u/Start Menu");
  SetFolder(HKEY_CURRENT_USER, kShell, "Programs", "$StartupDir/ /Title=from a folder");
  SetFolder(HKEY_CURRENT_USER, kShell, "Startup", "\"quoted\" 'dir'");
  SetFolder(HKEY_CURRENT_USER, kShell, "Desktop", "$DesktopDir$DesktopDir");
  SetFolder(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
            "C:\\Program Files /Size=1,2 /ontop");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzScratchDir();
  SeedFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::vector<std::string> args;
  while (!in.Empty() && args.size() < 64) args.push_back(in.Text('\0'));

  const std::string strRaw = BuildRawText(args);
  const CommandLineOptions opts = ParseCommandLine(strRaw);
  const std::string strExpanded = ExpandMacros(strRaw.c_str());

  FUZZ_CHECK(opts.bPresent == (strRaw.empty() ? FALSE : TRUE), strRaw);
  FUZZ_CHECK(strRaw.empty() || static_cast<unsigned char>(strRaw[0]) > ' ',
             "raw text starts with a blank or control character: " + strRaw);
  if (!opts.bPresent) {
    FUZZ_CHECK(opts.strURL.empty() && opts.strTitle.empty() && opts.hRecallWnd == 0, strRaw);
    return 0;
  }

  // The options are read behind the page's part of the line only.
  const std::string strRawOptions = strRaw.substr(GetPageEnd(strRaw));
  const std::string strLower = AnsiLower(strRawOptions);
  FUZZ_CHECK(opts.bOnTop == (strLower.find("/ontop") != std::string::npos ? TRUE : FALSE), strRaw);
  // Option values never hold a slash, and the title comes from the unexpanded text.
  for (const std::string* v :
       {&opts.strTitle, &opts.strSize, &opts.strPos, &opts.strToolbar, &opts.strStyle}) {
    FUZZ_CHECK(v->find('/') == std::string::npos, "value with a slash: " + *v);
  }
  FUZZ_CHECK(opts.strTitle == GetOption(strRawOptions, "/Title="), strRaw);
  FUZZ_CHECK(opts.strSize == GetOption(ExpandMacros(strRawOptions.c_str()), "/Size="), strRaw);
  if (opts.hRecallWnd == 0) FUZZ_CHECK(opts.bHideRecall == FALSE, strRaw);
  if (strLower.find("/recall=") == std::string::npos) FUZZ_CHECK(opts.hRecallWnd == 0, strRaw);

  // A page argument that is not quoted by its caller comes back as itself (or as its file://
  // address, or an address with escapes), and nothing in it counts as an option.
  const std::string& strPage = args[0];
  const bool bMarked = !strPage.empty() && (strPage[0] == '"' || strPage[0] == '\'');
  if (!bMarked && strPage.find('$') == std::string::npos) {
    FUZZ_CHECK(opts.strURL == strPage || opts.strURL == FileAddressOf(strPage) ||
                   (opts.strURL.find_first_of(" \"'") == std::string::npos &&
                    opts.strURL.find("%") != std::string::npos),
               "page [" + strPage + "] came back as [" + opts.strURL + "]");
    std::string strRest;
    for (size_t i = 1; i < args.size(); ++i) strRest += " " + args[i];
    FUZZ_CHECK(opts.strTitle == GetOption(strRest, "/Title="), "title from the page: " + strRaw);
    FUZZ_CHECK(opts.bOnTop == (AnsiLower(strRest).find("/ontop") != std::string::npos),
               "on top from the page: " + strRaw);
  }

  // The page is the first item of the expanded text: quoted, or up to the first blank.
  const char chFirst = strExpanded.empty() ? '\0' : strExpanded[0];
  const size_t nStart = (chFirst == '"' || chFirst == '\'') ? 1 : 0;
  FUZZ_CHECK(strExpanded.compare(nStart, opts.strURL.size(), opts.strURL) == 0,
             "page " + opts.strURL + " is not at the start of " + strExpanded);
  if (nStart == 0) {
    FUZZ_CHECK(opts.strURL.find(' ') == std::string::npos, opts.strURL);
  } else {
    FUZZ_CHECK(opts.strURL.find(chFirst) == std::string::npos, opts.strURL);
  }
  // Without a "$" nothing is expanded.
  if (strRaw.find('$') == std::string::npos) FUZZ_CHECK(strExpanded == strRaw, strExpanded);
  return 0;
}
