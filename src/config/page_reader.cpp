#include "config/page_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "config/page_scan.h"
#include "platform/files/file_address.h"
#include "platform/path.h"
#include "platform/text_encoding.h"

namespace {

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// The page's folder: the path up to and including its last slash or backslash.
std::string FolderOf(const std::string& strPath) {
  const size_t nLast = strPath.find_last_of("/\\");
  if (nLast == std::string::npos) return std::string();
  return strPath.substr(0, nLast + 1);
}

}  // namespace

CPageReader::CPageReader(CWindowState& state, CWindowLayout& layout)
    : m_state(state), m_layout(layout) {}

void CPageReader::ReadPageInfo(std::string strPath) {
  m_open.clear();
  // A page named by its file:// address (as the command line writes a name it cannot quote) is
  // read from the file it names, and its frames from that file's folder.
  std::string strFile;
  if (PathOfFileAddress(strPath, strFile)) strPath = strFile;
  ReadPage(strPath, 0);
  m_open.clear();
}

void CPageReader::ReadPage(const std::string& strPath, int nDepth) {
  if (nDepth > kMaxFrameDepth) return;

  // Non-blocking open, so that a named pipe given as the page cannot stall the start.
  FileDescriptor file(::open(NativePath(strPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;

  const FileId id{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
  for (const FileId& open : m_open) {
    if (open.dev == id.dev && open.ino == id.ino) return;  // a frame leading back
  }

  PageKey keys[] = {
      {"<frame src=", false, {}},
      {"tarnview.windowsize=", true, {}},
      {"tarnview.windowpos=", true, {}},
      {"<title>", false, {}},
      {"charset=", true, {}},
  };
  if (!ScanPageFile(file.get(), keys, std::size(keys), 0)) return;
  file.Close();

  const std::string& strFrame = keys[0].value;
  if (!strFrame.empty()) {
    m_open.push_back(id);
    ReadPage(FolderOf(strPath) + strFrame, nDepth + 1);
    m_open.pop_back();
    return;
  }
  if (!keys[1].value.empty()) m_layout.ApplySize(keys[1].value);
  if (!keys[2].value.empty()) m_layout.ApplyPos(keys[2].value);
  if (m_state.m_strTitle.empty()) m_state.m_strTitle = PageText(keys[3].value, keys[4].value);
}
