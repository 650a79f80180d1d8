#include "app/engine_preload.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sched.h>

#include "platform/control/engine_library.h"
#include "platform/control/engine_settings.h"
#include "platform/control/ready_view.h"
#include "platform/ipc/mutex.h"
#include "system/instance.h"
#include "system/online_service.h"
#include "viewer/web_browser.h"

namespace {

// Xlib opens its cursor library at the first bitmap a client makes (the window's icon mask
// here). That dlopen would wait behind the engine's load, which holds the dynamic loader for
// its whole 100 ms: it is made to happen now, before the load begins.
void OpenXlibCursorHook() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XFreePixmap(xdisplay, XCreatePixmap(xdisplay, DefaultRootWindow(xdisplay), 1, 1, 1));
}

// GTK reads the theme's style sheets for the first widget made, 20-40 ms of CSS that need
// nothing of the dynamic loader: a window made and dropped here reads them while the engine
// loads, so that the dialog's own window is made at once afterwards. It is never realised, so
// nothing of it reaches the X server.
void ReadThemeAhead() {
  gtk_widget_destroy(gtk_window_new(GTK_WINDOW_TOPLEVEL));
}

// The processors this process may run on (taskset, cgroups' cpusets).
int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace

void StartEngineLoadForFirstViewer(const std::string& rawText) {
  // A look at the instance's lock, taken and given back at once: the instance check proper
  // comes later, with the window. A running viewer of the same command line holds the lock,
  // and this one will hand over to it. Two viewers of one command line that start within the
  // same few milliseconds may both see it free; the one that then hands over has loaded the
  // engine and started its web process on a blank page for nothing.
  CMutex instance(FALSE, InstanceMutexName(rawText.c_str()).c_str(), nullptr);
  if (instance.IsOpen()) {
    if (!instance.Lock(0)) return;
    instance.Unlock();
  }
  // A viewer whose page goes to an online-service client loads nothing either.
  if (IsAolInstalled() || IsCompuServeInstalled()) return;
  const std::string library = ControlLibraryName(CWebBrowser2::kClsid);
  if (library.empty()) return;
  OpenXlibCursorHook();
  StartEngineLibraryLoad(library);

  // The web process's start then runs beside the window's build. With a processor or two, they
  // share it: the page came no sooner (0.95-0.98 of the start without the ready view, 20
  // alternating starts on two processors) and the window was mapped 11-22 % later; such a start
  // leaves the web process to the first show.
  if (AvailableProcessors() <= 2) return;
  ReadThemeAhead();
  // The text-bearing widgets would wait for the load anyway: pango's font thread needs the
  // dynamic loader's lock, which the load holds.
  if (const EngineLibrary* engine = OpenEngineLibrary(library)) {
    MakeReadyView(*engine, WebProcessMemoryLimitSetting());
  }
}
