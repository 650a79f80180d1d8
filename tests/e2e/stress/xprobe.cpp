// A small X client for the stress tests: asks a window to close the way a window manager's close
// box does, and reads the colour the screen shows inside a window.
//
//   stress_xprobe close WINDOW            send WM_DELETE_WINDOW
//   stress_xprobe colour WINDOW X Y       print the pixel at (X, Y) inside WINDOW as RRGGBB
//   stress_xprobe has-colour WINDOW RRGGBB   exit 0 when some pixel of WINDOW shows that colour
//   stress_xprobe rect WINDOW             print the outer rectangle (frame included) as X Y W H
//   stress_xprobe launcher                map a window as a launcher would, print its id, and end
//                                         when the window is asked to close (WM_DELETE_WINDOW)
//   stress_xprobe hold                    stay connected (several times) until killed, so that
//                                         the X server cannot hand a freed client's ids to the
//                                         next client
//   stress_xprobe fill FREE               take every client slot of the X server but FREE, print
//                                         "held N" (the connections held), stay until killed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

int Close(Display* dpy, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XSync(dpy, False);
  return 0;
}

// A launcher's top-level window: mapped, its id on stdout, gone when asked to close.
int Launcher() {
  std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
  if (!dpy) return 2;
  Display* d = dpy.get();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 50, 240, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, w, "Launcher");
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &deleteWindow, 1);
  XMapWindow(d, w);
  XSync(d, False);
  std::printf("%lu\n", w);
  std::fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) {
      return 0;
    }
  }
}

// The window's rectangle with the frame the window manager put round it (_NET_FRAME_EXTENTS).
int PrintOuterRect(Display* dpy, Window w) {
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(dpy, w, &attr)) return 1;
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && n == 4) std::memcpy(extents, data, sizeof extents);
    XFree(data);
  }
  std::printf("%ld %ld %ld %ld\n", x - extents[0], y - extents[2],
              attr.width + extents[0] + extents[1], attr.height + extents[2] + extents[3]);
  return 0;
}

// The window's area as the screen shows it, read from the root so that whatever covers it counts.
std::unique_ptr<XImage, ImageDestroyer> Grab(Display* dpy, Window w, int* width, int* height) {
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(dpy, w, &attr)) return nullptr;
  Window root = DefaultRootWindow(dpy), child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
  XWindowAttributes rootAttr{};
  XGetWindowAttributes(dpy, root, &rootAttr);
  // Clip to the screen.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + attr.width, rootAttr.width),
      y1 = std::min(y + attr.height, rootAttr.height);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  *width = x1 - x0;
  *height = y1 - y0;
  return std::unique_ptr<XImage, ImageDestroyer>(
      XGetImage(dpy, root, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap));
}

unsigned long Rgb(XImage* img, int x, int y) {
  const unsigned long p = XGetPixel(img, x, y);
  auto channel = [&](unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return ((p >> shift) & mask) * 255 / (mask ? mask : 1);
  };
  return (channel(img->red_mask) << 16) | (channel(img->green_mask) << 8) | channel(img->blue_mask);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "hold") {
    // A viewer holds more than one connection (the toolkit's and the desktop calls' own), so
    // take several of the freed client slots.
    std::unique_ptr<Display, DisplayCloser> held[4];
    for (auto& connection : held) {
      connection.reset(XOpenDisplay(nullptr));
      if (!connection) return 2;
      XSync(connection.get(), False);
    }
    std::puts("held");
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc == 3 && std::string(argv[1]) == "fill") {
    std::vector<std::unique_ptr<Display, DisplayCloser>> held;
    while (held.size() < 4096) {
      std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
      if (!connection) break;
      held.push_back(std::move(connection));
    }
    const size_t nFree = std::min(held.size(), static_cast<size_t>(std::atoi(argv[2])));
    held.resize(held.size() - nFree);
    for (auto& connection : held) XSync(connection.get(), False);
    std::printf("held %zu\n", held.size());
    std::fflush(stdout);
    for (;;) pause();
  }
  if (argc == 2 && std::string(argv[1]) == "launcher") return Launcher();
  if (argc < 3) {
    std::fprintf(stderr, "usage: stress_xprobe close|colour|has-colour WINDOW ...\n");
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
  if (!dpy) {
    std::fprintf(stderr, "stress_xprobe: no display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const std::string cmd = argv[1];
  const Window w = std::strtoul(argv[2], nullptr, 0);
  if (cmd == "close") return Close(dpy.get(), w);
  if (cmd == "rect") return PrintOuterRect(dpy.get(), w);
  int width = 0, height = 0;
  auto img = Grab(dpy.get(), w, &width, &height);
  if (!img) return 1;
  if (cmd == "colour" && argc == 5) {
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (x < 0 || y < 0 || x >= width || y >= height) return 1;
    std::printf("%06lx\n", Rgb(img.get(), x, y));
    return 0;
  }
  if (cmd == "has-colour" && argc == 4) {
    const unsigned long want = std::strtoul(argv[3], nullptr, 16);
    for (int y = 0; y < height; y += 2) {
      for (int x = 0; x < width; x += 2) {
        if (Rgb(img.get(), x, y) == want) return 0;
      }
    }
    return 1;
  }
  std::fprintf(stderr, "stress_xprobe: unknown command\n");
  return 2;
}
