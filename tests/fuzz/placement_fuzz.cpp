// Fuzz target: the placement grammar and the work-area fit.
//
// The input gives the desktop (screen, work area, the recall and the foreground window's
// rectangles, the button height) as raw 32-bit numbers, then the size, position, toolbar and
// style values of the command line and the page's own size and position, one per line. The
// layout runs through the start-up order against a desktop and a window that record what was
// asked of them, and the geometry is checked against a small model of the placement rules.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../support/screen_desktop.h"
#include "config/window_layout.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/text.h"

namespace {

constexpr HWND kRecall = 0x200001;
constexpr HWND kForeground = 0x300001;

struct Screen {
  RECT rcDesktop, rcWork, rcRecall, rcForeground;
  int nScreenWidth = 0;
  bool bForeground = false;
};

class FuzzWindow : public LayoutWindow {
 public:
  int nButtonHeight = 0;
  std::vector<UINT> shown;
  int nStyleCalls = 0;
  DWORD dwRemove = 0, dwAdd = 0;
  int nPlaceCalls = 0;
  bool bTopMost = false;
  int x = 0, y = 0, cx = 0, cy = 0;

  void ShowButton(UINT nID) override { shown.push_back(nID); }
  int GetButtonHeight(UINT) override { return nButtonHeight; }
  void ModifyStyle(DWORD r, DWORD a, UINT) override {
    ++nStyleCalls;
    dwRemove = r;
    dwAdd = a;
  }
  void SetWindowPosTopMost(int x_, int y_, int cx_, int cy_, UINT) override {
    Place(true, x_, y_, cx_, cy_);
  }
  void MoveWindow(int x_, int y_, int cx_, int cy_, BOOL) override {
    Place(false, x_, y_, cx_, cy_);
  }

 private:
  void Place(bool top, int x_, int y_, int cx_, int cy_) {
    ++nPlaceCalls;
    bTopMost = top;
    x = x_, y = y_, cx = cx_, cy = cy_;
  }
};

// The model: the placement rules written out once more, with 32-bit wrap-around sums in the
// grammar, saturated number reading, and the work-area fit held to the 32-bit range.
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(uint32_t(a) + uint32_t(b));
}
int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(uint32_t(a) - uint32_t(b));
}

