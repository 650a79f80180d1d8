// How command lines and parameter texts become argument vectors, and how one text is quoted so
// that it comes back as exactly one argument.
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// One text and the arguments it must split into. Both splitter tests use this shape, but their
// rules differ, so a row cannot simply be moved from one table to the other.
struct SplitCase {
  const char* text;
  Args args;
};

TEST(SplitArguments, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"ab\"c d\"e", {"abc de"}},
      {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
      {R"(\"a)", {"\"a"}},
      {R"(\\"a b")", {R"(\a b)"}},
      {R"(\\\"a)", {R"(\"a)"}},
      {R"("a\\")", {R"(a\)"}},
      {R"("say ""hi""")", {"say \"hi\""}},
      {"\"open", {"open"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitArguments(c.text), c.args) << "text: " << c.text;
  }
}

// In the program part a backslash before a quote is plain text, so "C:\dir\" ends at its second
// quote and keeps the last backslash. SplitArguments would take that quote as a literal one and
// read on.
TEST(SplitCommandLine, TakesTheProgramWithoutBackslashRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {R"(C:\Orv\Dashvane.exe C:\Orv\Tessline.cfg)",
       {R"(C:\Orv\Dashvane.exe)", R"(C:\Orv\Tessline.cfg)"}},
      {R"("C:\Program Files\a.exe" "x y" z)", {R"(C:\Program Files\a.exe)", "x y", "z"}},
      {R"(  "C:\dir\"  a)", {R"(C:\dir\)", "a"}},
      // The program ends at its closing quote; what follows it starts the next argument.
      {R"("exe"arg" one" argtwo)", {"exe", "arg one", "argtwo"}},
      {R"("a b"c)", {"a b", "c"}},
      {R"("unclosed program)", {"unclosed program"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.args) << "text: " << c.text;
  }
}

TEST(QuoteArgument, ComesBackAsExactlyThatOneArgument) {
  const char* texts[] = {"",
                         "page.htm",
                         "C:\\pages\\a b.htm",
                         "C:\\pages\\",
                         "a\" \"b",
                         "\\\"",
                         "\\\\\"x\\\\",
                         "\"",
                         "\"\"",
                         "http://x/?q=\"a b\" & c; rm -rf ~",
                         "tab\there",
                         "  lead and trail  "};
  for (const char* text : texts) {
    const std::string quoted = QuoteArgument(text);
    EXPECT_EQ(SplitArguments(quoted), Args{text}) << "text: " << text << " quoted: " << quoted;
    EXPECT_EQ(SplitArguments("before " + quoted + " after"), (Args{"before", text, "after"}))
        << "text: " << text;
  }
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
  EXPECT_EQ(QuoteArgument(""), "\"\"");
}

}  // namespace
