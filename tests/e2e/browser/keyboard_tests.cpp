// The keyboard in the real viewer on the real engine: keys typed while the page has the focus
// reach the page (a form is submitted, a textarea takes a newline, a focused link is followed)
// and leave the viewer and its hidden caller alone; Tab and Shift+Tab reach each shown button,
// which shows its focus and is pressed by Enter or Space; Escape still cancels.
// GoogleTest first: Xlib's None and Bool macros would break its declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/browser/viewer_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const Colour kRed{200, 30, 60};
const Colour kGreen{30, 160, 90};
const Colour kBlue{40, 60, 200};

std::string Body(const Colour& c, const std::string& content) {
  return "<html><body style=\"margin:0;height:100vh;background:" + Hex(c) + "\">" + content +
         "</body></html>";
}

// The caller's own window, as a launcher has one: the viewer hides it while it runs. It
// notes when someone asks it to close (WM_DELETE_WINDOW, which is how the viewer closes it).
class CallerWindow {
 public:
  CallerWindow() : m_display(XOpenDisplay(nullptr)) {
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 120, 0, 0,
                                   0xFFFFFF);
    m_delete = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(m_display, m_window, &m_delete, 1);
    XStoreName(m_display, m_window, "caller");
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XFlush(m_display);
    WaitUntil([this] { return Viewable(); });
  }
  ~CallerWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }
  Window Id() const { return m_window; }
  bool Viewable() {
    Pump();
    XWindowAttributes a{};
    return XGetWindowAttributes(m_display, m_window, &a) && a.map_state == IsViewable;
  }
  bool AskedToClose() {
    Pump();
    return m_bAskedToClose;
  }

 private:
  void Pump() {
    while (XPending(m_display) > 0) {
      XEvent ev;
      XNextEvent(m_display, &ev);
      if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == m_delete) {
        m_bAskedToClose = true;
      }
    }
  }
  Display* m_display;
  Window m_window = 0;
  Atom m_delete = 0;
  bool m_bAskedToClose = false;
};

bool ShowsColour(ViewerSession& viewer, const Colour& c, double seconds = 20) {
  return WaitUntil(
      [&] { return viewer.PixelAt(viewer.ClientWidth() / 2, viewer.ClientHeight() - 3) == c; },
      seconds);
}

// Types keys into the viewer's window as a user does (the window is active, the keys real).
void Type(ViewerSession& viewer, const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"xdotool", "windowactivate", "--sync",
                                std::to_string(viewer.MainWindow())};
  for (const std::string& key : keys) {
    argv.push_back("key");
    argv.push_back(key);
  }
  RunProgram(argv);
}

TEST(Keyboard, KeysTypedIntoThePageStayInThePage) {
  WriteFile("kb-done.html", Body(kGreen, ""));
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"enter submits a form",
       WriteFile("kb-form.html",
                 Body(kRed, "<form action=\"kb-done.html\"><input name=\"q\" autofocus></form>")),
       {"a", "b", "Return"}},
      {"enter puts a newline into a textarea",
       WriteFile("kb-textarea.html",
                 Body(kRed,
                      "<textarea autofocus oninput=\"if(this.value.indexOf('\\n')>=0)"
                      "document.body.style.background='" +
                          Hex(kGreen) + "'\"></textarea>")),
       {"x", "Return"}},
      {"enter follows a focused link",
       WriteFile("kb-link.html",
                 Body(kRed,
                      "<a id=\"l\" href=\"kb-done.html\">on</a><script>window.onload=function()"
                      "{document.getElementById('l').focus();};</script>")),
       {"Return"}},
  };
  for (const Case& c : cases) {
    CallerWindow caller;
    ViewerSession viewer({c.page, "/Size=420,300", "/Recall=" + std::to_string(caller.Id()) + "H"});
    ASSERT_NE(viewer.MainWindow(), 0u) << c.name;
    ASSERT_TRUE(ShowsColour(viewer, kRed)) << c.name << ": the page never appeared";
    ASSERT_TRUE(WaitUntil([&] { return !caller.Viewable(); })) << c.name << ": caller not hidden";

    Type(viewer, c.keys);
    EXPECT_TRUE(ShowsColour(viewer, kGreen))
        << c.name << ": the page shows "
        << Hex(viewer.PixelAt(viewer.ClientWidth() / 2, viewer.ClientHeight() - 3));
    EXPECT_TRUE(viewer.Running()) << c.name << ": the key ended the viewer";
    EXPECT_FALSE(caller.AskedToClose()) << c.name << ": the hidden caller was closed";
    EXPECT_FALSE(caller.Viewable()) << c.name;

    // Escape cancels, whatever has the focus: the caller comes back.
    Type(viewer, {"Escape"});
    EXPECT_TRUE(viewer.WaitForExit(10)) << c.name << ": Escape did not end the run";
    EXPECT_TRUE(WaitUntil([&] { return caller.Viewable(); }, 10))
        << c.name << ": the caller was not restored";
    EXPECT_FALSE(caller.AskedToClose()) << c.name;
  }
}

// The pixels of a rectangle of the client area, to tell whether its look changed.
std::vector<Colour> Pixels(ViewerSession& viewer, int x0, int y0, int x1, int y1) {
  std::vector<Colour> out;
  for (int y = y0; y < y1; y += 1) {
    for (int x = x0; x < x1; x += 2) out.push_back(viewer.PixelAt(x, y));
  }
  return out;
}

struct ButtonPlace {
  const char* name;
  int x0, x1;
};

