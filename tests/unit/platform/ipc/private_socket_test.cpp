// The private socket: a listener that takes the place of a stale file but never of a live one,
// frames that carry open files, and the ends a reader can meet (the writer gone, a frame cut
// short, nothing within the time).
#include "platform/ipc/private_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/runtime_dir.h"

namespace {

std::string SocketPath(const char* name) {
  return RuntimeDir() + "/" + name;
}

TEST(PrivateSocket, AListenerReplacesAStaleFileButNotALiveOne) {
  const std::string path = SocketPath("stale.sock");
  const int first = ListenPrivateSocket(path);
  ASSERT_GE(first, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ListenPrivateSocket(path), -1) << "a live listener was replaced";
  close(first);  // the file stays, nothing listens
  std::string why;
  EXPECT_EQ(ConnectPrivateSocket(path, &why), -1);
  EXPECT_EQ(why, "nothing listens");
  const int second = ListenPrivateSocket(path);
  ASSERT_GE(second, 0) << "the stale file was not replaced";
  const int client = ConnectPrivateSocket(path, &why);
  EXPECT_GE(client, 0) << why;
  close(client);
  close(second);
}

TEST(PrivateSocket, ASocketOthersMayUseIsRefused) {
  const std::string path = SocketPath("open.sock");
  const int listener = ListenPrivateSocket(path);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  std::string why;
  EXPECT_EQ(ConnectPrivateSocket(path, &why), -1);
  EXPECT_EQ(why, "it may be used by others");
  close(listener);
}

TEST(PrivateSocket, AFrameCarriesItsBytesAndOpenFiles) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string payload("start\0with zeros\0", 17);
  ASSERT_TRUE(SendFrame(pair[0], payload, {pipeFds[1]}));
  close(pipeFds[1]);
  std::string received;
  std::vector<int> fds;
  ASSERT_EQ(ReceiveFrame(pair[1], 1000, &received, &fds), FrameResult::kFrame);
  EXPECT_EQ(received, payload);
  ASSERT_EQ(fds.size(), 1u);
  // What is written to the received file comes out of the sender's pipe.
  ASSERT_EQ(write(fds[0], "x", 1), 1);
  close(fds[0]);
  char c = 0;
  EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  close(pipeFds[0]);
  close(pair[0]);
  close(pair[1]);
}

TEST(PrivateSocket, AReaderTellsAGoneWriterACutFrameAndSilenceApart) {
  struct Case {
    const char* what;
    std::string bytes;  // written before the writer's end (or not) is closed
    bool bCloseWriter;
    FrameResult expected;
  };
  const Case cases[] = {
      {"the writer gone before a frame", "", true, FrameResult::kClosed},
      {"a frame cut short", std::string("\x05\0\0\0ab", 6), true, FrameResult::kBroken},
      {"a frame too long", std::string("\xff\xff\xff\x7f", 4), false, FrameResult::kBroken},
      {"nothing within the time", "", false, FrameResult::kTimedOut},
      {"half a frame, then nothing", std::string("\x05\0\0\0ab", 6), false, FrameResult::kTimedOut},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    if (!c.bytes.empty()) {
      ASSERT_EQ(write(pair[0], c.bytes.data(), c.bytes.size()),
                static_cast<ssize_t>(c.bytes.size()));
    }
    if (c.bCloseWriter) close(pair[0]);
    std::string received;
    std::vector<int> fds;
    EXPECT_EQ(ReceiveFrame(pair[1], 50, &received, &fds), c.expected) << c.what;
    if (!c.bCloseWriter) close(pair[0]);
    close(pair[1]);
  }
}

}  // namespace
