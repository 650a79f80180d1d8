// The program icon (IDR_MAINFRAME): a page showing a mountain lake under an amber title bar, on a
// rounded slate square. Drawn here at 32 x 32 once, the first time it is asked for.
#include <array>
#include <cmath>

#include "program_resources.h"
#include "resource_ids.h"

namespace {
constexpr int kSize = 32;

struct Rgba {
  BYTE r, g, b, a;
};

void Put(std::array<BYTE, kSize * kSize * 4>& px, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
  BYTE* p = &px[(y * kSize + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Inside a square of side kSize with corners rounded by radius r.
bool InRounded(int x, int y, int r) {
  int cx = x < r ? r : (x >= kSize - r ? kSize - 1 - r : x);
  int cy = y < r ? r : (y >= kSize - r ? kSize - 1 - r : y);
  int dx = x - cx;
  int dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

std::array<BYTE, kSize * kSize * 4> Draw() {
  std::array<BYTE, kSize * kSize * 4> px{};
  const Rgba slate{0x2B, 0x4A, 0x6F, 0xFF};
  const Rgba paper{0xF7, 0xF7, 0xF2, 0xFF};
  const Rgba amber{0xF2, 0xB1, 0x34, 0xFF};
  const Rgba rock{0x5D, 0x6D, 0x7E, 0xFF};
  const Rgba snow{0xFF, 0xFF, 0xFF, 0xFF};
  const Rgba water{0x2E, 0x86, 0xC1, 0xFF};
  const Rgba ripple{0xAE, 0xD6, 0xF1, 0xFF};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (InRounded(x, y, 5)) Put(px, x, y, slate);
    }
  }
  // The page, with its title bar.
  for (int y = 5; y < 27; ++y) {
    for (int x = 5; x < 27; ++x) Put(px, x, y, y < 9 ? amber : paper);
  }
  // Mountains: two peaks over the lake line at y = 19.
  for (int x = 6; x < 26; ++x) {
    int peak1 = 11 + std::abs(x - 12);
    int peak2 = 13 + std::abs(x - 20);
    int top = peak1 < peak2 ? peak1 : peak2;
    for (int y = top; y < 19; ++y) Put(px, x, y, y < top + 2 ? snow : rock);
  }
  // The lake, with two ripples.
  for (int y = 19; y < 26; ++y) {
    for (int x = 6; x < 26; ++x) Put(px, x, y, water);
  }
  for (int x = 9; x < 16; ++x) Put(px, x, 21, ripple);
  for (int x = 15; x < 23; ++x) Put(px, x, 24, ripple);
  return px;
}
}  // namespace

const IconResource* FindProgramIcon(UINT nID) {
  if (nID != IDR_MAINFRAME) return nullptr;
  static const std::array<BYTE, kSize* kSize* 4> s_pixels = Draw();
  static const IconResource s_icon{IDR_MAINFRAME, kSize, kSize, s_pixels.data()};
  return &s_icon;
}
