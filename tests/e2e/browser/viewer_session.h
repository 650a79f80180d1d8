// The real viewer program on the test's private display, seen from outside as a user sees it:
// its top-level windows (found by process id), its caption read from X, the colours on screen
// inside its client area, clicks and keys sent through xdotool.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};

// A window's outer rectangle on the screen, frame included.
struct Frame {
  int x, y, w, h;
  bool operator==(const Frame&) const = default;
};
std::string ToString(const Frame& f);

class ViewerSession {
 public:
  // Starts the viewer with these arguments and waits for its window to be mapped.
  explicit ViewerSession(const std::vector<std::string>& args);
  ~ViewerSession();  // ends the viewer if it still runs

  pid_t Pid() const { return m_pid; }
  Window MainWindow() const { return m_window; }
  bool Running();
  // Waits for the viewer to end by itself; returns whether it did.
  bool WaitForExit(double seconds);
  // How it ended, once it has: its exit status, or -1 when a signal ended it.
  int ExitStatus() const { return m_exitStatus; }
  // What the viewer wrote to its standard error so far (GTK and GLib warnings go there).
  std::string Errors() const;
  // The top-level client windows of the viewer's process.
  std::vector<Window> Windows() const;

  std::string Caption() const;
  // The outer rectangle: the client area's place on the screen and the frame's extents around it.
  Frame OuterRect() const;
  // Whether the window manager keeps the window above others (_NET_WM_STATE_ABOVE).
  bool IsAbove() const;
  // Size of the client area.
  int ClientWidth() const;
  int ClientHeight() const;
  // The colour on screen at (x, y) of the client area.
  Colour PixelAt(int x, int y) const;
  // The first row from the top, at column x, that has the colour, or -1.
  int FirstRowWith(const Colour& c, int x) const;

  void Click(int x, int y) const;  // left click at client coordinates
  void Key(const std::string& key) const;
  void Resize(int width, int height) const;

  // Whether the process has this library mapped.
  bool HasLibrary(const std::string& name) const;

 private:
  Display* m_display;
  pid_t m_pid = -1;
  int m_exitStatus = -1;
  Window m_window = 0;
  std::string m_errorsPath;
};

// Runs the main loop of nothing: polls pred every few milliseconds for up to seconds.
bool WaitUntil(const std::function<bool()>& pred, double seconds = 20);
// Runs a program to its end; returns its standard output.
std::string RunProgram(const std::vector<std::string>& argv);

// Sets a registry value with the registry tool: tarnview-reg set KEY NAME TYPE DATA.
void RegSet(const std::string& key, const std::string& name, const std::string& type,
            const std::string& data);
// How often part occurs in text (a warning in what the viewer wrote, say).
size_t Occurrences(const std::string& text, const std::string& part);

// Pages in a folder of the test's own.
std::string TestDir();
std::string WriteFile(const std::string& name, const std::string& content);
std::string Hex(const Colour& c);  // "#rrggbb"

// The program files under test.
std::string ViewerPath();
std::string RegToolPath();
