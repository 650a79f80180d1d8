// A launcher's view of the viewer: every start it makes with a startup id is completed (the
// "remove:" message on the root window), also a start that hands over to the viewer already
// showing the page; that viewer's window is raised as an application asks (with the
// launcher's time) and becomes the active window. Runs under openbox and under xfwm4.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/browser/viewer_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The value of KEY in a startup-notification message: KEY=value, the value either plain up to
// a blank or in double quotes with backslash escapes.
std::string ValueOf(const std::string& message, const std::string& key) {
  size_t at = message.find(' ' + key + '=');
  if (at == std::string::npos) return {};
  size_t i = at + key.size() + 2;
  std::string value;
  bool bQuoted = i < message.size() && message[i] == '"';
  if (bQuoted) ++i;
  for (; i < message.size(); ++i) {
    const char c = message[i];
    if (bQuoted && c == '"') break;
    if (!bQuoted && c == ' ') break;
    if (c == '\\' && i + 1 < message.size()) {
      value += message[++i];
    } else {
      value += c;
    }
  }
  return value;
}

// What other clients send the root window: startup-notification messages (in 20-byte pieces,
// as the protocol has them) and _NET_ACTIVE_WINDOW requests.
class RootListener {
 public:
  struct Activation {
    Window window;
    long source;
    unsigned long time;
  };

  RootListener() : m_display(XOpenDisplay(nullptr)) {
    m_begin = XInternAtom(m_display, "_NET_STARTUP_INFO_BEGIN", False);
    m_info = XInternAtom(m_display, "_NET_STARTUP_INFO", False);
    m_active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(m_display, DefaultRootWindow(m_display),
                 PropertyChangeMask | SubstructureNotifyMask);
    m_own = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(m_display, m_own, PropertyChangeMask);
    XSync(m_display, False);
  }
  ~RootListener() {
    XDestroyWindow(m_display, m_own);
    XCloseDisplay(m_display);
  }

  // Waits for a "remove:" message that completes this id.
  bool WaitForRemove(const std::string& id, double seconds = 20) {
    return WaitUntil(
        [&] {
          Pump();
          for (const std::string& m : m_messages) {
            if (m.rfind("remove:", 0) == 0 && ValueOf(m, "ID") == id) return true;
          }
          return false;
        },
        seconds);
  }
  std::string Messages() {
    Pump();
    std::string all;
    for (const std::string& m : m_messages) all += "[" + m + "] ";
    return all;
  }
  std::vector<Activation> ActivationsOf(Window w) {
    Pump();
    std::vector<Activation> out;
    for (const Activation& a : m_activations) {
      if (a.window == w) out.push_back(a);
    }
    return out;
  }
  Window ActiveWindow() {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), m_active, 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data != nullptr) {
      if (n == 1) active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
      XFree(data);
    }
    return active;
  }
  // The X server's time now: a property change on a window of our own carries it.
  unsigned long ServerTime() {
    XChangeProperty(m_display, m_own, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(m_display, m_own, PropertyChangeMask, &ev);
    return ev.xproperty.time;
  }

 private:
  void Pump() {
    while (XPending(m_display) > 0) {
      XEvent ev;
      XNextEvent(m_display, &ev);
      if (ev.type != ClientMessage) continue;
      const XClientMessageEvent& cm = ev.xclient;
      if (cm.message_type == m_begin || cm.message_type == m_info) {
        std::string& text = m_partial[cm.window];
        if (cm.message_type == m_begin) text.clear();
        for (int i = 0; i < 20; ++i) {
          if (cm.data.b[i] == '\0') {
            m_messages.push_back(text);
            m_partial.erase(cm.window);
            break;
          }
          text += cm.data.b[i];
        }
      } else if (cm.message_type == m_active) {
        m_activations.push_back(
            {cm.window, cm.data.l[0], static_cast<unsigned long>(cm.data.l[1])});
      }
    }
  }

  Display* m_display;
  Window m_own = 0;
  Atom m_begin = 0;
  Atom m_info = 0;
  Atom m_active = 0;
  std::map<Window, std::string> m_partial;
  std::vector<std::string> m_messages;
  std::vector<Activation> m_activations;
};

// Another program's window, made the active one as its user would click it.
Window ActivateAnotherWindow(Display* d, RootListener& root) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 400, 200, 150, 0, 0, 0xFFFFFF);
  XStoreName(d, w, "another program");
  XMapWindow(d, w);
  XFlush(d);
  WaitUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  });
  RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(w)});
  WaitUntil([&] { return root.ActiveWindow() == w; }, 10);
  return w;
}

