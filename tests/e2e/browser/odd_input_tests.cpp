// The viewer started with odd but real input, seen as a user sees it: sizes smaller than the
// frame, folders named like options, quotes in file names, sizes far beyond the screen and a
// top-right distance far off to the left. What counts is the page on the screen, the caption,
// the window's place and size read back from X, and what the viewer wrote to stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/browser/viewer_session.h"

namespace {

const Colour kRed{200, 30, 60};
const Colour kGreen{30, 160, 90};
const Colour kBlue{40, 60, 200};
// The private display of tests/support/with-xsession, with openbox and no panel.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// A page of one colour, with its own title and whatever else its head holds.
std::string Page(const std::string& name, const Colour& c, const std::string& head) {
  std::filesystem::create_directories(std::filesystem::path(TestDir() + "/" + name).parent_path());
  return WriteFile(name, "<html><head>" + head + "</head><body style=\"margin:0;background:" +
                             Hex(c) + "\"></body></html>");
}

// Whether the page's colour fills the client area: its corners and its middle.
bool PageFills(ViewerSession& viewer, const Colour& c) {
  const int w = viewer.ClientWidth();
  const int h = viewer.ClientHeight();
  for (int x : {0, w / 2, w - 1}) {
    for (int y : {0, h / 2, h - 1}) {
      if (!(viewer.PixelAt(x, y) == c)) return false;
    }
  }
  return true;
}

void ExpectNoToolkitComplaints(ViewerSession& viewer, const std::string& name) {
  const std::string errors = viewer.Errors();
  EXPECT_EQ(errors.find("-WARNING **"), std::string::npos) << name << ": " << errors;
  EXPECT_EQ(errors.find("-CRITICAL **"), std::string::npos) << name << ": " << errors;
}

TEST(OddInput, ASizeSmallerThanTheFrameShowsThePageAtOnceAndWhenEnlarged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string page = Page("small.html", kRed, "<title>Small page</title>");
  const Case cases[] = {
      {"500 x 0", {page, "/Size=500"}},
      {"0 x 0", {page, "/Size=0,0"}},
      {"300 x -5", {page, "/Size=300,-5"}},
      {"the page's own key",
       {Page("small-key.html", kRed, "<title>Small page</title><!-- tarnview.windowsize=500 -->")}},
  };
  for (const Case& c : cases) {
    ViewerSession viewer(c.args);
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    // The window is as small as X allows: the page fills what there is of it.
    EXPECT_TRUE(WaitUntil([&] { return PageFills(viewer, kRed); }))
        << c.name << ": no page in the " << viewer.ClientWidth() << "x" << viewer.ClientHeight()
        << " client area; at its middle " << Hex(viewer.PixelAt(viewer.ClientWidth() / 2, 0));

    viewer.Resize(400, 300);
    EXPECT_TRUE(WaitUntil([&] { return viewer.ClientWidth() == 400; }, 5))
        << c.name << ": the window is " << viewer.ClientWidth() << " wide";
    EXPECT_TRUE(WaitUntil([&] { return PageFills(viewer, kRed); }))
        << c.name << ": no page after enlarging; at the middle "
        << Hex(viewer.PixelAt(viewer.ClientWidth() / 2, viewer.ClientHeight() / 2));
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == "Small page"; }, 5))
        << c.name << ": the caption is \"" << viewer.Caption() << "\"";
  }
}

TEST(OddInput, FoldersNamedLikeOptionsChangeNothing) {
  // Each folder, read as an option, would make the window keep on top, give it the caption
  // "old" or make it 50 x 50.
  for (const char* folder : {"srv/ontopics", "home/ann/title=old", "pages/size=50,50"}) {
    const std::string page =
        Page(std::string(folder) + "/page.htm", kGreen, "<title>Own title</title>");
    ViewerSession viewer({page});
    ASSERT_NE(viewer.MainWindow(), 0u) << folder;
    EXPECT_TRUE(WaitUntil([&] { return PageFills(viewer, kGreen); })) << folder;
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == "Own title"; }, 5))
        << folder << ": the caption is \"" << viewer.Caption() << "\"";
    EXPECT_FALSE(viewer.IsAbove()) << folder;
    const Frame frame = viewer.OuterRect();
    EXPECT_EQ(frame.w, 400) << folder << ": " << ToString(frame);
    EXPECT_EQ(frame.h, 300) << folder << ": " << ToString(frame);
  }
}

TEST(OddInput, QuotesInAFileNameOpenThatFileAndReadItsKeys) {
  struct Case {
    std::string name;   // in the current folder, as a user types it
    std::string decoy;  // the file that a wrong reading of the name opens
  };
  const Case cases[] = {
      {"my \"quoted\" page.htm", "my "},
      {"'apos blank.htm", "apos blank.htm"},
      {"it's a \"both\" page.htm", "it's a "},
  };
  ASSERT_EQ(chdir(TestDir().c_str()), 0);
  for (const Case& c : cases) {
    Page(c.decoy, kRed, "<title>Wrong file</title><!-- tarnview.windowsize=300,200 -->");
    Page(c.name, kBlue, "<title>Right file</title><!-- tarnview.windowsize=420,320 -->");
    ViewerSession viewer({c.name, "/Pos=40,30"});
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return PageFills(viewer, kBlue); }))
        << c.name << ": at the middle "
        << Hex(viewer.PixelAt(viewer.ClientWidth() / 2, viewer.ClientHeight() / 2));
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == "Right file"; }, 5))
        << c.name << ": the caption is \"" << viewer.Caption() << "\"";
    EXPECT_EQ(ToString(viewer.OuterRect()), ToString(Frame{40, 30, 420, 320})) << c.name;
  }
}

TEST(OddInput, HugeSizesGiveAScreenSizedWindowAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Frame expected;
  };
  const Case cases[] = {
      {"16384 squared", {"/Size=16384,16384"}, {1, 0, kScreenWidth, kScreenHeight}},
      {"40000 squared", {"/Size=40000,40000"}, {1, 0, kScreenWidth, kScreenHeight}},
      {"2147483647 squared", {"/Size=2147483647,2147483647"}, {1, 0, kScreenWidth, kScreenHeight}},
      {"top right from far left", {"/Pos=topright,-2147483648,0"}, {623, 0, 400, 300}},
  };
  const std::string page = Page("huge.html", kGreen, "");
  for (const Case& c : cases) {
    std::vector<std::string> args{page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ViewerSession viewer(args);
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    EXPECT_EQ(ToString(viewer.OuterRect()), ToString(c.expected)) << c.name << ", when mapped";
    EXPECT_TRUE(WaitUntil([&] { return PageFills(viewer, kGreen); })) << c.name;
    EXPECT_EQ(ToString(viewer.OuterRect()), ToString(c.expected)) << c.name << ", with the page";
    ExpectNoToolkitComplaints(viewer, c.name);
  }
}

}  // namespace
