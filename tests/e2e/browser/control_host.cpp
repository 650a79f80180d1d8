/*
 * Hosts a browser control in a GTK window for tests and gives them pages and registry values to
 * work with. The control's events are appended to one list as the main loop runs, and the waiting
 * helpers and the title lookup read that list rather than ask the control. Nothing arrives unless
 * the loop is turned, so each wait goes through the same polling routine. The free functions write
 * page files and registry values that a test sets up before a load.
 */
#include "tests/e2e/browser/control_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/registry/registry.h"

namespace {

// The client area's peer: only its container matters to the control.
class FixedPeer : public WindowPeer {
 public:
  explicit FixedPeer(GtkWidget* fixed) : m_fixed(fixed) {}
  BOOL Show(int) override { return TRUE; }
  BOOL IsVisible() const override { return TRUE; }
  void* NativeContainer() const override { return m_fixed; }

 private:
  GtkWidget* m_fixed;
};

}  // namespace

ControlHost::ControlHost(int width, int height) {
  gtk_init(nullptr, nullptr);
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
  gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
  m_fixed = gtk_fixed_new();
  // A window that can't be resized takes its size from what its content requests, so the request
  // here sets the client area.
  gtk_widget_set_size_request(m_fixed, width, height);
  gtk_container_add(GTK_CONTAINER(m_window), m_fixed);
  gtk_widget_show_all(m_window);
  gtk_window_move(GTK_WINDOW(m_window), 20, 20);
  RunUntil([this] { return gtk_widget_get_mapped(m_window) != 0; }, 10);
}

ControlHost::~ControlHost() {
  DestroyWindow();
  RunFor(0.05);
}

// Destroying the window destroys its children too, so both pointers are cleared; a second call,
// such as the destructor's, then does nothing.
void ControlHost::DestroyWindow() {
  if (m_window == nullptr) return;
  gtk_widget_destroy(m_window);
  m_window = nullptr;
  m_fixed = nullptr;
}

// The event handler keeps this host's address, so the host must outlive any control that can still
// report.
std::unique_ptr<Control> ControlHost::Create(const std::string& clsid, const RECT& rect) {
  FixedPeer parent(m_fixed);
  ControlRequest request{clsid,
                         &parent,
                         WS_VISIBLE,
                         rect,
                         [this](DISPID dispid, const std::vector<std::string>& args) {
                           // Only the first argument is kept; an event without arguments is stored
                           // with an empty string.
                           m_events.push_back({dispid, args.empty() ? "" : args[0]});
                         },
                         {}};
  return GetControlFactory().Create(request);
}

// Turns the loop without blocking and sleeps 2 ms when it is idle, so pred is polled even if no
// event comes. At the deadline pred gets one last try.
bool ControlHost::RunUntil(const std::function<bool()>& pred, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void ControlHost::RunFor(double seconds) {
  RunUntil([] { return false; }, seconds);
}

// Scans events already recorded, so a 104 left from an earlier load satisfies it at once; clear
// the list before starting a load.
bool ControlHost::WaitForComplete() {
  return RunUntil([this] {
    for (const ControlEvent& e : m_events) {
      if (e.dispid == 104) return true;
    }
    return false;
  });
}

bool ControlHost::NavigateAndWait(Control& control, const std::string& address) {
  ClearEvents();
  // This 104 is the navigate method, while the 104 awaited in the events is the load's completion.
  control.Invoke(104, {address});
  return WaitForComplete();
}

std::string ControlHost::LastTitle() const {
  for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
    if (it->dispid == 113) return it->arg;
  }
  return "(none)";
}

// Reads the root window, so whatever is on screen at that point counts. The window must still
// exist.
Rgb ControlHost::PixelAt(int x, int y) const {
  int ox = 0;
  int oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(m_fixed), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(m_fixed, &a);
  // A widget without its own window shares its parent's, whose origin must be shifted by the
  // widget's place in it.
  if (!gtk_widget_get_has_window(m_fixed)) {
    ox += a.x;
    oy += a.y;
  }
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), ox + x, oy + y, 1, 1, AllPlanes, ZPixmap);
  // No real colour has negative parts, so a failed read matches none.
  if (!image) return {-1, -1, -1};
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // For example, 0xC81E3C splits into 200, 30, 60.
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

std::string PageDir() {
  static std::string dir = [] {
    const char* session = std::getenv("TARNVIEW_SESSION_DIR");
    std::string d = std::string(session ? session : "/tmp") + "/pages";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

std::string WritePage(const std::string& name, const std::string& html) {
  std::string path = PageDir() + "/" + name;
  // The temporary stream closes at the end of this statement, so the page is written out before
  // its path is returned.
  std::ofstream(path) << html;
  return path;
}

std::string ColourPage(const std::string& name, const std::string& colour,
                       const std::string& title) {
  return WritePage(name, "<html><head><title>" + title +
                             "</title></head><body style=\"margin:0;background:" + colour +
                             "\"></body></html>");
}

void SetRegistryString(bool bMachine, const std::string& key, const char* name,
                       const std::string& value) {
  HKEY hKey = nullptr;
  RegCreateKeyExA(bMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0, "", 0,
                  KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
  // The size counts the terminating NUL, so an empty string is stored as one byte.
  RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(hKey);
}

// Stores the bytes with the given type and length unchanged, so a test can try odd sizes.
void SetRegistryBytes(const std::string& key, const char* name, DWORD type,
                      const std::vector<BYTE>& bytes) {
  HKEY hKey = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, "", 0, KEY_ALL_ACCESS, nullptr, &hKey,
                  nullptr);
  RegSetValueExA(hKey, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(hKey);
}

// Removes the key itself with its values, not a single value.
void DeleteRegistryValueKey(const std::string& key) {
  RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}
