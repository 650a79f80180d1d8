// Page keys read from real files: values, titles, frames, paths, loops and files that are not
// pages, read back from the viewer state.
#include "config/page_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../support/page_value.h"
#include "config/page_scan.h"
#include "platform/files/file_address.h"
#include "platform/text.h"
#include "recording_desktop.h"
#include "recording_window.h"
#include "temp_folder.h"

namespace {

using namespace std::string_literals;

// The five fields of the viewer state that a page can change. The defaulted comparison checks them
// all at once, so a case also fails when a key alters a field it should leave alone.
struct Result {
  int nWidth, nHeight, nLeft, nTop;
  std::string strTitle;
  bool operator==(const Result&) const = default;
};

// GoogleTest finds this operator through the namespace of Result and prints failed comparisons
// with it instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << r.nWidth << "x" << r.nHeight << " at (" << r.nLeft << "," << r.nTop << ") title \""
            << r.strTitle << "\"";
}

// Nothing changed: the command line's 400 x 300 at (7, 9) and its title.
Result Unchanged(const std::string& strTitle = "") {
  // These numbers must match the ones Read puts into the state; changing one side alone breaks
  // nearly every case.
  return {400, 300, 7, 9, strTitle};
}

class PageReaderTest : public ::testing::Test {
 protected:
  // Builds a new state, layout and reader for each call, so nothing carries over between cases.
  // The reader returns nothing itself: its effect is seen in the state it shares with the layout,
  // which is copied out after ReadPageInfo.
  Result Read(const std::string& strPath, const std::string& strTitle = "") {
    CWindowState state;
    state.m_nWidth = 400;
    state.m_nHeight = 300;
    state.m_nLeft = 7;
    state.m_nTop = 9;
    state.m_strTitle = strTitle;
    const HWND hRecall = 0;
    CWindowLayout layout(state, hRecall, window);
    CPageReader reader(state, layout);
    reader.ReadPageInfo(strPath);
    return {state.m_nWidth, state.m_nHeight, state.m_nLeft, state.m_nTop, state.m_strTitle};
  }

  RecordingDesktop desktop;
  RecordingWindow window;
  TempFolder folder;
};

struct ValueCase {
  std::string text;
  std::string expected;
};

TEST_F(PageReaderTest, ValueSkipsBlanksAndQuotesThenEndsAtQuoteBracketOrLineBreak) {
  // Blanks and double quotes are skipped in any mix before the value; a tab is not, and starts it.
  // In the third case two blanks, two quotes and two more blanks are passed over, then "Value  "
  // runs up to the next quote with its trailing blanks kept. A line break right after the key ends
  // the value at once, so it is empty.
  const std::vector<ValueCase> cases = {
      {"no key here", ""},
      {"<title>", ""},
      {"<title>  \"\"  Value  \" rest", "Value  "},
      {"<title>\tx='y' a=b", "\tx='y' a=b"},
      {"<title>a>b", "a"},
      {"<title>a<b", "a"},
      {"<title>a\r\nb", "a"},
      {"<title>a\nb", "a"},
      {"<title>\nb", ""},
      {"<TITLE>Kept Case</title><title>second", "Kept Case"},
  };
  // No command-line title is given here, so an empty expected value means the title was left
  // empty.
  for (const ValueCase& c : cases) {
    EXPECT_EQ(Read(folder.Write("page.htm", c.text)), Unchanged(c.expected)) << c.text;
  }
}

// One page and the title given on the command line; a title that isn't empty there takes
// precedence over the page's own.
struct PageCase {
  std::string name;
  std::string content;
  std::string strCommandTitle;
  Result expected;
};

