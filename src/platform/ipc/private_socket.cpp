/*
 * Carries framed messages and file descriptors over a Unix stream socket between processes of one
 * user. ListenPrivateSocket and ConnectPrivateSocket hand out descriptors that the caller must
 * close. A frame is a 4-byte length, lowest byte first, followed by the payload: SendFrame writes
 * it, and ReceiveFrame reads the two parts with ReadExactly under a single deadline. Connecting
 * also serves as the test of whether a socket file found at the listening path is still in use.
 */
#include "platform/ipc/private_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// 8 << 20 is 8388608 bytes. SendFrame refuses more before it writes, and ReceiveFrame checks the
// header against it before it allocates the payload.
constexpr size_t kMaxFrame = 8u << 20;
constexpr size_t kMaxFds = 8;

bool AddressOf(const std::string& path, sockaddr_un* pAddress) {
  *pAddress = sockaddr_un{};
  pAddress->sun_family = AF_UNIX;
  // The terminating zero must fit too: with the 108 bytes that Linux gives sun_path, the longest
  // path is 107 bytes.
  if (path.empty() || path.size() >= sizeof(pAddress->sun_path)) return false;
  std::memcpy(pAddress->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() {
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for fd to be readable before the deadline (-1: none). false: timed out or failed.
bool WaitReadable(int fd, int64_t deadline, bool* pTimedOut) {
  for (;;) {
    int wait = -1;
    if (deadline >= 0) {
      // Worked out anew in each round, so a poll cut short by a signal does not start the full
      // wait again.
      const int64_t left = deadline - NowMs();
      if (left <= 0) {
        *pTimedOut = true;
        return false;
      }
      wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    const int rc = poll(&p, 1, wait);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Reads exactly size bytes; the first read also takes the descriptors that came with them.
FrameResult ReadExactly(int fd, char* buffer, size_t size, int64_t deadline, std::vector<int>* pFds,
                        bool bFirst) {
  size_t done = 0;
  while (done < size) {
    bool bTimedOut = false;
    if (!WaitReadable(fd, deadline, &bTimedOut)) {
      return bTimedOut ? FrameResult::kTimedOut : FrameResult::kBroken;
    }
    iovec iov{buffer + done, size - done};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // MSG_DONTWAIT keeps a read that finds nothing after all from blocking past the deadline;
    // EAGAIN goes back to the poll.
    const ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return FrameResult::kBroken;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len counts the header as well: two descriptors give CMSG_LEN(0) + 8, and 8 / 4 = 2.
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received = -1;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        pFds->push_back(received);
      }
    }
    // An end of stream between frames is a normal close; after part of a frame it is a break.
    if (n == 0) return bFirst && done == 0 ? FrameResult::kClosed : FrameResult::kBroken;
    done += static_cast<size_t>(n);
  }
  return FrameResult::kFrame;
}

}  // namespace

int ListenPrivateSocket(const std::string& path) {
  sockaddr_un address;
  if (!AddressOf(path, &address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    std::string why;
    const int live = ConnectPrivateSocket(path, &why);
    if (live >= 0) {
      close(live);
      errno = EADDRINUSE;
      return -1;
    }
    // Nothing answers there, or it is no socket of ours: the folder is the user's alone, so
    // whatever it is was left by one of the user's own processes.
    unlink(path.c_str());
  }
  const int fd = NewSocket();
  if (fd < 0) return -1;
  // 0777 & ~0177 is 0600, so the socket file has these rights from the moment bind makes it. The
  // umask belongs to the whole process and is put back right after.
  const mode_t old = umask(0177);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  umask(old);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    // close may change errno, and the caller is to see the reason of the step that failed.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int ConnectPrivateSocket(const std::string& path, std::string* pWhy) {
  sockaddr_un address;
  if (!AddressOf(path, &address)) {
    *pWhy = "its name is too long";
    return -1;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    *pWhy = "no socket file";
    return -1;
  }
  if (!S_ISSOCK(st.st_mode)) {
    *pWhy = "it is no socket";
    return -1;
  }
  if (st.st_uid != getuid()) {
    *pWhy = "it belongs to another user";
    return -1;
  }
  if ((st.st_mode & 0077) != 0) {
    *pWhy = "it may be used by others";
    return -1;
  }
  const int fd = NewSocket();
  if (fd < 0) {
    *pWhy = std::strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    *pWhy = errno == ECONNREFUSED ? "nothing listens" : std::strerror(errno);
    close(fd);
    return -1;
  }
  uid_t uid = 0;
  pid_t pid = 0;
  // The checks above looked at the file; this one asks the kernel who is at the other end of the
  // connection.
  if (!PeerOf(fd, &uid, &pid) || uid != getuid()) {
    *pWhy = "its listener is another user's";
    close(fd);
    return -1;
  }
  return fd;
}

bool PeerOf(int fd, uid_t* pUid, pid_t* pPid) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) {
    return false;
  }
  *pUid = cred.uid;
  *pPid = cred.pid;
  return true;
}

bool SendFrame(int fd, const std::string& payload, const std::vector<int>& fds) {
  if (payload.size() > kMaxFrame || fds.size() > kMaxFds) return false;
  std::string frame(4, '\0');
  // A payload of 300 bytes (0x12C) gets the header 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
  frame += payload;
  size_t done = 0;
  while (done < frame.size()) {
    iovec iov{frame.data() + done, frame.size() - done};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Descriptors go with the first bytes only: attached again after a partial write, they would
    // arrive twice.
    if (done == 0 && !fds.empty()) {
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    // MSG_NOSIGNAL turns a reader that has gone away into an EPIPE error instead of a SIGPIPE.
    const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full buffer on a non-blocking socket is waited for in steps of up to 100 ms, with no
      // limit on their number.
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

FrameResult ReceiveFrame(int fd, int timeoutMs, std::string* pPayload, std::vector<int>* pFds) {
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  unsigned char header[4];
  FrameResult result =
      ReadExactly(fd, reinterpret_cast<char*>(header), sizeof(header), deadline, pFds, true);
  if (result != FrameResult::kFrame) return result;
  const size_t size =
      header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<size_t>(header[3]) << 24);
  if (size > kMaxFrame) return FrameResult::kBroken;
  pPayload->assign(size, '\0');
  // bFirst is false here: a sender that closes right after the header has broken off a frame. A
  // size of 0 returns kFrame at once.
  return ReadExactly(fd, pPayload->data(), size, deadline, pFds, false);
}
