// Reading a text from an INI file, case by case.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/profile.h"

namespace {

// Gives each test its own temporary folder, in which Write puts one INI file that
// GetPrivateProfileStringA then reads back. The tests fill their buffers with '#' beforehand, so
// they can check the returned length, the terminating zero and, for cut texts, the bytes beyond
// it. The folder and its contents go in TearDown.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnview-profile-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string Write(const std::string& content) {
    std::string path = m_dir + "/Tessline.str";
    // Binary mode keeps carriage returns and zero bytes as given. The temporary stream closes at
    // the end of this statement, so the content is in the file before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  std::string m_dir;
};

// The content is a std::string because some cases hold zero bytes, which need an explicit length;
// the fallback may be null, which counts as an empty default.
struct Case {
  const char* label;
  std::string content;
  const char* section;
  const char* key;
  const char* fallback;
  std::string expected;
};

TEST_F(ProfileTest, FindsTheValueOrGivesTheDefault) {
  // Blanks are trimmed before one matching pair of quotes is removed, so blanks inside the quotes
  // survive. A key that is present but has no value, even without an equals sign, gives an empty
  // text and not the default.
  const Case cases[] = {
      {"plain", "[Strings]\n$About=About Tarnview\n", "Strings", "$About", "d", "About Tarnview"},
      {"crlf and blanks", "[Strings]\r\n  $About \t=  About  \r\n", "Strings", "$About", "d",
       "About"},
      {"any case", "[STRINGS]\n$aBoUt=x\n", "strings", "$ABOUT", "d", "x"},
      {"double quotes", "[Strings]\n$About=\"  spaced  \"\n", "Strings", "$About", "d",
       "  spaced  "},
      {"single quotes", "[Strings]\n$About='q'\n", "Strings", "$About", "d", "q"},
      {"unmatched quotes", "[Strings]\n$About=\"q'\n", "Strings", "$About", "d", "\"q'"},
      {"one quote", "[Strings]\n$About=\"\n", "Strings", "$About", "d", "\""},
      {"equals in value", "[Strings]\n$About=a=b\n", "Strings", "$About", "d", "a=b"},
      {"comment", "[Strings]\n;$About=no\n$About=yes\n", "Strings", "$About", "d", "yes"},
      {"other section first", "[Other]\n$About=no\n[ Strings ]\n$About=yes", "Strings", "$About",
       "d", "yes"},
      {"first of two", "[Strings]\n$About=one\n$About=two\n", "Strings", "$About", "d", "one"},
      {"empty value", "[Strings]\n$About=\n", "Strings", "$About", "d", ""},
      {"key without equals", "[Strings]\n$About\n", "Strings", "$About", "d", ""},
      {"zero byte ends value", std::string("[Strings]\n$About=ab\0cd\n", 22), "Strings", "$About",
       "d", "ab"},
      {"key outside sections", "$About=no\n[Strings]\n", "Strings", "$About", "d", "d"},
      {"missing key", "[Strings]\n$Other=x\n", "Strings", "$About", "def", "def"},
      {"missing section", "[Other]\n$About=x\n", "Strings", "$About", "def", "def"},
      {"key in a later section", "[Strings]\n[Other]\n$About=x\n", "Strings", "$About", "def",
       "def"},
      {"default loses trailing blanks", "", "Strings", "$About", "def \t ", "def"},
      {"null default", "", "Strings", "$About", nullptr, ""},
      {"unterminated section", "[Strings\n$About=x\n", "Strings", "$About", "d", "x"},
      {"utf-8 byte-order mark", "\xEF\xBB\xBF[Strings]\r\n$About=after mark\r\n", "Strings",
       "$About", "d", "after mark"},
      {"byte-order mark only at the start", "[Strings]\n\xEF\xBB\xBF$About=no\n", "Strings",
       "$About", "d", "d"},
      {"binary junk", std::string("\xff\xfe[\0]\n\x01=\x02\n", 10), "Strings", "$About", "d", "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case rewrites the same path, so an answer remembered from the previous case would show
    // up as a failure.
    std::string path = Write(c.content);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    DWORD n =
        GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(n, c.expected.size());
    // Comparing n + 1 bytes takes in the terminating zero, which the returned length leaves out.
    EXPECT_EQ(std::string(buffer, n + 1), c.expected + std::string(1, '\0'));
  }
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndBackslashesSeparateFolders) {
  char buffer[64];
  EXPECT_EQ(GetPrivateProfileStringA("Strings", "$About", "none", buffer, sizeof buffer,
                                     (m_dir + "/missing.str").c_str()),
            4u);
  EXPECT_STREQ(buffer, "none");
  EXPECT_EQ(
      GetPrivateProfileStringA("Strings", "$About", "none", buffer, sizeof buffer, m_dir.c_str()),
      4u);  // a folder, not a file
  Write("[Strings]\n$About=found\n");
  // A backslash is an ordinary character in a Linux file name, so this path finds the file only if
  // the call turns it into a slash; otherwise the default "none" and 4 would come back.
  std::string windowsPath = m_dir + "\\Tessline.str";
  EXPECT_EQ(GetPrivateProfileStringA("Strings", "$About", "none", buffer, sizeof buffer,
                                     windowsPath.c_str()),
            5u);
  EXPECT_STREQ(buffer, "found");
}

// The size counts the terminating zero, so at most size - 1 characters are copied and that number
// is returned: size 8 turns "abcdefgh" into "abcdefg" and 7. The default is cut in the same way,
// "default" into 3 bytes giving "de".
TEST_F(ProfileTest, LongTextsAreCutToTheBuffer) {
  std::string path = Write("[Strings]\n$About=abcdefgh\n[Big]\nk=" + std::string(1 << 20, 'z'));
  struct Cut {
    const char* key;
    const char* section;
    DWORD size;
    std::string expected;
  } cuts[] = {
      {"$About", "Strings", 9, "abcdefgh"}, {"$About", "Strings", 8, "abcdefg"},
      {"$About", "Strings", 5, "abcd"},     {"$About", "Strings", 1, ""},
      {"missing", "Strings", 3, "de"},      {"k", "Big", 600, std::string(599, 'z')},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(std::string(c.key) + " into " + std::to_string(c.size));
    // Four bytes more than the call is told of, to catch a write past the end.
    std::string buffer(c.size + 4, '#');
    DWORD n =
        GetPrivateProfileStringA(c.section, c.key, "default", buffer.data(), c.size, path.c_str());
    EXPECT_EQ(n, c.expected.size());
    // Text, zero and filler add up to size + 4. With size 5, n is 4, so "abcd" and the zero are
    // followed by four untouched '#'.
    EXPECT_EQ(buffer, c.expected + std::string(1, '\0') + std::string(c.size + 3 - n, '#'));
  }
  char untouched = '#';
  // With size 0 there is no room even for the zero, so nothing is written.
  EXPECT_EQ(GetPrivateProfileStringA("Strings", "$About", "d", &untouched, 0, path.c_str()), 0u);
  EXPECT_EQ(untouched, '#');
}

}  // namespace
