#include "app/engine_preload.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/control/engine_library.h"
#include "platform/control/engine_settings.h"
#include "platform/ipc/mutex.h"
#include "system/instance.h"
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

}  // namespace

void StartEngineLoadForFirstViewer(const std::string& rawText) {
  // A look at the instance's lock, taken and given back at once: the instance check proper
  // comes later, with the window. A running viewer of the same command line holds the lock,
  // and this one will hand over to it. Two viewers of one command line that start within the
  // same few milliseconds may both see it free; the one that then hands over has loaded the
  // engine for nothing, and waits for the load to end before it exits.
  CMutex instance(FALSE, InstanceMutexName(rawText.c_str()).c_str(), nullptr);
  if (instance.IsOpen()) {
    if (!instance.Lock(0)) return;
    instance.Unlock();
  }
  const std::string library = ControlLibraryName(CWebBrowser2::kClsid);
  if (library.empty()) return;
  OpenXlibCursorHook();
  StartEngineLibraryLoad(library);
}
