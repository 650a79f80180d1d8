// A Unix stream socket that only the user's own processes may use, and framed messages on it
// that can carry open files.
//
// The socket file is made 0600 in a folder the caller has checked (the runtime folder). Both
// ends check the other with SO_PEERCRED: a connection from or to a process of another user is
// refused. A message is a frame: its length (4 bytes, little-endian) and its bytes; descriptors
// sent with it (SCM_RIGHTS) arrive with its first byte. Every descriptor made here is
// close-on-exec.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Listens at path. A file left there by a listener that is gone (nothing answers a connect) is
// removed first; a live listener keeps its socket and the call fails. The socket is
// non-blocking (for a main loop's watch). -1 on failure, with errno set.
int ListenPrivateSocket(const std::string& path);

// Connects to the socket at path, refusing a file that is no socket, is another user's or may be
// used by group or others, and a listener of another user. -1 on failure, *pWhy saying why
// ("no socket file", "belongs to another user", "nothing listens", ...).
int ConnectPrivateSocket(const std::string& path, std::string* pWhy);

// The uid and pid of the process at the other end; false when the kernel cannot tell.
bool PeerOf(int fd, uid_t* pUid, pid_t* pPid);

// Sends one frame with the descriptors fds (at most 8). false when it could not be sent whole.
bool SendFrame(int fd, const std::string& payload, const std::vector<int>& fds = {});

enum class FrameResult { kFrame, kClosed, kTimedOut, kBroken };

// Receives one frame within timeoutMs milliseconds (-1: no bound). kClosed: the other end has
// gone before a frame began; kBroken: a frame too long (above 8 MiB) or cut short, or a read
// error. Descriptors that came with it are appended to *pFds (close-on-exec).
FrameResult ReceiveFrame(int fd, int timeoutMs, std::string* pPayload, std::vector<int>* pFds);
