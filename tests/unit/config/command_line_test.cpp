// The command line read into the page and the option values.
#include "config/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "config/macros.h"
#include "platform/text.h"
#include "registry_sandbox.h"

namespace {

// Parses raw command lines and compares the outcome with options built by hand: Present, Page and
// With each add to a default CommandLineOptions, and ExpectSame checks the result field by field.
// GetPageEnd and GetOption also get tables of their own, since the split between page and options
// decides what counts as an option. The macro test writes registry values first and has to reset
// the macros before it parses again. The last test uses random lines, so it checks rules that hold
// for whatever text comes up instead of exact results.
struct LineCase {
  std::string raw;
  CommandLineOptions expected;
};

// The base of every expectation except the one for the empty line, which is compared with plain
// default options.
CommandLineOptions Present() {
  CommandLineOptions o;
  o.bPresent = TRUE;
  return o;
}

CommandLineOptions Page(const std::string& strURL) {
  CommandLineOptions o = Present();
  o.strURL = strURL;
  return o;
}

// The options come in by value, so each case changes its own copy. The callers' lambdas join
// several assignments with the comma operator to stay a single statement.
template <typename F>
CommandLineOptions With(CommandLineOptions o, F change) {
  change(o);
  return o;
}

// A field added to CommandLineOptions must be added here too, or a wrong value in it goes
// unnoticed. The raw line is printed with a mismatch because the tables run in a loop, where the
// source line alone would not tell which case failed.
void ExpectSame(const CommandLineOptions& a, const CommandLineOptions& e, const std::string& raw) {
  EXPECT_EQ(a.bPresent, e.bPresent) << raw;
  EXPECT_EQ(a.bOnTop, e.bOnTop) << raw;
  EXPECT_EQ(a.strTitle, e.strTitle) << raw;
  EXPECT_EQ(a.hRecallWnd, e.hRecallWnd) << raw;
  EXPECT_EQ(a.bHideRecall, e.bHideRecall) << raw;
  EXPECT_EQ(a.strURL, e.strURL) << raw;
  EXPECT_EQ(a.strSize, e.strSize) << raw;
  EXPECT_EQ(a.strPos, e.strPos) << raw;
  EXPECT_EQ(a.strToolbar, e.strToolbar) << raw;
  EXPECT_EQ(a.strStyle, e.strStyle) << raw;
}

// A value runs to the next slash: "/Title=A/B" gives "A". The blank in front of that slash is
// dropped, but a tab there is kept, and so are blanks at the very end of the line. Names match in
// any case and by their beginning, so "/ontopmost" counts as "/ontop", and the first of two equal
// options wins.
TEST(CommandLineTest, ReadsThePageAndEveryOption) {
  const std::string kPage = "C:\\Pages\\a.htm";
  // For /Recall the value is a decimal number, and an H as its last character asks for hiding.
  // "123H " at the end of the line keeps its blank, so the H is not last and bHideRecall stays
  // off. "0x12" reads as 0, and a handle of 0 never hides: 4294967296 is 2 to the 32nd, its low 32
  // bits are 0, so its H has no effect either.
  const std::vector<LineCase> cases = {
      {"", CommandLineOptions{}},
      {kPage + " /Title=Help Topics /Size=500,400",
       With(Page(kPage), [](auto& o) { o.strTitle = "Help Topics", o.strSize = "500,400"; })},
      {kPage + " /TITLE=Help", With(Page(kPage), [](auto& o) { o.strTitle = "Help"; })},
      {kPage + " /Title= Help /ontop",
       With(Page(kPage), [](auto& o) { o.strTitle = " Help", o.bOnTop = TRUE; })},
      {kPage + " /Title=Help  ", With(Page(kPage), [](auto& o) { o.strTitle = "Help  "; })},
      {kPage + " /Title=Help\t/ontop",
       With(Page(kPage), [](auto& o) { o.strTitle = "Help\t", o.bOnTop = TRUE; })},
      {kPage + " /Title=A/B", With(Page(kPage), [](auto& o) { o.strTitle = "A"; })},
      {kPage + " /Title=One /Title=Two", With(Page(kPage), [](auto& o) { o.strTitle = "One"; })},
      {kPage + " /OnTop", With(Page(kPage), [](auto& o) { o.bOnTop = TRUE; })},
      {kPage + " /ontopmost", With(Page(kPage), [](auto& o) { o.bOnTop = TRUE; })},
      {kPage + " /Recall=123H",
       With(Page(kPage), [](auto& o) { o.hRecallWnd = 123, o.bHideRecall = TRUE; })},
      {kPage + " /Recall=123h /Title=X",
       With(Page(kPage),
            [](auto& o) { o.hRecallWnd = 123, o.bHideRecall = TRUE, o.strTitle = "X"; })},
      {kPage + " /Recall=123", With(Page(kPage), [](auto& o) { o.hRecallWnd = 123; })},
      {kPage + " /Recall=123H ", With(Page(kPage), [](auto& o) { o.hRecallWnd = 123; })},
      {kPage + " /Recall=0H", Page(kPage)},
      {kPage + " /Recall=0x12", Page(kPage)},
      {kPage + " /Recall=H", Page(kPage)},
      {kPage + " /Recall= +77h",
       With(Page(kPage), [](auto& o) { o.hRecallWnd = 77, o.bHideRecall = TRUE; })},
      // Beyond 32 bits the handle is the number's low 32 bits.
      {kPage + " /Recall=4294967297", With(Page(kPage), [](auto& o) { o.hRecallWnd = 1; })},
      {kPage + " /Recall=4294967296H", Page(kPage)},
      {kPage + " /Recall=-1", With(Page(kPage), [](auto& o) { o.hRecallWnd = 0xFFFFFFFFu; })},
      {kPage + " /Recall=99999999999999999999999",
       With(Page(kPage), [](auto& o) { o.hRecallWnd = 0xFFFFFFFFu; })},
      {"\"C:\\My Pages\\a.htm\" /ontop",
       With(Page("C:\\My Pages\\a.htm"), [](auto& o) { o.bOnTop = TRUE; })},
      {"'C:\\My Pages\\a.htm' /Size=1,2",
       With(Page("C:\\My Pages\\a.htm"), [](auto& o) { o.strSize = "1,2"; })},
      {"\"C:\\a.htm /ontop", With(Page("C:\\a.htm /ontop"), [](auto& o) { o.bOnTop = TRUE; })},
      {"C:\\a\tb.htm /Pos=center",
       With(Page("C:\\a\tb.htm"), [](auto& o) { o.strPos = "center"; })},
      {"/srv/pages/a.htm /Size=640,480 /Pos=center,center /Toolbar=back,forward,home "
       "/Style=noresize,minimize",
       With(Page("/srv/pages/a.htm"),
            [](auto& o) {
              // The lists stay whole, commas included; splitting them is not part of this parse.
              o.strSize = "640,480", o.strPos = "center,center", o.strToolbar = "back,forward,home",
              o.strStyle = "noresize,minimize";
            })},
      // The first item is the page, also when it looks like an option.
      {"/Size=1,1", Page("/Size=1,1")},
      {"/Size=1,1 /Size=2,2", With(Page("/Size=1,1"), [](auto& o) { o.strSize = "2,2"; })},
  };
  // All fields are compared, so a case that expects a bare Page also proves that no option was
  // picked up.
  for (const LineCase& c : cases) ExpectSame(ParseCommandLine(c.raw), c.expected, c.raw);
}

// Options are looked for only behind the page. In "/srv/ontopics/a.htm /ontop" the page takes the
// first 19 characters, so the "/ontop" inside the folder name is passed over and only the later
// one counts.
TEST(CommandLineTest, FoldersNamedLikeOptionsAreOnlyFolders) {
  const std::vector<LineCase> cases = {
      {"/srv/ontopics/a.htm", Page("/srv/ontopics/a.htm")},
      {"/srv/ontopics/a.htm /ontop",
       With(Page("/srv/ontopics/a.htm"), [](auto& o) { o.bOnTop = TRUE; })},
      {"/home/ann/title=old/a.htm", Page("/home/ann/title=old/a.htm")},
      {"/home/ann/title=old/a.htm /Title=New",
       With(Page("/home/ann/title=old/a.htm"), [](auto& o) { o.strTitle = "New"; })},
      {"/p/size=50,50/pos=9,9/toolbar=home/style=maximize/recall=77h/a.htm",
       Page("/p/size=50,50/pos=9,9/toolbar=home/style=maximize/recall=77h/a.htm")},
      {"/p/size=50,50/a.htm /Size=640,480",
       With(Page("/p/size=50,50/a.htm"), [](auto& o) { o.strSize = "640,480"; })},
      {"\"/home/ann/title=old/a b.htm\" /Size=1,2",
       With(Page("/home/ann/title=old/a b.htm"), [](auto& o) { o.strSize = "1,2"; })},
      {"'/srv/ontopics/a b.htm'", Page("/srv/ontopics/a b.htm")},
      // Options may follow the closing mark at once.
      {"\"/srv/a b.htm\"/Title=T", With(Page("/srv/a b.htm"), [](auto& o) { o.strTitle = "T"; })},
      // A mark that is never closed: the options begin behind the first blank, as before.
      {"\"/srv/ontopics/a b.htm /Pos=3,4",
       With(Page("/srv/ontopics/a b.htm /Pos=3,4"), [](auto& o) { o.strPos = "3,4"; })},
      // An address's own query is part of the page.
      {"http://host/p?/Title=q /Title=T",
       With(Page("http://host/p?/Title=q"), [](auto& o) { o.strTitle = "T"; })},
  };
  for (const LineCase& c : cases) ExpectSame(ParseCommandLine(c.raw), c.expected, c.raw);

  struct EndCase {
    std::string text;
    size_t nEnd;
  };
  // The end is the index just behind the page, with the closing mark counted: "\"a b\" /x" gives
  // 5. Without a closing mark it is the first blank, 2 in "\"a b /x", or the length of the text
  // when there is no blank. A tab does not end the page, and a leading blank gives an empty page
  // that ends at 0.
  const std::vector<EndCase> ends = {
      {"", 0},         {"a.htm", 5}, {"a.htm /x", 5}, {"\"a b\" /x", 5}, {"'a b'/x", 5},
      {"\"a b /x", 2}, {"\"ab", 3},  {" /x", 0},      {"\"\" /x", 2},    {"a\tb /x", 3},
  };
  for (const EndCase& e : ends) EXPECT_EQ(GetPageEnd(e.text), e.nEnd) << e.text;
}

// GetOption searches all the text it is given and knows nothing of a page: it finds "9" inside the
// address's query, which ParseCommandLine leaves to the page. A caller must therefore pass only
// the part behind the page. An absent option and one with an empty value both give "", so the
// result cannot tell them apart.
TEST(CommandLineTest, OptionValueRunsToTheNextSlash) {
  struct Case {
    std::string text, key, expected;
  };
  const std::vector<Case> cases = {
      {"a /Size=1,2 /Pos=3", "/Size=", "1,2"},
      {"a /size=1,2", "/SIZE=", "1,2"},
      {"a /Size=", "/Size=", ""},
      {"a /Size=   /Pos=3", "/Size=", ""},
      {"a", "/Size=", ""},
      {"/x/Size=/y", "/Size=", ""},
      {"http://host/p?/Size=9 /ontop", "/Size=", "9"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetOption(c.text, c.key), c.expected) << c.text;
}

TEST(CommandLineTest, FolderMacrosExpandInThePageAndValuesButNotInTheTitle) {
  SetRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", "/opt/Orv Family");
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Desktop", "/home/u/Desk");
  // Needed after each change of the registry values and before the next parse, so that the macros
  // take the new folders.
  ResetMacrosForTests();

  CommandLineOptions o = ParseCommandLine("$ProgramFilesDir\\a.htm /Title=$DesktopDir");
  EXPECT_EQ(o.strURL, "/opt/Orv");  // the folder's blank ends an unquoted page
  EXPECT_EQ(o.strTitle, "$DesktopDir");

  // Here the marks stand around the macro, so the blank it brings in lies between them and the
  // page stays whole.
  o = ParseCommandLine("\"$ProgramFilesDir\\a.htm\" /Size=$DesktopDir");
  EXPECT_EQ(o.strURL, "/opt/Orv Family\\a.htm");
  EXPECT_EQ(o.strSize, "");  // the expanded folder's first slash ends the value

  // A value without a slash shows that the macro does expand in the size and the position, which
  // the folder above could not show.
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Desktop", "640,480");
  ResetMacrosForTests();
  o = ParseCommandLine("a.htm /Size=$DesktopDir /Pos=$DesktopDir /Title=$DesktopDir");
  EXPECT_EQ(o.strSize, "640,480");
  EXPECT_EQ(o.strPos, "640,480");
  EXPECT_EQ(o.strTitle, "$DesktopDir");

  // A folder that a macro brings into the page sets no option, even where its blank ends an
  // unquoted page.
  SetRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", "/opt/Orv /Size=1,2/x");
  ResetMacrosForTests();
  // The page expands to "/opt/Orv /Size=1,2/x/a.htm" and is cut at the blank. The "/Size=1,2"
  // behind the cut must not count, so the options have to be taken from behind the page as typed,
  // not as expanded; "/Pos=3,4" is found there.
  o = ParseCommandLine("$ProgramFilesDir/a.htm /Pos=3,4");
  EXPECT_EQ(o.strURL, "/opt/Orv");
  EXPECT_EQ(o.strSize, "");
  EXPECT_EQ(o.strPos, "3,4");
}

TEST(CommandLineTest, AnyBytesAndAnyLength) {
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(20261222);
  const std::vector<std::string> pieces = {
      "/", "/Title=", "/recall=", "/Size=", "/POS=",  "/ontop", "\"", "'",
      " ", "$SysDir", "$WinDir",  "H",      "center", "9",      "\t"};
  for (int round = 0; round < 300; ++round) {
    std::string raw;
    // The first 290 rounds join up to 63 parts, the last ten up to 39999, to reach long lines
    // without slowing every round.
    const size_t nParts = rng() % (round < 290 ? 64 : 40000);
    for (size_t i = 0; i < nParts; ++i) {
      if (rng() % 2 == 0) {
        raw += pieces[rng() % pieces.size()];
      } else {
        // Values 1 to 255: a zero byte is left out.
        raw += static_cast<char>(1 + rng() % 255);
      }
    }
    const CommandLineOptions o = ParseCommandLine(raw);
    EXPECT_EQ(o.bPresent, raw.empty() ? FALSE : TRUE);
    // The page is not in this list because it may hold slashes; these five values end at the first
    // one.
    for (const std::string* value :
         {&o.strTitle, &o.strSize, &o.strPos, &o.strToolbar, &o.strStyle}) {
      EXPECT_EQ(value->find('/'), std::string::npos);
    }
    if (o.hRecallWnd == 0) {
      EXPECT_EQ(o.bHideRecall, FALSE);
    }
    // The same search as the parser's rule: the first "/title=" in any case, from the page's end
    // on. The index found in the lower-cased copy is used in raw, which works because both have
    // the same length.
    const size_t nTitle = AnsiLower(raw).find("/title=", GetPageEnd(raw));
    if (nTitle != std::string::npos) {
      // The 7 skips "/title=". Only as many characters as the title has are compared, since a
      // blank before the next slash may have been dropped. The title must match the raw bytes, so
      // a macro in it stays unexpanded.
      EXPECT_EQ(raw.compare(nTitle + 7, o.strTitle.size(), o.strTitle), 0);
    }
  }

  // 16 << 20 is 16,777,216 characters: neither the page nor the search for the option behind it
  // may depend on a fixed buffer size.
  const std::string kLong(16 << 20, 'a');
  const CommandLineOptions o = ParseCommandLine(kLong + " /Title=End");
  EXPECT_EQ(o.strURL, kLong);
  EXPECT_EQ(o.strTitle, "End");
}

}  // namespace
