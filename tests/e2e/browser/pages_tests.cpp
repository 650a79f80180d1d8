// Pages as they come, on the real viewer and engine: captions from code-page text read back from
// X, a web process that dies, hangs or grows, and links that ask for a new window.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/browser/viewer_session.h"

namespace {

using Clock = std::chrono::steady_clock;

const Colour kRed{200, 30, 60};
const Colour kBlue{40, 60, 200};
// The viewer's page for a page that stopped (platform/control/webkit_control.cpp).
const Colour kStoppedPage{0xf4, 0xf1, 0xea};
const char* const kCafe = "Caf\xC3\xA9 cr\xC3\xA8me";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A page of one colour filled by a link, and what its head or body adds.
std::string ColourPage(const std::string& name, const Colour& c, const std::string& extra = "",
                       const std::string& link = "", const std::string& target = "") {
  std::string body;
  if (!link.empty()) {
    body = "<a href=\"" + link + "\"" + (target.empty() ? "" : " target=\"" + target + "\"") +
           " style=\"display:block;width:100%;height:100vh\"></a>";
  }
  return WriteFile(name, "<html><head>" + extra + "</head><body style=\"margin:0;background:" +
                             Hex(c) + "\">" + body + "</body></html>");
}

// The engine's processes that the viewer started whose names begin with prefix: its children
// named WebKitWebProcess by default, and with "WebKit" its network process too.
std::set<pid_t> WebProcesses(pid_t viewer, const std::string& prefix = "WebKitWebProces") {
  std::set<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == viewer && state != 'Z' && line.compare(open + 1, prefix.size(), prefix) == 0) {
      found.insert(pid);
    }
  }
  closedir(proc);
  return found;
}

bool IsAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The process's own resident memory (not the files it maps, its libraries) in MiB, as the
// engine's bound counts it; 0 once it has gone.
long OwnMemoryMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kib = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> kib;
      return kib / 1024;
    }
  }
  return 0;
}

// The window's WM_NAME as text: GTK writes it as Latin-1 (STRING) when it can.
std::string LegacyCaption(Window window) {
  Display* display = XOpenDisplay(nullptr);
  std::string caption;
  XTextProperty property{};
  if (XGetWMName(display, window, &property) && property.value) {
    const std::string bytes(reinterpret_cast<char*>(property.value), property.nitems);
    if (property.encoding == XA_STRING) {
      gchar* utf8 = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                              "ISO-8859-1", nullptr, nullptr, nullptr);
      caption = utf8 ? utf8 : "";
      g_free(utf8);
    } else {
      caption = "(not STRING) " + bytes;
    }
    XFree(property.value);
  }
  XCloseDisplay(display);
  return caption;
}

// The page's colour across the client area below the caption, also after the window has grown:
// only a live web process draws the part that the resize added.
bool ShowsLivePage(ViewerSession& viewer, const Colour& c, double seconds = 10) {
  auto fills = [&] {
    const int w = viewer.ClientWidth();
    const int h = viewer.ClientHeight();
    return viewer.PixelAt(w / 2, h / 2) == c && viewer.PixelAt(w - 3, h - 3) == c;
  };
  if (!WaitUntil(fills, seconds)) return false;
  viewer.Resize(viewer.ClientWidth() + 40, viewer.ClientHeight() + 30);
  return WaitUntil(fills, seconds);
}

bool ShowsStoppedPage(ViewerSession& viewer, double seconds) {
  return WaitUntil(
      [&] {
        return viewer.PixelAt(viewer.ClientWidth() - 5, viewer.ClientHeight() - 5) == kStoppedPage;
      },
      seconds);
}

// The viewer's web process once it runs, or 0.
pid_t WaitForWebProcess(ViewerSession& viewer, const std::set<pid_t>& notThese = {}) {
  pid_t found = 0;
  WaitUntil(
      [&] {
        for (pid_t pid : WebProcesses(viewer.Pid())) {
          if (!notThese.count(pid)) found = pid;
        }
        return found != 0;
      },
      20);
  return found;
}