TEST_F(PageReaderTest, KeysInCommentsAttributesAndAnyCase) {
  // The centred positions agree with a 1024 x 768 area: (1024 - 400) / 2 = 312 and (768 - 300) / 2
  // = 234. When the page also sets 800 x 600, the result is 112 and 84 although the position key
  // comes first, so the size must be applied before the position. The look-alike bytes 0x1c, 0x1e
  // and 0x0e become "<", ">" and "." when bit 0x20 is set, so lower-casing by setting that bit on
  // every byte would invent keys here.
  const std::vector<PageCase> cases = {
      {"title in capitals", "<HTML><TITLE>My Page</TITLE>", "", {400, 300, 7, 9, "My Page"}},
      {"command line title wins", "<TITLE>My Page</TITLE>", "Hello", Unchanged("Hello")},
      {"title keeps trailing blank", "<title>My Page </title>", "", {400, 300, 7, 9, "My Page "}},
      {"quoted title", "<title>  \"Quoted\" name</title>", "", {400, 300, 7, 9, "Quoted"}},
      {"title then line break", "<title>\nNext</title>", "", Unchanged()},
      {"size in a comment", "<!-- tarnview.windowsize=500,400 -->", "", {500, 400, 7, 9, ""}},
      {"position in an attribute",
       "<meta name=\"tarnview.windowpos=center,center\">",
       "",
       {400, 300, 312, 234, ""}},
      {"keys in capitals",
       "TARNVIEW.WINDOWSIZE=640,480\nTARNVIEW.WINDOWPOS=CENTER,10",
       "",
       {640, 480, 192, 10, ""}},
      {"size only keeps the position", "tarnview.windowsize=800,600", "", {800, 600, 7, 9, ""}},
      {"size is applied before position",
       "tarnview.windowpos=center,center\ntarnview.windowsize=800,600",
       "",
       {800, 600, 112, 84, ""}},
      {"size key then line break", "tarnview.windowsize=\n640,480", "", Unchanged()},
      {"empty file", "", "", Unchanged()},
      {"no keys", "<html><body>plain</body></html>", "Kept", Unchanged("Kept")},
      {"nothing behind a NUL",
       "<title>A</title>\0tarnview.windowsize=640,480"s,
       "",
       {400, 300, 7, 9, "A"}},
      {"NUL first", "\0<title>A</title>"s, "", Unchanged()},
      {"look-alike bytes are no key", "\x1ctitle>A \x1cTITLE\x1e tarnview\x0ewindowsize=1,1", "",
       Unchanged()},
      {"letters of the key in any case", "<TiTlE>Mixed</TiTlE>", "", {400, 300, 7, 9, "Mixed"}},
      {"value to the end of the file",
       "<title>" + std::string(1 << 20, 'x'),
       "",
       {400, 300, 7, 9, std::string(1 << 20, 'x')}},
  };
  for (const PageCase& c : cases) {
    // The same path is rewritten for each case, so anything remembered by file name between reads
    // would show as the previous case's result.
    const std::string path = folder.Write("pages/index.htm", c.content);
    EXPECT_EQ(Read(path, c.strCommandTitle), c.expected) << c.name;
  }
}

TEST_F(PageReaderTest, TitleIsDecodedFromThePagesCharsetAndTheKeysStayBytes) {
  // The expected title is UTF-8, whatever the page's encoding: the single byte 0xE9 becomes 0xC3
  // 0xA9, and 0xE8 becomes 0xC3 0xA8.
  const Result kCafe{640, 480, 7, 9, "Caf\xC3\xA9 cr\xC3\xA8me"};
  const std::string kKeys = "<!-- tarnview.windowsize=640,480 -->";
  // A declared charset counts even when it stands behind the title, so the title can't be decoded
  // for good as soon as it is found. With none declared, bytes that form valid UTF-8 are kept and
  // others are read as code-page text. In iso-8859-2 the byte 0xB1 is U+0105, written 0xC4 0x85; a
  // byte that is invalid in declared UTF-8 turns into U+FFFD, written 0xEF 0xBF 0xBD.
  const std::vector<PageCase> cases = {
      {"charset of a meta element",
       "<meta charset=\"windows-1252\"><title>Caf\xE9 cr\xE8me</title>" + kKeys, "", kCafe},
      {"charset of a Content-Type in capitals",
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=ISO-8859-1\">"
       "<title>Caf\xE9 cr\xE8me</title>" +
           kKeys,
       "", kCafe},
      {"charset after the title",
       "<title>Caf\xE9 cr\xE8me</title>" + kKeys + "<meta charset='windows-1252'>", "", kCafe},
      {"no charset and code-page bytes", "<title>Caf\xE9 cr\xE8me</title>" + kKeys, "", kCafe},
      {"no charset and UTF-8", "<title>Caf\xC3\xA9 cr\xC3\xA8me</title>" + kKeys, "", kCafe},
      {"another code page", "<meta charset=iso-8859-2><title>\xB1</title>", "",
       Unchanged("\xC4\x85")},
      {"UTF-8 declared, a byte that is not", "<meta charset=utf-8><title>Caf\xE9</title>", "",
       Unchanged("Caf\xEF\xBF\xBD")},
      {"a given title is not read again", "<title>Caf\xE9</title>", "Given", Unchanged("Given")},
  };
  for (const PageCase& c : cases) {
    const std::string path = folder.Write("pages/index.htm", c.content);
    EXPECT_EQ(Read(path, c.strCommandTitle), c.expected) << c.name;
  }
  // A frame's title is read with the frame's charset, not the outer page's.
  folder.Write("pages/frame.htm", "<title>Caf\xE9 cr\xE8me</title>" + kKeys);
  // Under the outer page's utf-8 the frame's 0xE9 would come out as U+FFFD, so kCafe is reached
  // only if the frame is judged on its own.
  const std::string outer = folder.Write(
      "pages/index.htm", "<meta charset=utf-8><frame src=\"frame.htm\"><title>Outer</title>");
  EXPECT_EQ(Read(outer), kCafe);
}

