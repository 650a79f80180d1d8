// The command text rebuilt from the arguments a shell hands the viewer.
#include "config/raw_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "platform/files/file_address.h"
#include "temp_folder.h"

namespace {

struct RawCase {
  std::vector<std::string> args;
  std::string expected;
};

TEST(RawTextTest, QuotesAPageWithBlanksAndJoinsTheRest) {
  const std::vector<RawCase> cases = {
      {{}, ""},
      {{"/srv/pages/a.htm"}, "/srv/pages/a.htm"},
      {{"/srv/pages/a b.htm", "/Title=Help", "/Size=640,480"},
       "\"/srv/pages/a b.htm\" /Title=Help /Size=640,480"},
      {{"\"/srv/a b.htm\""}, "\"/srv/a b.htm\""},             // already quoted
      {{"'/srv/a b.htm'"}, "'/srv/a b.htm'"},                 // quoted with apostrophes
      {{"/srv/a\tb.htm", "/ontop"}, "/srv/a\tb.htm /ontop"},  // only a blank asks for quotes
      {{"a.htm", "/Title=Help Topics"}, "a.htm /Title=Help Topics"},  // later ones as they are
      {{"a.htm", "", "/ontop"}, "a.htm  /ontop"},
      {{"", "/ontop"}, "\"\" /ontop"},  // an empty page stays a page: no option reads as one
      {{""}, ""},
      {{"", ""}, ""},
      {{" lead.htm"}, "\" lead.htm\""},
      {{"\tlead.htm", "/ontop"}, "\"\tlead.htm\" /ontop"},  // control characters in front
      {{"/srv/my \"quoted\" page.htm", "/ontop"},
       "file:///srv/my%20%22quoted%22%20page.htm /ontop"},
      {{"/srv/$WinDir \"x\".htm"}, "file:///srv/%24WinDir%20%22x%22.htm"},  // no macro in it
      {{"/srv/a \"b\"/../c.htm"}, "file:///srv/c.htm"},
      {{"http://h/a \"b\" c", "/ontop"}, "http://h/a%20%22b%22%20c /ontop"},
      // Beginning with a mark and naming no file: the caller's own quoting, as before.
      {{"'/nonexistent/a b.htm'", "/Size=1,2"}, "'/nonexistent/a b.htm' /Size=1,2"},
      {{"\"/nonexistent/a", "b.htm\"", "/ontop"}, "\"/nonexistent/a b.htm\" /ontop"},
  };
  for (const RawCase& c : cases) {
    EXPECT_EQ(BuildRawText(c.args), c.expected) << c.expected;
  }
}

// Whatever the page's name, the joined line reads back the named file, and only the options that
// follow it.
TEST(RawTextTest, EveryFileNameReadsBackAsTheSameFile) {
  const TempFolder folder;
  const std::vector<std::string> names = {
      "plain.htm",
      "a b.htm",
      "my \"quoted\" page.htm",
      "'apos blank.htm",
      "'apos.htm",
      "\"dq.htm",
      "\"dq blank.htm",
      "it's \"both\".htm",
      "\"closed\".htm",
      "'closed' x.htm",
      "ontopics /ontop /Title=old",
      "percent %41 \".htm",
      "localhost:8080/a \"b\".htm",  // a host and a port begin a path, not an address
  };
  for (const std::string& name : names) {
    const std::string path = folder.Write(name, "<title>x</title>");
    for (const std::string& page : {path, name}) {
      ASSERT_EQ(::chdir(folder.path().c_str()), 0);
      const std::string raw = BuildRawText({page, "/Size=1,2"});
      const CommandLineOptions o = ParseCommandLine(raw);
      std::string strFile = o.strURL;
      PathOfFileAddress(o.strURL, strFile);
      EXPECT_EQ(std::filesystem::absolute(strFile), std::filesystem::absolute(path)) << raw;
      EXPECT_EQ(o.strSize, "1,2") << raw;
      EXPECT_EQ(o.bOnTop, FALSE) << raw;
      EXPECT_EQ(o.strTitle, "") << raw;
    }
  }
}

TEST(RawTextTest, FromMainsArgumentsThePageWithBlanksStaysWhole) {
  const char* argv[] = {"tarnview",           "/srv/pages/a b.htm",         "/Title=Help",
                        "/Pos=center,center", "/Toolbar=back,forward,home", "/Recall=12345678H"};
  const std::string raw = BuildRawText(6, argv);
  EXPECT_EQ(raw,
            "\"/srv/pages/a b.htm\" /Title=Help /Pos=center,center /Toolbar=back,forward,home "
            "/Recall=12345678H");
  const CommandLineOptions opts = ParseCommandLine(raw);
  EXPECT_EQ(opts.strURL, "/srv/pages/a b.htm");
  EXPECT_EQ(opts.strTitle, "Help");
  EXPECT_EQ(opts.hRecallWnd, 12345678u);
  EXPECT_EQ(opts.bHideRecall, TRUE);
  EXPECT_EQ(opts.strToolbar, "back,forward,home");

  const char* only[] = {"tarnview"};
  EXPECT_EQ(BuildRawText(1, only), "");
}

}  // namespace
