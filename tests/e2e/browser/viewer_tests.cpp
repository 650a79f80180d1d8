// The viewer program with its browser pane, on a private display with a window manager: the
// page drawn below the buttons, the caption after each load, Back, Forward and Home, the
// version-1 fallback, the message box when there is no engine, and scripts while it runs.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/browser/viewer_session.h"

namespace {

const Colour kRed{200, 30, 60};
const Colour kGreen{30, 160, 90};
const Colour kBlue{40, 60, 200};
const std::string kVersion2Key =
    "HKLM\\Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";
const std::string kVersion1Key =
    "HKLM\\Software\\Classes\\CLSID\\{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}\\InprocServer32";
const std::string kInternetSettings =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A page of one colour; a click anywhere on it follows the link when there is one.
std::string Page(const std::string& name, const Colour& c, const std::string& head = "",
                 const std::string& link = "") {
  std::string body = link.empty() ? std::string()
                                  : "<a href=\"" + link +
                                        "\" style=\"display:block;width:100%;height:100vh\"></a>";
  return WriteFile(name, "<html><head>" + head + "</head><body style=\"margin:0;background:" +
                             Hex(c) + "\">" + body + "</body></html>");
}

std::string RegGet(const std::string& key, const std::string& name) {
  std::string out = RunProgram({RegToolPath(), "get", key, name});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Checks that the page fills the client area from row top down, and nothing above it.
void ExpectPageFrom(ViewerSession& viewer, const Colour& c, int top) {
  int w = viewer.ClientWidth();
  int h = viewer.ClientHeight();
  for (int x : {2, w / 2, w - 3}) {
    for (int y : {top, (top + h) / 2, h - 2}) {
      EXPECT_EQ(viewer.PixelAt(x, y), c) << "page missing at " << x << "," << y;
    }
    for (int y = 0; y < top; ++y) {
      EXPECT_NE(viewer.PixelAt(x, y), c) << "page above its place at " << x << "," << y;
    }
  }
}

// GTK, GDK and GLib log their warnings and criticals as "<domain>-WARNING **" and
// "<domain>-CRITICAL **"; a run the viewer handles well logs none.
void ExpectNoToolkitComplaints(ViewerSession& viewer) {
  std::string errors = viewer.Errors();
  EXPECT_EQ(errors.find("-WARNING **"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("-CRITICAL **"), std::string::npos) << errors;
}

// The button row's height: where the page begins, once it is drawn.
int PageTop(ViewerSession& viewer, const Colour& c) {
  int w = viewer.ClientWidth();
  WaitUntil([&] { return viewer.PixelAt(w / 2, viewer.ClientHeight() - 2) == c; });
  return viewer.FirstRowWith(c, w / 2);
}

TEST(BrowserPane, DrawsThePageBelowTheButtonsAndNowhereAbove) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool bButtons;
  };
  const Case cases[] = {
      {"three buttons", {"/Toolbar=back,forward,home"}, true},
      {"home only", {"/Toolbar=home"}, true},
      {"no buttons", {}, false},
  };
  const std::string page = Page("fill.html", kRed);
  for (const Case& c : cases) {
    std::vector<std::string> args{page, "/Size=500,400"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ViewerSession viewer(args);
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    int top = PageTop(viewer, kRed);
    ASSERT_GE(top, 0) << c.name << ": the page never appeared";
    if (c.bButtons) {
      EXPECT_GT(top, 10) << c.name;
      EXPECT_LT(top, 60) << c.name;
    } else {
      EXPECT_EQ(top, 0) << c.name;
    }
    ExpectPageFrom(viewer, kRed, top);
  }
}

TEST(BrowserPane, ShowsPagesNamedRelativeToItsCurrentFolder) {
  std::filesystem::create_directories(TestDir() + "/sub");
  Page("rel.html", kGreen);
  Page("sub/deep.html", kBlue);
  ASSERT_EQ(chdir(TestDir().c_str()), 0);
  struct Case {
    std::string page;
    Colour colour;
  };
  const Case cases[] = {
      {"rel.html", kGreen},
      {"sub\\deep.html", kBlue},  // backslashes separate folders
      {"./sub/../rel.html", kGreen},
  };
  for (const Case& c : cases) {
    ViewerSession viewer({c.page, "/Size=300,200"});
    ASSERT_NE(viewer.MainWindow(), 0u) << c.page;
    EXPECT_TRUE(WaitUntil([&] { return viewer.PixelAt(150, 100) == c.colour; })) << c.page;
  }
}

TEST(BrowserPane, CaptionIsTheViewersTitleAfterEachLoad) {
  // The page retitles itself after loading, then turns green to show that its script ran.
  const std::string retitle =
      "<script>window.onload=function(){document.title='Changed by the page';"
      "setTimeout(function(){document.body.style.background='" +
      Hex(kGreen) + "';},50);};</script>";
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> options;
    std::string caption;
  };
  const Case cases[] = {
      {"given title",
       Page("given.html", kRed, "<title>Own title</title>" + retitle),
       {"/Title=Given title"},
       "Given title"},
      {"page's title",
       Page("own.html", kRed, "<title>Own title</title>" + retitle),
       {},
       "Own title"},
      {"no title", Page("none.html", kRed, retitle), {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{c.page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ViewerSession viewer(args);
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    int w = viewer.ClientWidth();
    EXPECT_TRUE(WaitUntil([&] {
      return viewer.PixelAt(w / 2, viewer.ClientHeight() / 2) == kGreen;
    })) << c.name
        << ": the page's script did not run";
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == c.caption; }, 5)) << c.name;
    EXPECT_EQ(viewer.Caption(), c.caption) << c.name;
  }
}

TEST(BrowserPane, BackForwardAndHomeWalkThePages) {
  const std::string home = Page("walk-a.html", kRed, "<title>A</title>", "walk-b.html");
  Page("walk-b.html", kGreen, "<title>B</title>", "walk-c.html");
  Page("walk-c.html", kBlue, "<title>C</title>");
  ViewerSession viewer({home, "/Title=Walk", "/Size=500,400", "/Toolbar=back,forward,home"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  int top = PageTop(viewer, kRed);
  ASSERT_GT(top, 0);

  enum Action { kBack, kForward, kHome, kFollowLink };
  struct Step {
    const char* name;
    Action action;
    Colour colour;
  };
  const Step steps[] = {
      {"back with no history", kBack, kRed},
      {"forward with no history", kForward, kRed},
      {"link to B", kFollowLink, kGreen},
      {"link to C", kFollowLink, kBlue},
      {"back to B", kBack, kGreen},
      {"back to A", kBack, kRed},
      {"back past the first page", kBack, kRed},
      {"forward to B", kForward, kGreen},
      {"home", kHome, kRed},
      {"back from home to B", kBack, kGreen},
  };
  int w = viewer.ClientWidth();
  int midY = (top + viewer.ClientHeight()) / 2;
  for (const Step& s : steps) {
    switch (s.action) {
      case kBack:
        viewer.Click(38, top / 2);
        break;
      case kForward:
        viewer.Click(113, top / 2);
        break;
      case kHome:
        viewer.Click(188, top / 2);
        break;
      case kFollowLink:
        viewer.Click(w / 2, midY);
        break;
    }
    if (s.colour == viewer.PixelAt(w / 2, midY)) {
      // Nothing is to change: give a wrong move the time to show.
      WaitUntil([] { return false; }, 0.7);
    }
    EXPECT_TRUE(WaitUntil([&] { return viewer.PixelAt(w / 2, midY) == s.colour; }, 10))
        << s.name << ": " << Hex(viewer.PixelAt(w / 2, midY));
    EXPECT_EQ(viewer.Windows().size(), 1u) << s.name << ": something more was shown";
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == "Walk"; }, 5)) << s.name;
  }
  EXPECT_TRUE(viewer.Running());
}

