// Fuzz target: the profile (INI) reader on a file of fuzzer bytes.
//
// The input names the section, the key and the default text (separated by 0x01 bytes), then
// gives the size of the caller's buffer (two bytes, up to 1100) and the file's content. The
// buffer is allocated to exactly that size, so a write past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "fuzz_env.h"
#include "fuzz_input.h"
#include "platform/files/profile.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string strFile = FuzzScratchDir() + "/profile.ini";
  FuzzInput in(data, size);
  // The names and the default reach the call as C strings: each ends at its first zero byte.
  auto cString = [](std::string s) { return s.substr(0, s.find('\0')); };
  const std::string strSection = cString(in.Text('\x01'));
  const std::string strKey = cString(in.Text('\x01'));
  const std::string strDefault = cString(in.Text('\x01'));
  const DWORD nSize = in.Take<uint16_t>() % 1101;
  const std::string strContent = in.Rest();
  std::ofstream(strFile, std::ios::binary | std::ios::trunc) << strContent;

  auto buffer = std::make_unique<char[]>(nSize);
  std::memset(buffer.get(), 0x55, nSize);
  const DWORD n = GetPrivateProfileStringA(strSection.c_str(), strKey.c_str(), strDefault.c_str(),
                                           buffer.get(), nSize, strFile.c_str());
  if (nSize == 0) {
    FUZZ_CHECK(n == 0, "a text was returned into an empty buffer");
    return 0;
  }
  FUZZ_CHECK(n < nSize,
             "returned " + std::to_string(n) + " for a buffer of " + std::to_string(nSize));
  FUZZ_CHECK(buffer[n] == '\0', "result not terminated");
  FUZZ_CHECK(std::strlen(buffer.get()) == n, "length differs from the text returned");

  // A file that never names the section gives the default, cut to the buffer.
  const std::string strWant = std::string(strDefault).substr(0, nSize - 1);
  if (AnsiLower(strContent).find(AnsiLower(strSection)) == std::string::npos &&
      strDefault.find_first_of(" \t") == std::string::npos) {
    FUZZ_CHECK(std::string(buffer.get(), n) == strWant,
               "got [" + std::string(buffer.get(), n) + "] instead of the default");
  }
  return 0;
}
