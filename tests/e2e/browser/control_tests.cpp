// The browser control on the real engine, hosted in a plain GTK window on a private display:
// what it draws, the events it reports, its history, its script setting and which engine
// library a process may load.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/registry/registry.h"
#include "tests/e2e/browser/control_host.h"

namespace {

constexpr const char* kVersion1 = "{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}";
constexpr const char* kVersion2 = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
const std::string kClassKey = "Software\\Classes\\CLSID\\";
const std::string kInternetSettings =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const Rgb kPageColour{200, 30, 60};

void RegisterLibrary(const char* clsid, const std::string& library) {
  SetRegistryString(true, kClassKey + clsid + "\\InprocServer32", "", library);
}

int Count(const std::vector<ControlEvent>& events, DISPID dispid) {
  int n = 0;
  for (const ControlEvent& e : events) n += e.dispid == dispid;
  return n;
}

TEST(Control, DrawsThePageInsideItsRectangleOnly) {
  ControlHost host(400, 300);
  std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 40, 400, 300});
  ASSERT_NE(control, nullptr);
  EXPECT_NE(control->Handle(), 0u);
  ASSERT_TRUE(host.NavigateAndWait(*control, ColourPage("red.html", "rgb(200,30,60)", "Red")));

  struct Case {
    RECT bounds;
    std::vector<POINT> inside;
    std::vector<POINT> outside;
  };
  const Case cases[] = {
      {{0, 40, 400, 300}, {{200, 170}, {5, 45}, {395, 295}}, {{200, 20}, {5, 35}}},
      {{0, 100, 400, 300}, {{200, 200}, {5, 105}}, {{200, 70}, {5, 95}}},
      {{50, 0, 350, 150}, {{60, 10}, {340, 140}}, {{40, 10}, {360, 10}, {200, 200}}},
  };
  for (const Case& c : cases) {
    control->SetBounds(c.bounds.left, c.bounds.top, c.bounds.right - c.bounds.left,
                       c.bounds.bottom - c.bounds.top);
    auto drawn = [&] {
      for (const POINT& p : c.inside) {
        if (host.PixelAt(p.x, p.y) != kPageColour) return false;
      }
      for (const POINT& p : c.outside) {
        if (host.PixelAt(p.x, p.y) == kPageColour) return false;
      }
      return true;
    };
    host.RunUntil(drawn);
    for (const POINT& p : c.inside) {
      Rgb px = host.PixelAt(p.x, p.y);
      EXPECT_EQ(px, kPageColour) << p.x << "," << p.y << " is " << px.r << "," << px.g << ","
                                 << px.b << " at bounds top " << c.bounds.top;
    }
    for (const POINT& p : c.outside) {
      EXPECT_NE(host.PixelAt(p.x, p.y), kPageColour)
          << p.x << "," << p.y << " at bounds top " << c.bounds.top;
    }
    RECT client = control->GetClientRect();
    EXPECT_EQ(client.right, c.bounds.right - c.bounds.left);
    EXPECT_EQ(client.bottom, c.bounds.bottom - c.bounds.top);
  }

  // A negative height (a minimised dialog with a button row) is held at nothing.
  control->SetBounds(0, 40, 0, -40);
  EXPECT_EQ(control->GetClientRect().bottom, 0);
  EXPECT_TRUE(host.RunUntil([&] { return host.PixelAt(200, 170) != kPageColour; }));
}

TEST(Control, ReportsEachLoadWithItsTitle) {
  SetRegistryBytes(kInternetSettings, "Security_RunScripts", REG_BINARY, {1, 0, 0, 0});
  ControlHost host(300, 200);
  std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 0, 300, 200});
  ASSERT_NE(control, nullptr);

  struct Case {
    std::string address;
    std::string lastTitle;
    int loads;  // the engine's error page is a load of its own
  };
  const Case cases[] = {
      {ColourPage("titled.html", "white", "First page"), "First page", 1},
      {WritePage("retitled.html",
                 "<title>Before</title><body onload=\"document.title='After'\"></body>"),
       "After", 1},
      {WritePage("untitled.html", "<body>no title</body>"), "", 1},
      // A page that is not there: the engine shows its own error page, and the load ends.
      {PageDir() + "/missing.html", "", 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.NavigateAndWait(*control, c.address)) << c.address;
    // A script may retitle the page after the load.
    auto titled = [&] {
      return host.LastTitle() == c.lastTitle ||
             (c.lastTitle.empty() && host.LastTitle() == "(none)");
    };
    host.RunUntil(titled, 5);
    const std::vector<ControlEvent>& events = host.Events();
    host.RunUntil([&] { return Count(events, 104) >= c.loads; }, 5);
    EXPECT_EQ(Count(events, 106), c.loads) << c.address;
    EXPECT_EQ(Count(events, 104), c.loads) << c.address;
    EXPECT_EQ(events.front().dispid, 106) << c.address;
    EXPECT_TRUE(titled()) << host.LastTitle() << " for " << c.address;
  }
}