TEST(BrowserPane, APageRightClickOpensTheViewersOwnMenu) {
  ViewerSession viewer({Page("menu.html", kGreen), "/Size=400,300"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  int w = viewer.ClientWidth();
  int h = viewer.ClientHeight();
  ASSERT_TRUE(WaitUntil([&] { return viewer.PixelAt(w / 2, h / 2) == kGreen; }));
  RunProgram({"xdotool", "mousemove", "--window", std::to_string(viewer.MainWindow()),
              std::to_string(w / 4), std::to_string(h / 4), "click", "3"});
  // The menu opens at the pointer, over the page.
  EXPECT_TRUE(WaitUntil([&] { return viewer.PixelAt(w / 4 + 30, h / 4 + 10) != kGreen; }, 10));
  // "Close" is the system menu's, not the engine's: the viewer ends.
  RunProgram({"xdotool", "key", "c"});
  EXPECT_TRUE(viewer.WaitForExit(10));
  EXPECT_EQ(viewer.ExitStatus(), 0);
  // Neither the menu's popup nor the page's end at exit has anything to complain about.
  ExpectNoToolkitComplaints(viewer);
}

TEST(BrowserPane, AWindowDestroyedByAnotherClientEndsTheRun) {
  ViewerSession viewer({Page("destroyed.html", kBlue), "/Size=400,300"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  int w = viewer.ClientWidth();
  int h = viewer.ClientHeight();
  ASSERT_TRUE(WaitUntil([&] { return viewer.PixelAt(w / 2, h / 2) == kBlue; }));
  // XDestroyWindow from another connection, as a window killer does.
  RunProgram({"xdotool", "windowclose", std::to_string(viewer.MainWindow())});
  EXPECT_TRUE(viewer.WaitForExit(10)) << "the viewer runs on without its window";
  EXPECT_EQ(viewer.ExitStatus(), 0);
  ExpectNoToolkitComplaints(viewer);
}

// The start's steps in the debug output, each "start: <step> at <ms> ms" after main began.
std::vector<std::pair<std::string, double>> StartSteps(const std::string& errors) {
  std::vector<std::pair<std::string, double>> steps;
  const std::string mark = "start: ";
  for (size_t at = errors.find(mark); at != std::string::npos; at = errors.find(mark, at + 1)) {
    size_t end = errors.find('\n', at);
    std::string line = errors.substr(at + mark.size(), end - at - mark.size());
    size_t sep = line.rfind(" at ");
    if (sep == std::string::npos) continue;
    steps.emplace_back(line.substr(0, sep), std::stod(line.substr(sep + 4)));
  }
  return steps;
}

// The processors this process may run on, which a viewer it starts inherits.
cpu_set_t OwnProcessors() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof(cpus), &cpus);
  return cpus;
}

TEST(BrowserPane, DebugOutputTimesEachStepOfTheStart) {
  setenv("G_MESSAGES_DEBUG", "tarnview", 1);
  // Every start cold: no spare viewer serves the second.
  RegSet("HKCU\\Software\\Orrinvale\\Tarnview", "ResidentSeconds", "REG_DWORD", "0");
  const cpu_set_t all = OwnProcessors();
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two);
  }
  struct Case {
    const char* name;
    const cpu_set_t* pProcessors;
  };
  for (const Case& c : {Case{"every processor", &all}, Case{"two processors", &two}}) {
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), c.pProcessors), 0) << c.name;
    ViewerSession viewer({Page("steps.html", kGreen), "/Size=400,300"});
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), &all), 0) << c.name;
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    ASSERT_TRUE(WaitUntil([&] {
      return viewer.Errors().find("start: load finished") != std::string::npos;
    })) << c.name;
    std::vector<std::pair<std::string, double>> steps = StartSteps(viewer.Errors());
    auto timeOf = [&](const std::string& step) {
      for (const auto& [name, ms] : steps) {
        if (name == step) return ms;
      }
      ADD_FAILURE() << c.name << ": no step \"" << step << "\" in:\n" << viewer.Errors();
      return -1.0;
    };
    // The main thread's steps come in this order. With more than two processors, the engine's
    // load runs beside the theme's reading and the blank page that starts the engine's web
    // process is asked for before the window is built; with two, the load runs beside the
    // window's build, and the control takes the engine when it is made.
    std::vector<std::string> mainThread = {"main", "toolkit started"};
    if (CPU_COUNT(c.pProcessors) > 2) {
      mainThread.insert(mainThread.end(),
                        {"engine library taken", "blank page asked", "window built"});
    } else {
      mainThread.insert(mainThread.end(), {"window built", "engine library taken"});
    }
    mainThread.insert(mainThread.end(), {"web view made", "navigation asked", "load started",
                                         "load committed", "load finished"});
    double previous = -1;
    for (const std::string& step : mainThread) {
      double ms = timeOf(step);
      EXPECT_GE(ms, previous) << c.name << ": " << step;
      previous = ms;
    }
    EXPECT_EQ(timeOf("main"), 0.0) << c.name;
    EXPECT_LE(timeOf("toolkit started"), timeOf("engine library load begun")) << c.name;
    EXPECT_LE(timeOf("engine library load begun"), timeOf("engine library loaded")) << c.name;
    EXPECT_LE(timeOf("engine library loaded"), timeOf("engine library taken")) << c.name;
    EXPECT_GE(timeOf("window mapped"), timeOf("window built")) << c.name;
    // Every step is logged once.
    EXPECT_EQ(steps.size(), mainThread.size() + 3) << c.name << ":\n" << viewer.Errors();
  }
}