// A small site in which the page read first is index.htm; the other entries are frame targets or
// decoys that must not be reached.
struct FrameCase {
  std::string name;
  std::map<std::string, std::string> files;  // below the scratch folder; index.htm is the page
  Result expected;
};

TEST_F(PageReaderTest, FollowsTheFirstFrameOnly) {
  // The two pages differ in both title and size, so the result tells which page was used and
  // whether the two were mixed.
  const std::string kMain = "<title>Main</title> tarnview.windowsize=640,480";
  const std::string kIndexKeys = "<title>Index</title> tarnview.windowsize=111,111";
  // Once a frame with a target is found, the outer page's own keys no longer count, even if the
  // target can't be opened: those cases give Unchanged, not "Index". An unquoted target runs to
  // the bracket, so "main.htm name=x" is the file looked for. An empty target, or a tag where
  // another attribute precedes src, is no frame at all, and the page's own keys apply.
  // "/inner.htm" is looked up below the page's folder, not at the root of the file system.
  const std::vector<FrameCase> cases = {
      {"capital SRC in quotes, then NAME",
       {{"index.htm", "<FRAMESET><FRAME SRC=\"Main.htm\" NAME=\"m\">" + kIndexKeys},
        {"Main.htm", kMain}},
       {640, 480, 7, 9, "Main"}},
      {"target case is kept",
       {{"index.htm", "<frame src=\"Main.htm\">" + kIndexKeys}, {"main.htm", kMain}},
       Unchanged()},
      {"unquoted value runs on to the next attribute",
       {{"index.htm", "<frame src=main.htm name=x>" + kIndexKeys}, {"main.htm", kMain}},
       Unchanged()},
      {"apostrophes stay part of the target",
       {{"index.htm", "<frame src='main.htm'>" + kIndexKeys}, {"main.htm", kMain}},
       Unchanged()},
      {"name before src does not match",
       {{"index.htm", "<frame name=x src=main.htm>" + kIndexKeys}, {"main.htm", kMain}},
       {111, 111, 7, 9, "Index"}},
      {"empty target is not followed",
       {{"index.htm", "<frame src=\"\">" + kIndexKeys}, {"main.htm", kMain}},
       {111, 111, 7, 9, "Index"}},
      {"only the first frame",
       {{"index.htm", "<frame src=\"a.htm\"><frame src=\"main.htm\">"},
        {"a.htm", "<title>A</title>"},
        {"main.htm", kMain}},
       {400, 300, 7, 9, "A"}},
      {"missing target gives nothing at all",
       {{"index.htm", "<frame src=\"gone.htm\">" + kIndexKeys}},
       Unchanged()},
      {"nested frames take each target's folder",
       {{"index.htm", "<frame src=\"sub/a.htm\">"},
        {"sub/a.htm", "<frame src=\"b.htm\">"},
        {"sub/b.htm", kMain},
        {"b.htm", "<title>Wrong folder</title>"}},
       {640, 480, 7, 9, "Main"}},
      {"backslash in the target",
       {{"index.htm", "<frame src=\"sub\\a.htm\">"}, {"sub/a.htm", kMain}},
       {640, 480, 7, 9, "Main"}},
      {"absolute target is joined to the folder",
       {{"index.htm", "<frame src=\"/inner.htm\">"}, {"inner.htm", kMain}},
       {640, 480, 7, 9, "Main"}},
  };
  for (const FrameCase& c : cases) {
    // Each case gets a folder of its own, since a main.htm left from another case could satisfy a
    // target that should be missing.
    const TempFolder site;
    for (const auto& [name, content] : c.files) site.Write(name, content);
    EXPECT_EQ(Read(site / "index.htm"), c.expected) << c.name;
  }
}

