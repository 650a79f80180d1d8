// page_reader_bench FILE: reads the page's keys once, as the viewer does at start-up, and prints
//   SECONDS PEAK_GROWTH_KIB WIDTH HEIGHT LEFT TOP
// SECONDS is the time of the reading alone; PEAK_GROWTH_KIB is how far the process's peak
// resident size rose during it; the geometry shows that the keys were found. The window and the
// desktop are stand-ins: a 1024 x 768 screen and a window that ignores every call.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "../support/screen_desktop.h"
#include "config/page_reader.h"
#include "config/window_layout.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_reader_bench FILE\n");
    return 2;
  }
  ScreenDesktop desktop;
  SetDesktop(&desktop);
  LayoutWindow window;  // no window: the reader's own work is measured
  CWindowState state;
  state.m_nWidth = 400;
  state.m_nHeight = 300;
  const HWND hRecall = 0;
  CWindowLayout layout(state, hRecall, window);
  CPageReader reader(state, layout);

  const long nPeakBefore = PeakKiB();
  const auto start = std::chrono::steady_clock::now();
  reader.ReadPageInfo(argv[1]);
  const auto end = std::chrono::steady_clock::now();
  const long nPeakAfter = PeakKiB();

  std::printf("%.6f %ld %d %d %d %d\n", std::chrono::duration<double>(end - start).count(),
              nPeakAfter - nPeakBefore, state.m_nWidth, state.m_nHeight, state.m_nLeft,
              state.m_nTop);
  SetDesktop(nullptr);
  return 0;
}