TEST(Control, WalksItsHistoryAndRefusesToGoPastIt) {
  ControlHost host(300, 200);
  std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 0, 300, 200});
  ASSERT_NE(control, nullptr);

  EXPECT_THROW(control->Invoke(100, {}), CException);  // nothing to go back to yet
  for (const char* name : {"A", "B", "C"}) {
    ASSERT_TRUE(host.NavigateAndWait(
        *control, ColourPage(std::string(name) + ".html", "white", std::string("Page ") + name)));
  }
  struct Step {
    DISPID dispid;
    const char* title;  // nullptr: refused, nothing loads
  };
  const Step steps[] = {{100, "Page B"}, {100, "Page A"}, {100, nullptr},  {101, "Page B"},
                        {101, "Page C"}, {101, nullptr},  {-550, "Page C"}};
  for (const Step& s : steps) {
    host.ClearEvents();
    if (!s.title) {
      EXPECT_THROW(control->Invoke(s.dispid, {}), CException) << s.dispid;
      host.RunFor(0.3);
      EXPECT_TRUE(host.Events().empty()) << s.dispid;
      continue;
    }
    control->Invoke(s.dispid, {});
    ASSERT_TRUE(host.WaitForComplete()) << s.dispid << " " << s.title;
    host.RunUntil([&] { return host.LastTitle() == s.title; }, 5);
    EXPECT_EQ(host.LastTitle(), s.title) << s.dispid;
  }

  // Refresh right after Navigate, as the Home button does: the new page, not the old one.
  host.ClearEvents();
  control->Invoke(104, {PageDir() + "/A.html"});
  control->Invoke(-550, {});
  ASSERT_TRUE(host.WaitForComplete());
  host.RunFor(0.3);
  EXPECT_EQ(host.LastTitle(), "Page A");
}

TEST(Control, GoesHomeToTheStartPageSetting) {
  ControlHost host(300, 200);
  std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 0, 300, 200});
  ASSERT_NE(control, nullptr);
  // No setting: a blank page, which has no title.
  host.ClearEvents();
  control->Invoke(102, {});
  ASSERT_TRUE(host.WaitForComplete());
  EXPECT_TRUE(host.LastTitle() == "" || host.LastTitle() == "(none)") << host.LastTitle();

  SetRegistryString(false, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page",
                    ColourPage("home.html", "white", "Home page"));
  host.ClearEvents();
  control->Invoke(102, {});
  ASSERT_TRUE(host.WaitForComplete());
  host.RunUntil([&] { return host.LastTitle() == "Home page"; }, 5);
  EXPECT_EQ(host.LastTitle(), "Home page");
}

TEST(Control, RunsScriptsOnlyWhenTheSettingIsExactlyOne) {
  ControlHost host(300, 200);
  const std::string page =
      WritePage("script.html", "<title>static</title><script>document.title='ran'</script>");
  struct Case {
    const char* name;
    bool bPresent;
    DWORD type;
    std::vector<BYTE> bytes;
    const char* title;
  };
  const Case cases[] = {
      {"on", true, REG_BINARY, {1, 0, 0, 0}, "ran"},
      {"off", true, REG_BINARY, {0, 0, 0, 0}, "static"},
      {"one byte", true, REG_BINARY, {1}, "ran"},
      {"two", true, REG_BINARY, {2, 0, 0, 0}, "static"},
      {"as a number", true, REG_DWORD, {1, 0, 0, 0}, "ran"},
      {"too long", true, REG_BINARY, {1, 0, 0, 0, 0}, "static"},
      {"absent", false, REG_BINARY, {}, "static"},
  };
  for (const Case& c : cases) {
    DeleteRegistryValueKey(kInternetSettings);
    if (c.bPresent) SetRegistryBytes(kInternetSettings, "Security_RunScripts", c.type, c.bytes);
    std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 0, 300, 200});
    ASSERT_NE(control, nullptr) << c.name;
    ASSERT_TRUE(host.NavigateAndWait(*control, page)) << c.name;
    host.RunFor(0.2);
    EXPECT_EQ(host.LastTitle(), c.title) << c.name;
  }
}