int32_t Clamp(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t ModelAtoi(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(1) << 40) break;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t ModelCoord(const std::string& part, int32_t centre) {
  const std::string v = AnsiLower(part);
  const size_t p = v.find("center");
  if (p == std::string::npos) return ModelAtoi(v);
  return Add(centre, ModelAtoi(v.substr(p + 6)));
}

struct Placed {
  int32_t first = 0, second = 0;
  bool topRight = false;
};

// Coordinates are counted from the primary monitor's corner (the desktop rectangle's).
Placed ModelPlacement(const std::string& value, POINT centre, HWND hRecall, const Screen& s) {
  Placed out;
  std::string v = AnsiLower(value);
  int32_t ox = 0, oy = 0;
  if (v.find("relative") != std::string::npos && v.find(',') != std::string::npos) {
    v = v.substr(v.find(',') + 1);
    if (hRecall != 0) {
      ox = Sub(s.rcRecall.left, s.rcDesktop.left), oy = Sub(s.rcRecall.top, s.rcDesktop.top);
    } else if (s.bForeground) {
      ox = Sub(s.rcForeground.left, s.rcDesktop.left);
      oy = Sub(s.rcForeground.top, s.rcDesktop.top);
    }
  }
  if (v.find("topright") != std::string::npos && v.find(',') != std::string::npos) {
    v = v.substr(v.find(',') + 1);
    out.topRight = true;
  }
  const size_t c = v.find(',');
  if (c == std::string::npos) {
    out.first = ModelCoord(v, centre.x);
  } else {
    out.first = ModelCoord(v.substr(0, c), centre.x);
    out.second = ModelCoord(v.substr(c + 1), centre.y);
  }
  out.first = Add(out.first, ox);
  out.second = Add(out.second, oy);
  return out;
}

// Centred in the desktop's client rectangle, which starts at (0, 0).
POINT ModelCenter(const RECT& a, int32_t w, int32_t h) {
  return POINT{Sub(Sub(a.right, a.left) / 2, w / 2), Sub(Sub(a.bottom, a.top) / 2, h / 2)};
}

std::string Describe(const CWindowState& st) {
  return "left " + std::to_string(st.m_nLeft) + " top " + std::to_string(st.m_nTop) + " width " +
         std::to_string(st.m_nWidth) + " height " + std::to_string(st.m_nHeight) +
         (st.m_bTopRight ? " topright" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Screen s;
  for (RECT* r : {&s.rcDesktop, &s.rcWork, &s.rcRecall, &s.rcForeground}) {
    r->left = in.Take<int32_t>();
    r->top = in.Take<int32_t>();
    r->right = in.Take<int32_t>();
    r->bottom = in.Take<int32_t>();
  }
  s.nScreenWidth = in.Take<int32_t>();
  const uint8_t flags = in.Take<uint8_t>();
  s.bForeground = flags & 1;
  const HWND hRecall = (flags & 2) ? kRecall : ((flags & 4) ? 0xDEAD : 0);
  FuzzWindow wnd;
  wnd.nButtonHeight = in.Take<int32_t>();
  const std::string strSize = in.Text('\n'), strPos = in.Text('\n');
  const std::string strToolbar = in.Text('\n'), strStyle = in.Text('\n');
  const std::string strPageSize = in.Text('\n'), strPagePos = in.Text('\n');

  ScreenDesktop desktop;
  desktop.rcDesktop = s.rcDesktop;
  desktop.rcWorkArea = s.rcWork;
  desktop.nScreenWidth = s.nScreenWidth;
  desktop.nScreenHeight = s.rcDesktop.bottom;
  desktop.windows[kRecall] = s.rcRecall;
  if (s.bForeground) {
    desktop.windows[kForeground] = s.rcForeground;
    desktop.hForeground = kForeground;
  }
  SetDesktop(&desktop);
  CWindowState st;
  st.m_bOnTop = (flags & 8) ? TRUE : FALSE;
  st.m_nToolbarHeight = 0;
  CWindowLayout layout(st, hRecall, wnd);

  // The model follows along, step by step, on its own copy of the geometry.
  int32_t w = 0, h = 0, l = 0, t = 0;
  bool topRight = false;
  auto modelSize = [&](const std::string& v) {
    if (v.empty()) {
      w = 400, h = 300;
      return;
    }
    const Placed p = ModelPlacement(v, POINT{}, hRecall == kRecall ? kRecall : hRecall, s);
    w = p.first, h = p.second, topRight |= p.topRight;
  };
  auto modelPos = [&](const std::string& v) {
    if (v.empty()) {
      l = 0, t = 0;
      return;
    }
    const Placed p = ModelPlacement(v, ModelCenter(s.rcDesktop, w, h), hRecall, s);
    l = p.first, t = p.second, topRight |= p.topRight;
  };
  // A recall handle that names no window gives no origin; the model's screen knows only kRecall.
  if (hRecall != 0 && hRecall != kRecall) s.rcRecall = RECT{};

  layout.ApplySize(strSize);
  modelSize(strSize);
  layout.ApplyPos(strPos);
  modelPos(strPos);
  if (!strPageSize.empty()) layout.ApplySize(strPageSize), modelSize(strPageSize);
  if (!strPagePos.empty()) layout.ApplyPos(strPagePos), modelPos(strPagePos);
  FUZZ_CHECK(st.m_nWidth == w && st.m_nHeight == h && st.m_nLeft == l && st.m_nTop == t &&
                 (st.m_bTopRight != FALSE) == topRight,
             "placement " + Describe(st) + "; expected left " + std::to_string(l) + " top " +
                 std::to_string(t) + " width " + std::to_string(w) + " height " +
                 std::to_string(h) + " for size [" + strSize + "] pos [" + strPos + "] page [" +
                 strPageSize + "] [" + strPagePos + "]");

  layout.ShowToolbar(strToolbar);
  const bool back = strToolbar.find("back") != std::string::npos;
  const bool forward = strToolbar.find("forward") != std::string::npos;
  const bool home = strToolbar.find("home") != std::string::npos;
  std::vector<UINT> expected;
  if (back) expected.push_back(IDC_BACK);
  if (forward) expected.push_back(IDC_FORWARD);
  if (home) expected.push_back(IDC_HOME);
  FUZZ_CHECK(wnd.shown == expected, "toolbar [" + strToolbar + "]");
  FUZZ_CHECK(st.m_nToolbarHeight == (expected.empty() ? 0 : wnd.nButtonHeight),
             "toolbar height " + std::to_string(st.m_nToolbarHeight));

  layout.ApplyStyle(strStyle);
  const DWORD dwAdd = (strStyle.find("minimize") != std::string::npos ? 0xA0000u : 0u) |
                      (strStyle.find("maximize") != std::string::npos ? 0x90000u : 0u);
  const DWORD dwRemove = strStyle.find("noresize") != std::string::npos ? 0x40000u : 0u;
  if (dwAdd != 0) {
    FUZZ_CHECK(wnd.nStyleCalls == 1 && wnd.dwAdd == dwAdd && wnd.dwRemove == dwRemove,
               "style [" + strStyle + "]");
  } else if (dwRemove == 0) {
    FUZZ_CHECK(wnd.nStyleCalls == 0, "style [" + strStyle + "] changed the frame");
  } else {
    // "noresize" alone: either no change or the sizing frame alone taken away.
    FUZZ_CHECK(wnd.nStyleCalls == 0 ||
                   (wnd.nStyleCalls == 1 && wnd.dwRemove == dwRemove && wnd.dwAdd == 0),
               "style [" + strStyle + "]");
  }

  layout.FitToWorkArea();
  // The fit: the size held to the screen's, then edges computed without wrap-around.
  const int32_t nScreenHeight = s.rcDesktop.bottom;
  if (s.nScreenWidth > 0 && w > s.nScreenWidth) w = s.nScreenWidth;
  if (nScreenHeight > 0 && h > nScreenHeight) h = nScreenHeight;
  // The work area's edges counted from the primary monitor's corner.
  const int64_t workLeft = int64_t{s.rcWork.left} - s.rcDesktop.left;
  const int64_t workRight = int64_t{s.rcWork.right} - s.rcDesktop.left;
  const int64_t workTop = int64_t{s.rcWork.top} - s.rcDesktop.top;
  const int64_t workBottom = int64_t{s.rcWork.bottom} - s.rcDesktop.top;
  const int64_t overX = int64_t{l} + w + workLeft - workRight;
  if (overX > 0) l = Clamp(l - overX);
  const int64_t overY = int64_t{t} + h + workTop - workBottom;
  if (overY > 0) t = Clamp(t - overY);
  if (l < 1) l = 1;
  if (t < 0) t = 0;
  if (topRight) l = Clamp(int64_t{s.nScreenWidth} - w - l);
  FUZZ_CHECK(st.m_nLeft == l && st.m_nTop == t && st.m_nWidth == w && st.m_nHeight == h,
             "after the work-area fit " + Describe(st) + "; expected left " + std::to_string(l) +
                 " top " + std::to_string(t));

  layout.PlaceWindow();
  // Placed on the X screen: the primary monitor's corner added back.
  const int32_t x = Add(l, s.rcDesktop.left), y = Add(t, s.rcDesktop.top);
  FUZZ_CHECK(wnd.nPlaceCalls == 1 && wnd.bTopMost == (st.m_bOnTop != FALSE) && wnd.x == x &&
                 wnd.y == y && wnd.cx == w && wnd.cy == h,
             "placed at " + std::to_string(wnd.x) + "," + std::to_string(wnd.y));
  SetDesktop(nullptr);
  return 0;
}
