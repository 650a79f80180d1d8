// A plain GTK window that hosts the browser control the way the viewer's dialog does: a GtkFixed
// client area whose peer hands out its container. Helpers run the main loop until something
// is seen, always bounded, and read pixels back from the X server.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/control/control.h"

#include <gtk/gtk.h>

struct ControlEvent {
  DISPID dispid;
  std::string arg;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

class ControlHost {
 public:
  ControlHost(int width, int height);
  ~ControlHost();

  // The control for clsid at rect (client coordinates), visible; nullptr when none is made.
  std::unique_ptr<Control> Create(const std::string& clsid, const RECT& rect);

  // Destroys the window with everything in it, as a dialog's end does, before the control.
  void DestroyWindow();

  const std::vector<ControlEvent>& Events() const { return m_events; }
  void ClearEvents() { m_events.clear(); }
  // Runs the main loop until pred holds or seconds pass; returns pred().
  bool RunUntil(const std::function<bool()>& pred, double seconds = 20);
  // Runs the main loop for the given time.
  void RunFor(double seconds);
  // Navigates and waits for its DownloadComplete; returns whether it came.
  bool NavigateAndWait(Control& control, const std::string& address);
  // Waits for the DownloadComplete of a load already started.
  bool WaitForComplete();
  // The last TitleChange argument, or "(none)".
  std::string LastTitle() const;

  // The colour on screen at client point (x, y) of the window.
  Rgb PixelAt(int x, int y) const;

 private:
  GtkWidget* m_window;
  GtkWidget* m_fixed;
  std::vector<ControlEvent> m_events;
};

// The folder this test writes its pages into, created on first use.
std::string PageDir();
// Writes a page file into PageDir(); returns its path.
std::string WritePage(const std::string& name, const std::string& html);
// A page of one background colour and a title.
std::string ColourPage(const std::string& name, const std::string& colour,
                       const std::string& title);

// Registry helpers for the rows of a test.
void SetRegistryString(bool bMachine, const std::string& key, const char* name,
                       const std::string& value);
void SetRegistryBytes(const std::string& key, const char* name, DWORD type,
                      const std::vector<BYTE>& bytes);
void DeleteRegistryValueKey(const std::string& key);