TEST(BrowserPane, FollowsTheWindowsSizeWithEitherControl) {
  struct Case {
    const char* name;
    const char* version2Library;
    const char* engine;  // the library the process has loaded
    const char* notLoaded;
  };
  const Case cases[] = {
      {"version 2", "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.1", "libwebkit2gtk-4.0"},
      {"version 1", "nosuch.so", "libwebkit2gtk-4.0", "libwebkit2gtk-4.1"},
  };
  const std::string page = Page("size.html", kBlue);
  for (const Case& c : cases) {
    RegSet(kVersion2Key, "", "REG_SZ", c.version2Library);
    ViewerSession viewer({page, "/Size=400,300", "/Toolbar=back,forward,home"});
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    int top = PageTop(viewer, kBlue);
    ASSERT_GT(top, 0) << c.name;
    ExpectPageFrom(viewer, kBlue, top);
    EXPECT_TRUE(viewer.HasLibrary(c.engine)) << c.name;
    EXPECT_FALSE(viewer.HasLibrary(c.notLoaded)) << c.name;

    // Larger, then smaller than at first: once the resize has come to rest the page fills
    // the new client area.
    struct Size {
      int cx, cy;
    };
    for (Size size : {Size{600, 450}, Size{320, 240}}) {
      viewer.Resize(size.cx, size.cy);
      EXPECT_TRUE(WaitUntil([&] { return viewer.ClientWidth() == size.cx; }, 5))
          << c.name << ": the window is " << viewer.ClientWidth() << " wide, not " << size.cx;
      EXPECT_TRUE(WaitUntil([&] {
        int w = viewer.ClientWidth();
        int h = viewer.ClientHeight();
        return viewer.PixelAt(w - 3, h - 3) == kBlue && viewer.PixelAt(w - 3, top) == kBlue;
      })) << c.name;
      ExpectPageFrom(viewer, kBlue, top);
    }
  }
}