// Runs the viewer to its end with this startup id in its environment.
void StartWithId(const std::string& id, const std::vector<std::string>& args) {
  setenv("DESKTOP_STARTUP_ID", id.c_str(), 1);
  std::vector<std::string> argv{ViewerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunProgram(argv);
  unsetenv("DESKTOP_STARTUP_ID");
}

TEST(Launcher, EveryStartIsCompletedAndAHandOverRaisesTheRunningViewer) {
  RootListener root;
  const std::vector<std::string> args{
      WriteFile("launched.html", "<html><body style=\"background:#1e5a28\"></body></html>"),
      "/Size=320,240", "/Pos=40,40"};

  const std::string firstId = "tarnview-first_TIME" + std::to_string(root.ServerTime());
  setenv("DESKTOP_STARTUP_ID", firstId.c_str(), 1);
  ViewerSession first(args);
  unsetenv("DESKTOP_STARTUP_ID");
  ASSERT_NE(first.MainWindow(), 0u);
  EXPECT_TRUE(root.WaitForRemove(firstId))
      << "the first start was not completed; seen: " << root.Messages();

  Display* d = XOpenDisplay(nullptr);
  struct Case {
    const char* name;
    bool bTimeInId;
  };
  const Case cases[] = {{"an id with the launcher's time", true}, {"an id without a time", false}};
  int n = 0;
  for (const Case& c : cases) {
    const Window other = ActivateAnotherWindow(d, root);
    ASSERT_EQ(root.ActiveWindow(), other) << c.name;
    const unsigned long before = root.ServerTime();
    const std::string id = "tarnview-second-" + std::to_string(++n) +
                           (c.bTimeInId ? "_TIME" + std::to_string(before) : "");
    const size_t nEarlier = root.ActivationsOf(first.MainWindow()).size();
    StartWithId(id, args);

    EXPECT_TRUE(root.WaitForRemove(id))
        << c.name << ": the handing-over start was not completed; seen: " << root.Messages();
    EXPECT_TRUE(WaitUntil([&] { return root.ActiveWindow() == first.MainWindow(); }, 10))
        << c.name
        << ": the running viewer did not become the active window (active: " << root.ActiveWindow()
        << ")";
    const std::vector<RootListener::Activation> asked = root.ActivationsOf(first.MainWindow());
    ASSERT_GT(asked.size(), nEarlier) << c.name << ": no activation was asked for";
    EXPECT_EQ(asked.back().source, 1) << c.name << ": not asked as an application";
    if (c.bTimeInId) {
      EXPECT_EQ(asked.back().time, before) << c.name << ": not the launcher's time";
    } else {
      EXPECT_GE(asked.back().time, before) << c.name << ": not the time of the hand-over";
    }
    EXPECT_TRUE(first.Running()) << c.name;
    EXPECT_EQ(first.Windows().size(), 1u) << c.name << ": a second window was shown";
    XDestroyWindow(d, other);
    XFlush(d);
  }
  XCloseDisplay(d);
}

TEST(Launcher, AHandOffToAnOnlineServiceClientIsCompleted) {
  // A client that notes the page it was given.
  const std::string noted = TestDir() + "/client-got";
  const std::string client =
      WriteFile("client", "#!/bin/sh\nprintf '%s' \"$1\" > '" + noted + "'\n");
  ASSERT_EQ(chmod(client.c_str(), 0755), 0);
  const std::string appPaths =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Aol.exe";
  RunProgram({RegToolPath(), "set", appPaths, "", "REG_SZ", client});

  RootListener root;
  const std::string page = WriteFile("handed.html", "<html></html>");
  const std::string id = "tarnview-handoff_TIME" + std::to_string(root.ServerTime());
  // The dynamic loader reports every library each process opens, one file per process.
  const std::filesystem::path reports = TestDir() + "/handoff-libraries";
  std::filesystem::create_directories(reports);
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", (reports / "of").c_str(), 1);
  StartWithId(id, {page});
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  EXPECT_TRUE(root.WaitForRemove(id))
      << "the hand-off was not completed; seen: " << root.Messages();
  EXPECT_TRUE(WaitUntil([&] { return std::ifstream(noted).good(); }, 10))
      << "the client was not started";
  // The page went to the client: the viewer loaded nothing of the engine, so no page, not even
  // a blank one, ran in a process of its.
  size_t nReports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(reports)) {
    std::ifstream report(entry.path());
    const std::string text((std::istreambuf_iterator<char>(report)),
                           std::istreambuf_iterator<char>());
    if (text.find("libgtk-3") != std::string::npos) ++nReports;
    EXPECT_EQ(text.find("file=libwebkit2gtk"), std::string::npos)
        << entry.path() << " shows the engine loaded";
  }
  EXPECT_EQ(nReports, 1u) << "no report of the viewer's libraries";
  RunProgram({RegToolPath(), "delete", appPaths});
}

}  // namespace
