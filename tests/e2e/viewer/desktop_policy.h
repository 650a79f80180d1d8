// What the desktop a session runs (with-xsession --desktop, TARNVIEW_DESKTOP) decides itself, so
// that one table of end-to-end cases holds on every tested desktop. Each entry is the desktop's
// own policy, measured with its default settings in a fresh home.
#pragma once

#include <cstdlib>
#include <cstring>

struct DesktopPolicy {
  const char* name;
  int taskBar;             // pixels of the bottom edge that its own task bar or tool bar takes
  bool keepsOffPanels;     // a window asked to be placed under a panel is moved off it
  bool frameKnownLate;     // the frame is known only after the first map (no answer to
                           // _NET_REQUEST_FRAME_EXTENTS): the window is corrected
  bool refitsScreenSized;  // moves or shrinks a window as large as the screen into its work area
};

inline const DesktopPolicy& CurrentDesktopPolicy() {
  static const DesktopPolicy kPolicies[] = {
      {"openbox", 0, false, false, false}, {"xfwm4", 0, true, false, true},
      {"metacity", 0, true, false, true},  {"fluxbox", 20, false, true, false},
      {"icewm", 26, false, false, true},   {"mutter", 0, true, false, true},
      {"kwin_x11", 0, true, true, true},   {"kwin_wayland", 0, true, true, true},
  };
  const char* name = std::getenv("TARNVIEW_DESKTOP");
  for (const DesktopPolicy& p : kPolicies) {
    if (name != nullptr && std::strcmp(name, p.name) == 0) return p;
  }
  return kPolicies[0];
}