// What reading the whole text at once gives: the keys' values by the model, applied.
Result WholeText(std::string content) {
  // Cuts the text at the first NUL, as the reader does. Without one, find gives npos, the larger
  // of the two, and the size stays as it is.
  content.resize(std::min(content.size(), content.find('\0')));
  // Lower-casing keeps the length, so a place found in this copy is the same place in the original
  // text.
  const std::string search = AnsiLower(content);
  Result r = Unchanged();
  // A size without a comma leaves the height at 0. Positions aren't modelled, so the block cases
  // below must not contain a position key.
  const std::string size = PageValue(search, search, "tarnview.windowsize=");
  if (!size.empty()) {
    r.nWidth = CWindowLayout::ParseCoord(size.substr(0, size.find(',')), 0);
    r.nHeight = size.find(',') == std::string::npos
                    ? 0
                    : CWindowLayout::ParseCoord(size.substr(size.find(',') + 1), 0);
  }
  // The key is matched in the lowered copy but the value comes from the original, which keeps the
  // title's case.
  r.strTitle = PageValue(search, content, "<title>");
  return r;
}

TEST_F(PageReaderTest, KeysAndValuesAcrossReadingBlocks) {
  const size_t kBlock = kScanBlock;
  std::vector<std::pair<std::string, std::string>> cases;
  // The size key is 20 bytes long and its value 7. Starting 26 bytes before the block end leaves
  // only the final "0" for the next block; starting one byte after it puts the whole key there.
  // The steps between move the block end through every place inside key and value.
  for (size_t n = kBlock - 26; n <= kBlock + 1; ++n) {
    cases.emplace_back("size key at " + std::to_string(n),
                       std::string(n, 'x') + "TarnView.WindowSize=640,480\n");
  }
  // The 7-byte title key moves over the block end in the same way. At kBlock - 9 the key and both
  // blanks fill the block, and the quote opens the next one.
  for (size_t n = kBlock - 9; n <= kBlock + 1; ++n) {
    cases.emplace_back("title key at " + std::to_string(n),
                       std::string(n, 'y') + "<title>  \"Split Title\"");
  }
  // The key and the value together take 2 * kBlock + 14 bytes, so the closing tag lies in the
  // third block and the value has to be gathered from three reads.
  cases.emplace_back("value through three blocks",
                     "<TITLE>" + std::string(2 * kBlock + 7, 'T') + "</TITLE>");
  // The key ends exactly with the first block. The blanks fill the whole second block and three
  // bytes of the third, so skipping has to carry on across reads before any of the value is seen.
  cases.emplace_back(
      "blanks and quotes through a block end",
      std::string(kBlock - 7, 'z') + "<title>" + std::string(kBlock + 3, ' ') + "\"\"Late");
  // The first key is itself split after four bytes, and its value runs on through the letters b to
  // the second tag. That second title must not replace it.
  cases.emplace_back(
      "first of two titles in different blocks",
      std::string(kBlock - 4, 'a') + "<title>First" + std::string(kBlock, 'b') + "<title>Second");
  // The s suffix keeps the NUL and the text behind it in the literal; a plain literal would stop
  // there and the case would test nothing.
  cases.emplace_back("NUL just after a block end",
                     std::string(kBlock + 3, 'c') + "\0<title>Hidden"s);
  cases.emplace_back("NUL ends a value", std::string(kBlock - 3, 'd') + "<title>Cut\0Rest"s);
  for (const auto& [name, content] : cases) {
    const std::string path = folder.Write("pages/big.htm", content);
    EXPECT_EQ(Read(path), WholeText(content)) << name;
  }
  // The model and the reader would also agree if both found nothing, so two results are checked
  // against fixed values. Both pick a case by its place: index 3 must stay a size case, and the
  // NUL case must stay last.
  EXPECT_EQ(Read(folder.Write("pages/big.htm", cases[3].second)).nWidth, 640);
  EXPECT_EQ(Read(folder.Write("pages/big.htm", cases.back().second)).strTitle, "Cut");
}