// The mapped child windows of the viewer's window that lie in the button row, left to right,
// a little inside each edge.
std::vector<ButtonPlace> ButtonsOf(Window viewer, int rowHeight) {
  Display* d = XOpenDisplay(nullptr);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  std::vector<ButtonPlace> out;
  if (XQueryTree(d, viewer, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      if (a.y != 0 || a.height > rowHeight + 1 || a.width < 10) continue;
      out.push_back({"", a.x + 3, a.x + a.width - 3});
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  std::sort(out.begin(), out.end(),
            [](const ButtonPlace& a, const ButtonPlace& b) { return a.x0 < b.x0; });
  return out;
}

TEST(Keyboard, TabReachesEachButtonWhichEnterAndSpacePress) {
  // The home page turns red only once its link has the page's focus: a key typed as soon as it
  // is red finds the link focused, however long the load took (blue paints before onload runs).
  const std::string home = WriteFile(
      "kb-home.html", Body(kBlue,
                           "<a id=\"l\" href=\"kb-away.html\">away</a><script>window.onload="
                           "function(){document.getElementById('l').focus();"
                           "document.body.style.background='" +
                               Hex(kRed) + "';};</script>"));
  WriteFile("kb-away.html", Body(kGreen, ""));
  ViewerSession viewer({home, "/Size=500,300", "/Toolbar=back,forward,home"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  ASSERT_TRUE(ShowsColour(viewer, kRed));
  // The pointer away from the buttons, so that no hover changes their look.
  RunProgram(
      {"xdotool", "mousemove", "--window", std::to_string(viewer.MainWindow()), "250", "250"});
  const int top = viewer.FirstRowWith(kRed, 250);
  ASSERT_GT(top, 8) << "no button row";

  // Each shown button's place, read back from X: every button has a window of its own in the
  // row above the page.
  std::vector<ButtonPlace> buttons = ButtonsOf(viewer.MainWindow(), top);
  ASSERT_EQ(buttons.size(), 3u) << "the row does not hold three buttons";
  buttons[0].name = "Back";
  buttons[1].name = "Forward";
  buttons[2].name = "Home";
  auto look = [&](const ButtonPlace& b) { return Pixels(viewer, b.x0, 2, b.x1, top - 2); };

  // Enter on the focused link follows it: the page has the keys from the start.
  Type(viewer, {"Return"});
  ASSERT_TRUE(ShowsColour(viewer, kGreen)) << "the link was not followed";
  // How the buttons look while the page has the focus (the window active, as from here on).
  std::vector<std::vector<Colour>> unfocused;
  for (const ButtonPlace& b : buttons) unfocused.push_back(look(b));

  // The green page has nothing to focus: Tab leaves it for the buttons, in their order. The
  // focused one looks different; the others look as they did.
  for (size_t i = 0; i < 3; ++i) {
    Type(viewer, {"Tab"});
    EXPECT_TRUE(WaitUntil([&] { return look(buttons[i]) != unfocused[i]; }, 5))
        << "after " << i + 1 << " Tab: " << buttons[i].name << " shows no focus";
    for (size_t j = 0; j < 3; ++j) {
      if (j == i) continue;
      EXPECT_TRUE(WaitUntil([&] { return look(buttons[j]) == unfocused[j]; }, 5))
          << "after " << i + 1 << " Tab: " << buttons[j].name << " looks focused";
    }
  }
  // Enter on Home goes home, and the viewer runs on.
  Type(viewer, {"Return"});
  EXPECT_TRUE(ShowsColour(viewer, kRed)) << "Enter on Home did not go home";
  EXPECT_TRUE(viewer.Running()) << "Enter on Home ended the viewer";

  // Shift+Tab twice from Home is Back; Space presses it.
  Type(viewer, {"shift+Tab", "shift+Tab", "space"});
  EXPECT_TRUE(ShowsColour(viewer, kGreen)) << "Space on Back did not go back";
  EXPECT_TRUE(viewer.Running());

  Type(viewer, {"Escape"});
  EXPECT_TRUE(viewer.WaitForExit(10));
}

TEST(Keyboard, EnterIsOkWhenNothingHasTheFocus) {
  // Without an engine there is no page to take the keys: Enter ends the run (with 1, so the
  // hidden caller is closed).
  RunProgram({RegToolPath(), "set",
              "HKLM\\Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\"
              "InprocServer32",
              "", "REG_SZ", "nosuch.so"});
  RunProgram({RegToolPath(), "set",
              "HKLM\\Software\\Classes\\CLSID\\{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}\\"
              "InprocServer32",
              "", "REG_SZ", "nosuch-either.so"});
  CallerWindow caller;
  ViewerSession viewer({WriteFile("kb-none.html", Body(kRed, "")), "/Title=No engine",
                        "/Toolbar=back,forward,home",
                        "/Recall=" + std::to_string(caller.Id()) + "H"});
  ASSERT_NE(viewer.MainWindow(), 0u);
  // The message boxes about the missing engine are closed first, as a user would.
  Window main = 0;
  WaitUntil([&] {
    for (Window w : viewer.Windows()) {
      std::string name = RunProgram({"xdotool", "getwindowname", std::to_string(w)});
      if (name == "No engine\n" || name == "<No document>\n") {
        main = w;
      } else {
        RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(w), "key", "Return"});
      }
    }
    return main != 0 && viewer.Windows().size() == 1;
  });
  ASSERT_NE(main, 0u);
  RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(main), "key", "Return"});
  EXPECT_TRUE(viewer.WaitForExit(10)) << "Enter did not end the run";
  EXPECT_TRUE(WaitUntil([&] { return caller.AskedToClose(); }, 10))
      << "the run did not end with OK: the hidden caller was not closed";
}

}  // namespace