TEST(BrowserPane, ShowsTheMessageWhenNoControlCanBeMadeAndStaysOpen) {
  RegSet(kVersion2Key, "", "REG_SZ", "nosuch.so");
  RegSet(kVersion1Key, "", "REG_SZ", "nosuch-either.so");
  ViewerSession viewer({Page("never.html", kRed), "/Title=Never shown", "/Size=400,300"});
  ASSERT_NE(viewer.MainWindow(), 0u);

  // Every message box is closed as a user would; the viewer's own window then stays.
  int nBoxes = 0;
  Window main = 0;
  WaitUntil([&] {
    for (Window w : viewer.Windows()) {
      std::string name = RunProgram({"xdotool", "getwindowname", std::to_string(w)});
      if (name == "<No document>\n") {
        main = w;
      } else if (nBoxes < 5) {
        ++nBoxes;
        RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(w), "key", "Return"});
      }
    }
    return main != 0 && viewer.Windows().size() == 1;
  });
  EXPECT_GE(nBoxes, 1) << "no message box was shown";
  EXPECT_NE(main, 0u) << "the viewer's window is gone";
  EXPECT_TRUE(viewer.Running());
  EXPECT_EQ(viewer.Windows().size(), 1u);

  // Each class id's reason is said once, however often the viewer tries again: the class id,
  // the library and the loader's own words.
  const std::string errors = viewer.Errors();
  for (const auto& [clsid, library] :
       {std::pair{"{8856F961-340A-11D0-A96B-00C04FD705A2}", "nosuch.so"},
        std::pair{"{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}", "nosuch-either.so"}}) {
    const std::string said =
        std::string("browser control ") + clsid + " is not available: its library " + library +
        " could not be loaded: " + library + ": cannot open shared object file";
    EXPECT_EQ(Occurrences(errors, said), 1u) << said << "\nin:\n" << errors;
  }
}

TEST(BrowserPane, HoldsScriptsOnWhileItRunsAndPutsThemBack) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no value
    const char* after;
  };
  const Case cases[] = {
      {"off before", "00 00 00 00", "00 00 00 00"},
      {"on before", "01 00 00 00", "01 00 00 00"},
      {"none before", nullptr, "00 00 00 00"},
  };
  const std::string page =
      Page("script.html", kRed,
           "<script>window.onload=function(){document.body.style.background='" + Hex(kGreen) +
               "';};</script>");
  for (const Case& c : cases) {
    RunProgram({RegToolPath(), "delete", kInternetSettings, "Security_RunScripts"});
    if (c.before) RegSet(kInternetSettings, "Security_RunScripts", "REG_BINARY", c.before);
    {
      ViewerSession viewer({page, "/Size=300,200"});
      ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
      EXPECT_TRUE(WaitUntil([&] { return viewer.PixelAt(150, 100) == kGreen; })) << c.name;
      EXPECT_EQ(RegGet(kInternetSettings, "Security_RunScripts"), "01 00 00 00") << c.name;
      viewer.Key("Escape");
      EXPECT_TRUE(viewer.WaitForExit(10)) << c.name;
    }
    EXPECT_EQ(RegGet(kInternetSettings, "Security_RunScripts"), c.after) << c.name;
  }
}

}  // namespace
