// The command text rebuilt from the arguments a shell hands the viewer.
#include "config/raw_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/command_line.h"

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
      {{"", "/ontop"}, "/ontop"},  // nothing in front of the text
      {{""}, ""},
      {{" lead.htm"}, "\" lead.htm\""},
  };
  for (const RawCase& c : cases) {
    EXPECT_EQ(BuildRawText(c.args), c.expected) << c.expected;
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