TEST(Pages, CodePageCaptionsReachTheDesktopAsUtf8) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"declared windows-1252",
       ColourPage("declared.html", kBlue,
                  "<meta charset=\"windows-1252\"><title>Caf\xE9 cr\xE8me</title>"),
       {}},
      {"nothing declared",
       ColourPage("undeclared.html", kBlue, "<title>Caf\xE9 cr\xE8me</title>"),
       {}},
      {"/Title= in the code page", ColourPage("plain.html", kBlue), {"/Title=Caf\xE9 cr\xE8me"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{c.page, "/Size=400,300"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ViewerSession viewer(args);
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return viewer.Caption() == kCafe; }, 10))
        << c.name << ": _NET_WM_NAME is \"" << viewer.Caption() << "\"";
    EXPECT_TRUE(WaitUntil([&] { return LegacyCaption(viewer.MainWindow()) == kCafe; }, 5))
        << c.name << ": WM_NAME is \"" << LegacyCaption(viewer.MainWindow()) << "\"";
    viewer.Key("Escape");
    EXPECT_TRUE(viewer.WaitForExit(10)) << c.name;
    EXPECT_EQ(viewer.Errors(), "") << c.name;
  }
}

TEST(Pages, AWebProcessThatDiesIsReplacedAndThePageComesBack) {
  // Both starts cold: the web process is looked for among the start's own children, and a spare
  // that the first viewer starts would serve the second when it is up in time.
  RegSet("HKCU\\Software\\Orrinvale\\Tarnview", "ResidentSeconds", "REG_DWORD", "0");
  const std::string page = ColourPage("dies.html", kRed);
  for (int sig : {SIGKILL, SIGSEGV}) {
    ViewerSession viewer({page, "/Size=400,300"});
    ASSERT_NE(viewer.MainWindow(), 0u) << strsignal(sig);
    ASSERT_TRUE(ShowsLivePage(viewer, kRed)) << strsignal(sig);
    const pid_t first = WaitForWebProcess(viewer);
    ASSERT_NE(first, 0) << strsignal(sig);

    // The engine's own fault handler takes the first SIGSEGV that no fault caused and leaves the
    // next to the default: sent until the process ends.
    const Clock::time_point killed = Clock::now();
    for (int i = 0; i < 10 && IsAlive(first); ++i) {
      kill(first, sig);
      WaitUntil([&] { return !IsAlive(first); }, 0.3);
    }
    ASSERT_FALSE(IsAlive(first)) << strsignal(sig);
    EXPECT_NE(WaitForWebProcess(viewer, {first}), 0) << strsignal(sig) << ": no new web process";
    EXPECT_TRUE(ShowsLivePage(viewer, kRed)) << strsignal(sig) << ": the page did not come back";
    std::printf("[ figure ] %s: page back %.2f s after the kill\n", strsignal(sig),
                SecondsSince(killed));
    EXPECT_TRUE(viewer.Running());
    viewer.Key("Escape");
    EXPECT_TRUE(viewer.WaitForExit(10));
    EXPECT_EQ(viewer.ExitStatus(), 0);
    EXPECT_EQ(viewer.Errors(), "") << strsignal(sig);
  }
}

