// Helpers of the end-to-end tests: started programs with their output lines, and the X state
// of windows read back from the server.
#pragma once

// gtest first: the X headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A started program; ended with SIGKILL if still running when it goes out of scope.
class Child {
 public:
  // env: NAME=VALUE entries added to ours.
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The first unread stdout line that starts with prefix, waiting up to timeoutMs.
  std::optional<std::string> WaitLine(const std::string& prefix, int timeoutMs = 10000);
  // The window id at the end of the first line starting with prefix ("state owner 123"), or 0.
  unsigned long WaitId(const std::string& prefix, int timeoutMs = 10000);
  // The exit code once ended, waiting up to timeoutMs; -1 if it did not end (it is then killed),
  // 128 + signal for a signal.
  int Wait(int timeoutMs = 10000);
  void Kill(int sig);
  // Everything read from stdout and stderr so far (stderr once ended).
  const std::vector<std::string>& Lines() const { return m_lines; }
  std::string Stderr();
  pid_t Pid() const { return m_pid; }

 private:
  bool ReadMore(int timeoutMs);

  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_errFile;
  std::string m_buffer;
  std::vector<std::string> m_lines;
  size_t m_next = 0;
  int m_status = -1;
  bool m_bEnded = false;
};

// Polls until the condition holds or the time is up; whether it held.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 10000);

// A display connection of the test's own.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  Display* Get() const { return m_dpy; }
  // WM_STATE's state (0 withdrawn, 1 normal, 3 iconic), -1 when missing or no window.
  long WmState(Window w);
  Window ActiveWindow();
  bool Exists(Window w);
  bool HasNetState(Window w, const char* atomName);
  // A top-level window of this connection, mapped and managed (WM_STATE normal).
  Window MapNewWindow(int x = 50, int y = 60, int width = 200, int height = 120);

 private:
  Display* m_dpy = nullptr;
};

// The output and exit code of a program run to its end.
struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};
RunResult RunToEnd(const std::string& program, const std::vector<std::string>& args);