// Each of the following runs in a process of its own: the engine library stays loaded.

// GLib's warnings and criticals, counted while a test runs.
struct ComplaintCounter {
  ComplaintCounter() {
    g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
          if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
            ++*static_cast<int*>(data);
            std::fprintf(stderr, "%s: %s\n", domain ? domain : "", message);
          }
        },
        &count);
  }
  ~ComplaintCounter() { g_log_set_default_handler(g_log_default_handler, nullptr); }
  int count = 0;
};

TEST(Control, OutlivesItsWindowQuietly) {
  // The viewer's window goes when its dialog ends; its control object only afterwards.
  ControlHost host(400, 300);
  std::unique_ptr<Control> control = host.Create(kVersion2, RECT{0, 40, 400, 300});
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(host.NavigateAndWait(*control, ColourPage("gone.html", "rgb(200,30,60)", "Gone")));
  ComplaintCounter complaints;
  host.DestroyWindow();
  host.RunFor(0.2);
  // What a caller may still ask of it: nothing that touches the view that went.
  EXPECT_EQ(control->Handle(), 0u);
  EXPECT_FALSE(control->IsVisible());
  control->SetBounds(0, 0, 100, 100);
  RECT rc = control->GetWindowRect();
  EXPECT_EQ(rc.right - rc.left, 100);
  EXPECT_THROW(control->Invoke(104, {"about:blank"}), CException);
  control.reset();
  host.RunFor(0.2);
  EXPECT_EQ(complaints.count, 0);
}

TEST(EngineLibrary, VersionOneServesWhenVersionTwoIsMissing) {
  RegisterLibrary(kVersion2, "nosuch.so");
  ControlHost host(300, 200);
  EXPECT_EQ(host.Create(kVersion2, RECT{0, 0, 300, 200}), nullptr);
  std::unique_ptr<Control> control = host.Create(kVersion1, RECT{0, 0, 300, 200});
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(host.NavigateAndWait(*control, ColourPage("v1.html", "rgb(200,30,60)", "One")));
  EXPECT_TRUE(host.RunUntil([&] { return host.PixelAt(150, 100) == kPageColour; }));
}

TEST(EngineLibrary, OnlyTheFirstEngineLoadsIntoAProcess) {
  ControlHost host(300, 200);
  std::unique_ptr<Control> first = host.Create(kVersion2, RECT{0, 0, 300, 200});
  ASSERT_NE(first, nullptr);
  // The 4.0 library would bring a second libsoup, which aborts the process.
  EXPECT_EQ(host.Create(kVersion1, RECT{0, 0, 300, 200}), nullptr);
  EXPECT_NE(host.Create(kVersion2, RECT{0, 0, 300, 200}), nullptr);
}

TEST(EngineLibrary, RefusesWhatIsNoEngine) {
  // A library that loads but is no engine does not stand in the way of a real one.
  RegisterLibrary(kVersion2, "libm.so.6");
  RegisterLibrary(kVersion1, "libwebkit2gtk-4.0.so.37");
  ControlHost host(300, 200);
  EXPECT_EQ(host.Create(kVersion2, RECT{0, 0, 300, 200}), nullptr);
  EXPECT_NE(host.Create(kVersion1, RECT{0, 0, 300, 200}), nullptr);
}

TEST(EngineLibrary, NoClassIdRegisteredMakesNothing) {
  const char* cases[] = {"{00000000-0000-0000-0000-000000000000}", ""};
  ControlHost host(300, 200);
  for (const char* clsid : cases) EXPECT_EQ(host.Create(clsid, RECT{0, 0, 300, 200}), nullptr);
  RegisterLibrary(kVersion2, "");
  EXPECT_EQ(host.Create(kVersion2, RECT{0, 0, 300, 200}), nullptr);
}

}  // namespace
