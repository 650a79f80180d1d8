// X's refusals of requests on a dialog window that another client destroyed, read on GDK's own
// connection before its DestroyNotify: dropped for the window of ours that went, also when they
// are read inside one of GDK's error traps (GDK's handler is then the process's), and still
// GDK's (which ends the process) for a window that is not ours.

// Before Xlib's headers, whose macros (None, Bool) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "platform/dialog/gtk_destroy_filter.h"

namespace {
// A realised toplevel of GDK's connection with a native child, and another client's connection.
struct Scene {
  GdkDisplay* pDisplay = nullptr;
  Display* pXDisplay = nullptr;
  GdkWindow* pWindow = nullptr;
  GdkWindow* pChild = nullptr;
  Display* pOther = nullptr;
};

Scene Open() {
  Scene scene;
  if (!gtk_init_check(nullptr, nullptr)) _exit(2);
  scene.pDisplay = gdk_display_get_default();
  scene.pXDisplay = GDK_DISPLAY_XDISPLAY(scene.pDisplay);
  GtkWidget* pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(pWindow);
  scene.pWindow = gtk_widget_get_window(pWindow);
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.width = 20;
  attributes.height = 10;
  scene.pChild = gdk_window_new(scene.pWindow, &attributes, 0);
  gdk_window_ensure_native(scene.pChild);
  gdk_display_sync(scene.pDisplay);
  scene.pOther = XOpenDisplay(nullptr);
  if (scene.pOther == nullptr) _exit(2);
  return scene;
}

// Another client destroys the window (as `xdotool windowclose` does); GDK's connection has not
// read the DestroyNotify yet.
void DestroyFromOutside(Scene& scene, Window window) {
  XDestroyWindow(scene.pOther, window);
  XSync(scene.pOther, False);
}

// Reads the errors of everything asked so far: inside a GDK error trap made after the requests
// (GDK asks for a window's place so on each configure), or with the program's handlers as
// they are.
void ReadErrors(Scene& scene, bool bInGdkTrap) {
  if (bInGdkTrap) gdk_x11_display_error_trap_push(scene.pDisplay);
  XSync(scene.pXDisplay, False);
  if (bInGdkTrap) gdk_x11_display_error_trap_pop_ignored(scene.pDisplay);
}

struct RefusalCase {
  const char* name;
  // Plays the race and reads its errors: the process ends with status 0 when none was fatal.
  std::function<void(Scene&)> play;
  int status;  // 1: GDK's handler ended the process
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalOfGoneWindow : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalOfGoneWindow, EndsTheProcessOnlyForAWindowNotWatched) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const RefusalCase& c = GetParam();
  EXPECT_EXIT(
      {
        Scene scene = Open();
        c.play(scene);
        _exit(0);
      },
      ::testing::ExitedWithCode(c.status), c.status != 0 ? "BadWindow" : "");
}

void MoveOurGoneWindow(Scene& scene, bool bInGdkTrap) {
  IgnoreErrorsOnceGone(scene.pWindow);
  DestroyFromOutside(scene, GDK_WINDOW_XID(scene.pWindow));
  XMoveWindow(scene.pXDisplay, GDK_WINDOW_XID(scene.pWindow), 10, 10);
  ReadErrors(scene, bInGdkTrap);
}

INSTANTIATE_TEST_SUITE_P(
    DestroyFilter, RefusalOfGoneWindow,
    ::testing::Values(
        RefusalCase{"OursReadInAGdkTrap", [](Scene& s) { MoveOurGoneWindow(s, true); }, 0},
        RefusalCase{"OursReadOutsideAnyTrap", [](Scene& s) { MoveOurGoneWindow(s, false); }, 0},
        RefusalCase{"OfAWindowInsideOurs",
                    [](Scene& s) {
                      IgnoreErrorsOnceGone(s.pWindow);
                      DestroyFromOutside(s, GDK_WINDOW_XID(s.pWindow));
                      XMoveWindow(s.pXDisplay, GDK_WINDOW_XID(s.pChild), 1, 1);
                      ReadErrors(s, true);
                    },
                    0},
        // The paint's pixmap was never made once its window went: freeing it fails too.
        RefusalCase{"AndTheErrorsThatBuildOnIt",
                    [](Scene& s) {
                      IgnoreErrorsOnceGone(s.pWindow);
                      DestroyFromOutside(s, GDK_WINDOW_XID(s.pWindow));
                      XMoveWindow(s.pXDisplay, GDK_WINDOW_XID(s.pWindow), 10, 10);
                      XFreePixmap(s.pXDisplay, GDK_WINDOW_XID(s.pWindow) + 1000);
                      ReadErrors(s, true);
                    },
                    0},
        RefusalCase{"OfAWindowNotOurs",
                    [](Scene& s) {
                      IgnoreErrorsOnceGone(s.pWindow);
                      Window foreign = XCreateSimpleWindow(s.pOther, DefaultRootWindow(s.pOther), 0,
                                                           0, 10, 10, 0, 0, 0);
                      DestroyFromOutside(s, foreign);
                      XMoveWindow(s.pXDisplay, foreign, 10, 10);
                      ReadErrors(s, true);
                    },
                    1},
        RefusalCase{"OfOurWindowLetGo",
                    [](Scene& s) {
                      IgnoreErrorsOnceGone(s.pWindow);
                      StopIgnoringErrorsOnceGone(s.pWindow);
                      DestroyFromOutside(s, GDK_WINDOW_XID(s.pWindow));
                      XMoveWindow(s.pXDisplay, GDK_WINDOW_XID(s.pWindow), 10, 10);
                      ReadErrors(s, false);
                    },
                    1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
}  // namespace
