// tv-startup-probe: one start-up figure of the real viewer, for tests/bench/startup.
//
//   tv-startup-probe map PAGE [OPTION...]       seconds from the start until the window is mapped
//   tv-startup-probe handover PAGE [OPTION...]  with a viewer of that command line running,
//                                               seconds from a second start until it has exited
//
// Prints the figure on stdout; status 1 when the window or the end did not come in time.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "x_session.h"

namespace {
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Close(XSession& x, Window w, pid_t pid) {
  x.CloseBox(w);
  return x.WaitExit(pid) == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tv-startup-probe map|handover PAGE [OPTION...]\n");
    return 2;
  }
  std::string mode = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  XSession x;
  if (x.dpy() == nullptr) {
    std::fprintf(stderr, "tv-startup-probe: no X display\n");
    return 1;
  }
  if (mode == "map") {
    auto start = Clock::now();
    pid_t pid = x.LaunchViewer(args);
    Window w = x.WaitForWindow(pid);
    double seconds = Since(start);
    if (w == 0) return 1;
    std::printf("%.4f\n", seconds);
    return Close(x, w, pid);
  }
  if (mode == "handover") {
    pid_t first = x.LaunchViewer(args);
    Window w = x.WaitForWindow(first);
    if (w == 0 || !x.QueryRecall(w)) return 1;
    auto start = Clock::now();
    pid_t second = x.LaunchViewer(args);
    std::optional<int> status = x.WaitExit(second);
    double seconds = Since(start);
    if (!status) return 1;
    std::printf("%.4f\n", seconds);
    return Close(x, w, first);
  }
  std::fprintf(stderr, "tv-startup-probe: unknown mode %s\n", mode.c_str());
  return 2;
}