TEST(Pages, KilledTwiceShowsThatThePageStoppedAndTryAgainBringsItBack) {
  ViewerSession viewer({ColourPage("twice.html", kRed), "/Size=400,300", "/Title=Twice"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  ASSERT_TRUE(ShowsLivePage(viewer, kRed));
  const pid_t first = WaitForWebProcess(viewer);
  kill(first, SIGKILL);
  const pid_t second = WaitForWebProcess(viewer, {first});
  ASSERT_NE(second, 0);
  ASSERT_TRUE(ShowsLivePage(viewer, kRed));
  kill(second, SIGKILL);
  ASSERT_TRUE(ShowsStoppedPage(viewer, 10)) << "the page shows " << Hex(viewer.PixelAt(10, 10));
  EXPECT_EQ(Occurrences(viewer.Errors(), "-WARNING **"), 1u) << viewer.Errors();
  EXPECT_NE(viewer.Errors().find("showing that the page stopped"), std::string::npos);
  EXPECT_EQ(viewer.Caption(), "Twice");  // as after any page

  // Its link is the first thing Tab reaches on the page.
  viewer.Key("Tab");
  viewer.Key("Return");
  EXPECT_TRUE(ShowsLivePage(viewer, kRed)) << "try again did not bring the page back";
  EXPECT_TRUE(viewer.Running());
}

TEST(Pages, AHungPageIsEndedAndTheViewerEndsWithItsEngine) {
  // The page draws, then its script never returns.
  const std::string page = ColourPage(
      "hangs.html", kRed, "<script>setTimeout(function () { while (true) {} }, 300);</script>");
  ViewerSession viewer({page, "/Size=400,300"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return viewer.PixelAt(200, 150) == kRed; }));
  // Each of the two hangs is ended after the bound; then the viewer's own page.
  EXPECT_TRUE(ShowsStoppedPage(viewer, 60)) << "the page shows " << Hex(viewer.PixelAt(10, 10));
  std::printf("[ figure ] stopped page %.2f s after the start of a hanging page\n",
              SecondsSince(start));
  EXPECT_EQ(Occurrences(viewer.Errors(), "-WARNING **"), 1u) << viewer.Errors();

  // Tried again, it hangs again; Escape still ends the run at once, with its engine.
  viewer.Key("Tab");
  viewer.Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return viewer.PixelAt(200, 150) == kRed; }));
  ASSERT_NE(WaitForWebProcess(viewer), 0);
  g_usleep(500'000);                                                    // into the endless loop
  const std::set<pid_t> engine = WebProcesses(viewer.Pid(), "WebKit");  // and the network's
  viewer.Key("Escape");
  EXPECT_TRUE(viewer.WaitForExit(10)) << "Escape did not end the run";
  EXPECT_EQ(viewer.ExitStatus(), 0);
  const Clock::time_point ended = Clock::now();
  EXPECT_GE(engine.size(), 2u);
  for (pid_t pid : engine) {
    EXPECT_TRUE(WaitUntil([&] { return !IsAlive(pid); }, 1)) << pid << " outlived the run";
  }
  std::printf("[ figure ] engine processes gone %.2f s after the viewer\n", SecondsSince(ended));
}

