// Fuzz target: the page reader with frame following.
//
// The input is up to four page files (separated by 0x01 bytes) written as f0.htm to f3.htm into
// a private folder, which is also the current folder; the reading starts at f0.htm, given either
// as an absolute path written with backslashes or as a bare name. Frames that name f1.htm, f2.htm,
// f3.htm or f0.htm lead among the pages, back to themselves included. The settings read are
// compared with a small model that follows the same frames.
//
// With flag 0x10 the first page is stretched across the reader's first block boundary: its text
// is split at its first 0x02 byte, and filler (blanks with flag 0x20, else letters) is put
// between the two halves so that the boundary falls a chosen number of bytes into the second.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/page_reader.h"
#if __has_include("config/page_scan.h")
#include "config/page_scan.h"
constexpr size_t kBoundary = kScanBlock;
#else
constexpr size_t kBoundary = 256 * 1024;
#endif
#include "../support/page_value.h"
#include "../support/screen_desktop.h"
#include "config/window_layout.h"
#include "fuzz_check.h"
#include "fuzz_env.h"
#include "fuzz_input.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace {

class NoWindow : public LayoutWindow {
 public:
  int GetButtonHeight(UINT) override { return 23; }
};

const std::string& PageDir() {
  static const std::string dir = [] {
    const std::string d = FuzzScratchDir() + "/pages";
    std::filesystem::create_directories(d);
    if (chdir(d.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

// The model of the reader.
struct ModelReader {
  CWindowState& st;
  CWindowLayout& layout;
  std::vector<std::pair<dev_t, ino_t>> open;

  void Read(const std::string& path, int depth) {
    if (depth > CPageReader::kMaxFrameDepth) return;
    struct stat sb {};
    if (stat(NativePath(path).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return;
    for (const auto& o : open) {
      if (o.first == sb.st_dev && o.second == sb.st_ino) return;
    }
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return;
    std::string content((std::istreambuf_iterator<char>(in)), {});
    content.resize(std::min(content.size(), content.find('\0')));
    const std::string search = AnsiLower(content);
    const std::string frame = PageValue(search, content, "<frame src=");
    if (!frame.empty()) {
      const size_t slash = path.find_last_of("/\\");
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      open.emplace_back(sb.st_dev, sb.st_ino);
      Read(folder + frame, depth + 1);
      open.pop_back();
      return;
    }
    const std::string size = PageValue(search, search, "tarnview.windowsize=");
    if (!size.empty()) layout.ApplySize(size);
    const std::string pos = PageValue(search, search, "tarnview.windowpos=");
    if (!pos.empty()) layout.ApplyPos(pos);
    if (st.m_strTitle.empty()) {
      st.m_strTitle =
          PageText(PageValue(search, content, "<title>"), PageValue(search, search, "charset="));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PageDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = PageDir();
  FuzzInput in(data, size);
  const uint8_t flags = in.Take<uint8_t>();
  const uint8_t nInto = (flags & 0x10) ? in.Take<uint8_t>() : 0;
  for (int i = 0; i < 4; ++i) {
    const std::string name = dir + "/f" + std::to_string(i) + ".htm";
    std::error_code ec;
    std::filesystem::remove_all(name, ec);
    if (i == 3 && (flags & 4)) {
      std::filesystem::create_directory(name, ec);  // a folder where a page was expected
      continue;
    }
    if (in.Empty() && i > 0) continue;  // a missing page
    std::string text = in.Text('\x01');
    if (i == 0 && (flags & 0x10)) {
      const size_t split = std::min(text.size(), text.find('\x02'));
      const std::string head = text.substr(0, split);
      const std::string tail = text.substr(std::min(text.size(), split + 1));
      const size_t filler = kBoundary > head.size() + nInto ? kBoundary - head.size() - nInto : 0;
      text = head + std::string(filler, (flags & 0x20) ? ' ' : 'x') + tail;
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
  }
  std::string strStart = "f0.htm";
  if (flags & 1) {
    strStart = dir + "/f0.htm";
    std::replace(strStart.begin(), strStart.end(), '/', '\\');
  }
  const std::string strTitle = (flags & 2) ? "Given Title" : "";

  ScreenDesktop desktop;
  desktop.windows[0x400001] = RECT{100, 50, 500, 350};  // the active window: origin of "relative"
  desktop.hForeground = 0x400001;
  SetDesktop(&desktop);
  NoWindow wnd;
  CWindowState st, model;
  const HWND hRecall = (flags & 8) ? 0x400001 : 0;
  for (CWindowState* s : {&st, &model}) {
    s->m_strTitle = strTitle;
    s->m_nWidth = 400, s->m_nHeight = 300, s->m_nLeft = 7, s->m_nTop = 9;
  }
  CWindowLayout layout(st, hRecall, wnd), modelLayout(model, hRecall, wnd);
  CPageReader reader(st, layout);
  reader.ReadPageInfo(strStart);
  ModelReader{model, modelLayout, {}}.Read(strStart, 0);
  SetDesktop(nullptr);

  FUZZ_CHECK(st.m_strTitle == model.m_strTitle,
             "title [" + st.m_strTitle + "], expected [" + model.m_strTitle + "]");
  if (!strTitle.empty()) FUZZ_CHECK(st.m_strTitle == strTitle, "a given title was replaced");
  FUZZ_CHECK(st.m_nWidth == model.m_nWidth && st.m_nHeight == model.m_nHeight &&
                 st.m_nLeft == model.m_nLeft && st.m_nTop == model.m_nTop &&
                 st.m_bTopRight == model.m_bTopRight,
             "geometry " + std::to_string(st.m_nLeft) + "," + std::to_string(st.m_nTop) + " " +
                 std::to_string(st.m_nWidth) + "x" + std::to_string(st.m_nHeight) + ", expected " +
                 std::to_string(model.m_nLeft) + "," + std::to_string(model.m_nTop) + " " +
                 std::to_string(model.m_nWidth) + "x" + std::to_string(model.m_nHeight));
  return 0;
}