TEST_F(PageReaderTest, PageFolderEndsAtTheLastSlashOrBackslash) {
  // The frame's target is the probe: "A" can be read only if the page's folder was cut off at the
  // right separator.
  folder.Write("pages/index.htm", "<frame src=\"a.htm\">");
  folder.Write("pages/a.htm", "<title>A</title>");
  const std::string root = folder.path().string();
  // In the second path the last separator is a backslash. Cutting at the last slash instead would
  // look for a.htm in the root folder, where there is none.
  const std::vector<std::string> paths = {
      root + "/pages/index.htm",
      root + "/pages\\index.htm",
      root + "\\pages\\index.htm",
      root + "/pages//index.htm",
  };
  for (const std::string& path : paths) {
    EXPECT_EQ(Read(path).strTitle, "A") << path;
  }
}

TEST_F(PageReaderTest, FramesThatLeadBackEndTheReading) {
  // In each ring the titles along the way are ignored too, so the result is Unchanged rather than
  // "I" or "B". The target "./index.htm" is the same file under another spelling, which a
  // comparison of plain path strings would miss.
  const std::vector<FrameCase> cases = {
      {"page frames itself",
       {{"index.htm", "<frame src=\"index.htm\"><title>I</title>"}},
       Unchanged()},
      {"through another name",
       {{"index.htm", "<frame src=\"./index.htm\"><title>I</title>"}},
       Unchanged()},
      {"two pages in a ring",
       {{"index.htm", "<frame src=\"b.htm\"><title>I</title>"},
        {"b.htm", "<frame src=\"index.htm\"><title>B</title>"}},
       Unchanged()},
  };
  for (const FrameCase& c : cases) {
    const TempFolder site;
    for (const auto& [name, content] : c.files) site.Write(name, content);
    EXPECT_EQ(Read(site / "index.htm"), c.expected) << c.name;
  }

  const TempFolder site;
  site.Write("a.htm", "<frame src=\"link.htm\"><title>A</title>");
  // The link gives the page a second name that tidying up the path text doesn't reveal; only
  // resolving the link or comparing the files themselves does.
  std::filesystem::create_symlink(site / "a.htm", site / "link.htm");
  EXPECT_EQ(Read(site / "a.htm"), Unchanged()) << "a symbolic link back to the page";
}

TEST_F(PageReaderTest, FramesAreFollowedThirtyTwoLevelsDeep) {
  // The values stand on both sides of a limit of 32: 31 and 32 must reach the last page, 33 must
  // not, and 200 goes far past it. If kMaxFrameDepth changes, these need to move with it, or the
  // edge is no longer covered.
  for (const int nLevels : {1, 31, 32, 33, 200}) {
    const TempFolder site;
    // Writes f0 to f(n-1), each framing the next, and then f(n) with the only size key. Reading f0
    // therefore takes exactly n frame steps to find it.
    for (int i = 0; i < nLevels; ++i) {
      site.Write("f" + std::to_string(i) + ".htm",
                 "<frame src=\"f" + std::to_string(i + 1) + ".htm\">");
    }
    site.Write("f" + std::to_string(nLevels) + ".htm", "tarnview.windowsize=640,480");
    const Result expected =
        nLevels <= CPageReader::kMaxFrameDepth ? Result{640, 480, 7, 9, ""} : Unchanged();
    EXPECT_EQ(Read(site / "f0.htm"), expected) << nLevels << " levels";
  }
}