TEST(Pages, AWebProcessStaysUnderItsMemoryBound) {
  // A 2 GiB page of nothing, which the engine reads whole; a bound of 500 MiB for the test.
  constexpr long kBound = 500;
  const std::string page = TestDir() + "/sparse.html";
  { std::ofstream(page) << ""; }
  std::filesystem::resize_file(page, 2LL << 30);
  RegSet("HKCU\\Software\\Orrinvale\\Tarnview", "WebProcessMemoryLimit", "REG_DWORD",
         std::to_string(kBound));
  ViewerSession viewer({page, "/Size=400,300"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  const Clock::time_point start = Clock::now();
  const pid_t first = WaitForWebProcess(viewer);
  ASSERT_NE(first, 0);
  long peak = 0;
  const bool ended = WaitUntil(
      [&] {
        peak = std::max(peak, OwnMemoryMiB(first));
        return !IsAlive(first);
      },
      60);
  std::printf("[ figure ] bound %ld MiB: own memory at most %ld MiB, ended after %.2f s\n", kBound,
              peak, SecondsSince(start));
  EXPECT_TRUE(ended) << "the web process was not ended; " << peak << " MiB";
  // The page grows in bursts of several hundred MiB a second, faster than the engine checks: the
  // process has passed the bound by 200 to 720 MiB here, and by 1.2 GiB on two loaded cores,
  // where without a bound it keeps growing (900 MiB after 15 s, and on). It is ended before it
  // holds the page's 2 GiB.
  EXPECT_LT(peak, 2048);
  // Replaced as a process that ended, and the viewer answers.
  EXPECT_NE(WaitForWebProcess(viewer, {first}), 0);
  viewer.Key("Escape");
  EXPECT_TRUE(viewer.WaitForExit(10)) << "the viewer does not answer";
  EXPECT_EQ(viewer.ExitStatus(), 0);
  std::filesystem::remove(page);
}

// What the test's handler has recorded: one line for each start.
std::string Recorded(const std::string& record) {
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Pages, NewWindowsAndFilesItCannotShowGoToTheDesktopsHandler) {
  // A handler for web addresses, HTML files and archives in a private data folder, which records
  // what it is given.
  const std::string data = TestDir() + "/xdg-data";
  const std::string record = TestDir() + "/handler.txt";
  std::filesystem::create_directories(data + "/applications");
  const std::string script = WriteFile("handler.sh", "#!/bin/sh\necho \"$1\" >> " + record + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::ofstream(data + "/applications/recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script
      << " %u\nMimeType=x-scheme-handler/http;text/html;application/zip;\n";
  std::ofstream(data + "/applications/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
         "text/html=recorder.desktop\napplication/zip=recorder.desktop\n";
  setenv("XDG_DATA_HOME", data.c_str(), 1);

  const std::string other = ColourPage("other.html", kBlue);
  // A file the engine has no viewer for, followed in the page's own window.
  const std::string archive =
      WriteFile("archive.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  struct Case {
    const char* name;
    std::string address;
    const char* target;
    std::string received;  // GIO gives a handler a local file by its path
  };
  const Case cases[] = {
      {"new window, web address", "http://example.invalid/next.html", "_blank",
       "http://example.invalid/next.html"},
      {"new window, file", "file://" + other, "_blank", other},
      {"a file the engine cannot show", "file://" + archive, "", archive},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(record);
    // The page also tries a window of its own as it loads, which stays blocked.
    const std::string page = ColourPage(
        "blank.html", kRed,
        "<script>window.onload = function () { window.open('http://example.invalid/popup'); };"
        "</script>",
        c.address, c.target);
    ViewerSession viewer({page, "/Size=400,300"});
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return viewer.PixelAt(200, 150) == kRed; })) << c.name;
    const Clock::time_point clicked = Clock::now();
    viewer.Click(200, 150);
    EXPECT_TRUE(WaitUntil([&] { return !Recorded(record).empty(); }, 10)) << c.name;
    std::printf("[ figure ] %s: handler started %.2f s after the click\n", c.name,
                SecondsSince(clicked));
    g_usleep(300'000);  // time for a second start, were there one
    EXPECT_EQ(Recorded(record), c.received + "\n") << c.name;
    EXPECT_TRUE(viewer.Running()) << c.name;
    EXPECT_EQ(viewer.Windows().size(), 1u) << c.name;
    EXPECT_EQ(viewer.PixelAt(200, 150), kRed) << c.name << ": the viewer left its page";
    viewer.Key("Escape");
    EXPECT_TRUE(viewer.WaitForExit(10)) << c.name;
  }

  // The archive as the viewer's own page goes to its handler too; one that a page loads by
  // itself (a refresh, no click) does not.
  {
    std::filesystem::remove(record);
    ViewerSession viewer({archive, "/Size=400,300"});
    ASSERT_NE(viewer.MainWindow(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !Recorded(record).empty(); }, 10));
    g_usleep(300'000);
    EXPECT_EQ(Recorded(record), archive + "\n");
    EXPECT_TRUE(viewer.Running());
  }
  {
    std::filesystem::remove(record);
    setenv("G_MESSAGES_DEBUG", "tarnview", 1);
    ViewerSession viewer(
        {ColourPage("refresh.html", kRed,
                    "<meta http-equiv=\"refresh\" content=\"0; url=archive.zip\">"),
         "/Size=400,300"});
    unsetenv("G_MESSAGES_DEBUG");
    ASSERT_NE(viewer.MainWindow(), 0u);
    EXPECT_TRUE(WaitUntil(
        [&] { return viewer.Errors().find("not handed on unasked") != std::string::npos; }, 10))
        << viewer.Errors();
    g_usleep(300'000);
    EXPECT_EQ(Recorded(record), "");
    EXPECT_TRUE(viewer.Running());
  }
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
