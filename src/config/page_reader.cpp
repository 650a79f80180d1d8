#include "config/page_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/path.h"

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

 private:
  int m_fd;
};

// A byte buffer that is not zeroed first: it is overwritten by the read at once.
struct Buffer {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

bool Allocate(Buffer& buf, size_t nSize) {
  try {
    buf.data = std::make_unique_for_overwrite<char[]>(nSize == 0 ? 1 : nSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  buf.size = nSize;
  return true;
}

// Reads up to nSize bytes; false on a read error.
bool ReadAll(int fd, char* pData, size_t nSize, size_t& nRead) {
  nRead = 0;
  while (nRead < nSize) {
    const ssize_t n = ::read(fd, pData + nRead, nSize - nRead);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    nRead += static_cast<size_t>(n);
  }
  return true;
}

// Finds the key with the C library's two-way search: linear in the text.
size_t FindKey(std::string_view strText, std::string_view strKey) {
  const void* p = ::memmem(strText.data(), strText.size(), strKey.data(), strKey.size());
  if (p == nullptr) return std::string_view::npos;
  return static_cast<size_t>(static_cast<const char*>(p) - strText.data());
}

// The page's folder: the path up to and including its last slash or backslash.
std::string FolderOf(const std::string& strPath) {
  const size_t nLast = strPath.find_last_of("/\\");
  if (nLast == std::string::npos) return std::string();
  return strPath.substr(0, nLast + 1);
}

}  // namespace

CPageReader::CPageReader(CViewerState& state, CWindowLayout& layout)
    : m_state(state), m_layout(layout) {}

std::string CPageReader::GetPageValue(std::string_view strSearch, std::string_view strSource,
                                      std::string_view strKey) {
  std::string strValue;
  const size_t nKey = FindKey(strSearch, strKey);
  if (nKey == std::string_view::npos) return strValue;
  size_t i = nKey + strKey.size();
  while (i < strSource.size() && (strSource[i] == ' ' || strSource[i] == '"')) ++i;
  for (; i < strSource.size(); ++i) {
    const char c = strSource[i];
    if (c == '"' || c == '>' || c == '<' || c == '\r' || c == '\n') break;
    strValue += c;
  }
  return strValue;
}

void CPageReader::ReadPageInfo(std::string strPath) {
  m_open.clear();
  ReadPage(strPath, 0);
  m_open.clear();
}

void CPageReader::ReadPage(const std::string& strPath, int nDepth) {
  if (nDepth > kMaxFrameDepth) return;

  // Non-blocking open, so that a named pipe given as the page cannot stall the start.
  const FileDescriptor file(::open(NativePath(strPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;

  const FileId id{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
  for (const FileId& open : m_open) {
    if (open.dev == id.dev && open.ino == id.ino) return;  // a frame leading back
  }

  Buffer content;
  if (!Allocate(content, static_cast<size_t>(st.st_size))) return;
  size_t nRead = 0;
  if (!ReadAll(file.get(), content.data.get(), content.size, nRead)) return;
  const void* pNul = std::memchr(content.data.get(), '\0', nRead);
  content.size = pNul != nullptr
                     ? static_cast<size_t>(static_cast<const char*>(pNul) - content.data.get())
                     : nRead;

  Buffer search;
  if (!Allocate(search, content.size)) return;
  for (size_t i = 0; i < content.size; ++i) {
    const char c = content.data[i];
    search.data[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }

  const std::string strFrame = GetPageValue(search.view(), content.view(), "<frame src=");
  if (!strFrame.empty()) {
    // This page is done with; only the frame's own file is held while it is read.
    content = Buffer();
    search = Buffer();
    m_open.push_back(id);
    ReadPage(FolderOf(strPath) + strFrame, nDepth + 1);
    m_open.pop_back();
    return;
  }

  const std::string strSize = GetPageValue(search.view(), search.view(), "tarnview.windowsize=");
  if (!strSize.empty()) m_layout.ApplySize(strSize);
  const std::string strPos = GetPageValue(search.view(), search.view(), "tarnview.windowpos=");
  if (!strPos.empty()) m_layout.ApplyPos(strPos);
  if (m_state.m_strTitle.empty()) {
    m_state.m_strTitle = GetPageValue(search.view(), content.view(), "<title>");
  }
}