TEST_F(PageReaderTest, WhatIsNotAReadableFileGivesNothing) {
  folder.Write("pages/index.htm", "<title>I</title>");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a reader
  // that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((folder / "pipe.htm").c_str(), 0600), 0);
  folder.Write("frames-folder.htm", "<frame src=\"pages\"><title>F</title>");
  // /dev/null has no content and /dev/zero has no end, so reading the latter to its end would
  // never finish. The folder framed by frames-folder.htm is refused like one named directly, and
  // the outer title "F" is not used in its place.
  const std::vector<std::string> paths = {
      folder / "missing.htm",
      folder / "pages",
      folder / "pages/",
      folder / "pipe.htm",
      folder / "frames-folder.htm",
      "/dev/null",
      "/dev/zero",
      "/proc/self/mem",  // a regular file whose reading fails
      "http://example.com/index.htm",
      "",
  };
  for (const std::string& path : paths) {
    // The command-line title makes sure that a failed read leaves the given values in place
    // instead of clearing them.
    EXPECT_EQ(Read(path, "Cmd"), Unchanged("Cmd")) << path;
  }
}

TEST_F(PageReaderTest, APageNamedByItsFileAddressIsReadFromItsFile) {
  // The blanks and quotes in the name must be escaped in an address, so the file is found only if
  // the escapes are decoded again.
  const std::string page =
      folder.Write("my \"quoted\" page.htm", "tarnview.windowsize=640,480<title>Q</title>");
  // The frame's target is written with a plain blank and joined to the folder taken from the
  // address, which works only once that folder is decoded.
  folder.Write("frames 'x'/index.htm", "<frame src=\"a b.htm\">");
  folder.Write("frames 'x'/a b.htm", "<title>Frame</title>");
  const std::string escaped = FileAddressOf(page).substr(7);  // "/tmp/...": the path, escaped
  struct Case {
    std::string address;
    Result expected;
  };
  // An empty host and "localhost" both mean this machine, and the scheme may be in any case.
  // Another host, the broken escape "%zz", an address without an absolute path and the http scheme
  // all leave the state unchanged, even where the path part names a file that exists.
  const std::vector<Case> cases = {
      {FileAddressOf(page), {640, 480, 7, 9, "Q"}},
      {"file://localhost" + escaped, {640, 480, 7, 9, "Q"}},
      {"FILE://" + escaped, {640, 480, 7, 9, "Q"}},
      {FileAddressOf(folder / "frames 'x'/index.htm"), {400, 300, 7, 9, "Frame"}},
      {"file://elsewhere" + escaped, Unchanged()},
      {"file://" + escaped + "%zz", Unchanged()},
      {"file:relative.htm", Unchanged()},
      {"http://localhost" + escaped, Unchanged()},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.address), c.expected) << c.address;
}

TEST_F(PageReaderTest, AnUnreadableFileGivesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = folder.Write("locked.htm", "<title>Locked</title>");
  // Mode 0 takes the read permission from the owner as well, so opening fails for the user running
  // the test.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(Read(path), Unchanged());
}

}  // namespace

namespace {

TEST(PageScanTest, LowerCasesOnlyAToZ) {
  // Three rounds of all 256 byte values make 768 bytes, enough for each value to occur well inside
  // the text and not only near an end.
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  }
  // Dropping 0 to 8 leading bytes moves every value through all eight offsets of an 8-byte group
  // and gives lengths from 768 down to 760, so every possible remainder at the end occurs. Code
  // that handles several bytes at a time must agree with AnsiLower in each case.
  for (size_t start = 0; start < 9; ++start) {
    const std::string in = bytes.substr(start);
    // LowerAscii gets only a pointer and a length, so the output must already have its full size.
    std::string out(in.size(), '\0');
    LowerAscii(in.data(), out.data(), in.size());
    EXPECT_EQ(out, AnsiLower(in)) << "from byte " << start;
  }
}

}  // namespace
