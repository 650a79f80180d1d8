// How Navigate reads the address it is given: what the engine is asked to load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/control/page_address.h"

namespace {

// Dir() is handed over as the current folder, so the results hang on the files made here and not
// on where the test program runs.
class PageAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnview-address.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    std::filesystem::create_directories(m_dir / "pages" / "sub dir");
    std::ofstream(m_dir / "pages" / "a.htm") << "a";
    std::ofstream(m_dir / "pages" / "sub dir" / "b c.htm") << "b";
    // Has the form of a web host but becomes a file address because it exists, while
    // "example.org", absent here, becomes http.
    std::ofstream(m_dir / "example.com") << "a file named like a host";
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string Dir() const { return m_dir.string(); }

  std::filesystem::path m_dir;
};

TEST_F(PageAddressTest, AddressesWithASchemeAreLoadedAsTheyStand) {
  const char* cases[] = {
      "http://example.com/x", "https://example.com",  "file:///etc/hostname",
      "about:blank",          "view-source:http://x", "HTTP://EXAMPLE.COM",
  };
  for (const char* address : cases) EXPECT_EQ(PageAddressToUri(address, Dir()), address);
}

// The file need not exist: "pages\\missing.htm" still becomes a file address. Blanks turn into
// %20, and "." and ".." steps are folded, so "/pages/../pages/a.htm" ends as "/pages/a.htm".
TEST_F(PageAddressTest, PathsBecomeFileUris) {
  struct Case {
    std::string address;
    std::string uri;
  };
  const std::string base = "file://" + Dir();
  const Case cases[] = {
      {"pages/a.htm", base + "/pages/a.htm"},   // relative to the current folder
      {"pages\\a.htm", base + "/pages/a.htm"},  // backslashes separate folders
      {".\\pages\\sub dir\\b c.htm", base + "/pages/sub%20dir/b%20c.htm"},
      {Dir() + "/pages/a.htm", base + "/pages/a.htm"},  // absolute
      {Dir() + "/pages/../pages/a.htm", base + "/pages/a.htm"},
      {"example.com", base + "/example.com"},           // an existing file wins
      {Dir() + "/missing.htm", base + "/missing.htm"},  // the engine says "not found"
      {"pages\\missing.htm", base + "/pages/missing.htm"},
      {"./missing.htm", base + "/missing.htm"},
      {"missing", base + "/missing"},  // no host in sight
  };
  for (const Case& c : cases) EXPECT_EQ(PageAddressToUri(c.address, Dir()), c.uri) << c.address;
}

// None of these names a file in the folder. A dot in the first part, a port or the name localhost
// marks a host: "intranet:81" goes to the web, while the bare "missing" above becomes a file path.
TEST_F(PageAddressTest, AHostWithoutASchemeIsAnAddressOnTheWeb) {
  struct Case {
    std::string address;
    std::string uri;
  };
  const Case cases[] = {
      {"www.example.org", "http://www.example.org"},
      {"example.org/x/y.htm", "http://example.org/x/y.htm"},
      {"localhost", "http://localhost"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"intranet:81", "http://intranet:81"},
      {"10.0.0.1/status", "http://10.0.0.1/status"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageAddressToUri(c.address, Dir()), c.uri) << c.address;
}

// Joined to the folder like a relative path, an empty address would name the folder itself.
TEST_F(PageAddressTest, TheEmptyAddressIsABlankPage) {
  EXPECT_EQ(PageAddressToUri("", Dir()), "about:blank");
}

}  // namespace
