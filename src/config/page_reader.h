// CPageReader: window settings written inside a local page file.
//
// Keys, found in any case anywhere in the page (a comment, an attribute, plain text), first
// occurrence only:
//   <frame src=           the frame target; its file is read instead and nothing else here
//   tarnview.windowsize=  a size value, applied as the "/Size=" option is
//   tarnview.windowpos=   a position value, applied as the "/Pos=" option is
//   <title>               the caption, used only when no caption was given; decoded to UTF-8
//                         from the page's charset (platform/text_encoding.h: PageText)
//   charset=              that charset, as a <meta> element declares it either way
// A value skips blanks and double quotes in front, then runs to a double quote, "<", ">", a line
// break or the end of the text. Keys and values are bytes: sizes, positions and file names are
// taken as the page writes them, and only the caption is decoded. The file is read up to its
// first NUL byte, once, in blocks (config/page_scan.h), so a page of any size costs two small
// buffers and the time of one read.
//
// The frame target is the page's folder (its path up to and including the last "/" or "\")
// followed by the target as the page writes it. A target that leads back to a page already
// being read, or lies more than kMaxFrameDepth frames deep, ends the reading there: no
// settings from that point on. A page given as a file:// address is read from the file it names.
// A path that is not a readable regular file (another address, a missing file, a folder, a
// device, a file that fails while being read) gives no settings.
#pragma once

#include <string>
#include <vector>

#include "config/window_layout.h"
#include "config/window_state.h"

class CPageReader {
 public:
  // Frames followed below the page at most.
  static constexpr int kMaxFrameDepth = 32;

  CPageReader(CWindowState& state, CWindowLayout& layout);

  // Applies the keys of the page file at strPath.
  void ReadPageInfo(std::string strPath);

 private:
  struct FileId {
    unsigned long long dev;
    unsigned long long ino;
  };
  void ReadPage(const std::string& strPath, int nDepth);

  CWindowState& m_state;
  CWindowLayout& m_layout;
  std::vector<FileId> m_open;  // the pages being read, outermost first
};
