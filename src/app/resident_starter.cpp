/*
 * Tries to have this start served by a process that already waits on a private socket. The cheap
 * checks come first: a path, a file at it, three open standard streams, a connection; a failure
 * there returns nullopt before any signal mask has changed. Then the end signals are blocked, the
 * request goes out with descriptors 0 to 2, and a single answer decides. On acceptance control
 * enters a poll loop that never returns: the status arriving on the link becomes the argument of
 * exit. On any other answer the link is closed and the old mask restored before nullopt.
 */
#include "app/resident_starter.h"

#include "app/end_signal_hold.h"
#include "app/resident_protocol.h"
#include "platform/debug_log.h"
#include "platform/files/program_folder.h"
#include "platform/ipc/private_socket.h"
#include "platform/x11/startup_id.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// As the viewer's own: the third end signal ends the process at once.
constexpr int kSignalsThatEndAtOnce = 3;

// getcwd allocates the buffer itself here, so it must be freed. When it fails, for example because
// the folder was deleted, "/" stands in.
std::string WorkingFolder() {
  char* folder = getcwd(nullptr, 0);
  std::string result = folder != nullptr ? folder : "/";
  std::free(folder);
  return result;
}

[[noreturn]] void EndAsLostViewer() {
  std::fprintf(stderr, "tarnview: the viewer process ended without an exit status\n");
  std::exit(1);
}

// The stand-in's life: forwards end signals as closes until the viewer's status comes.
[[noreturn]] void StandIn(int link, const sigset_t& signals) {
  // The signals must already be blocked, as the caller does, or their usual action would run
  // instead of reaching this descriptor. It is non-blocking so that the read loop below ends once
  // the queue is empty.
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  int nSignals = 0;
  for (;;) {
    pollfd fds[2] = {{link, POLLIN, 0}, {signalFd, POLLIN, 0}};
    if (poll(fds, signalFd >= 0 ? 2 : 1, -1) < 0) continue;
    if (signalFd >= 0 && (fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      while (read(signalFd, &info, sizeof(info)) == sizeof(info)) {
        const int nSignal = static_cast<int>(info.ssi_signo);
        SendFrame(link, kCloseMessage + std::to_string(nSignal));
        // Signals one and two are only forwarded. The third is forwarded too, then raised here
        // with its default action; without the unblocking it would merely stay pending.
        if (++nSignals >= kSignalsThatEndAtOnce) {
          signal(nSignal, SIG_DFL);
          sigset_t one;
          sigemptyset(&one);
          sigaddset(&one, nSignal);
          sigprocmask(SIG_UNBLOCK, &one, nullptr);
          raise(nSignal);
        }
      }
    }
    // A hang-up leads to a read as well: if that yields no frame, the viewer counts as lost. A
    // frame without a status is dropped and the wait goes on.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::string message;
      std::vector<int> unused;
      if (ReceiveFrame(link, 1000, &message, &unused) != FrameResult::kFrame) EndAsLostViewer();
      for (int fd : unused) close(fd);
      if (std::optional<int> status = NumberAfter(message, kStatusMessage)) std::exit(*status);
    }
  }
}

}  // namespace

std::optional<int> StartThroughSpare(int argc, char* argv[]) {
  const std::string path = SpareSocketPath(ViewerProgramPath().c_str());
  if (path.empty()) {
    g_debug("resident: no runtime folder for a spare; a cold start");
    return std::nullopt;
  }
  if (access(path.c_str(), F_OK) != 0) {
    g_debug("resident: no spare at %s; a cold start", path.c_str());
    return std::nullopt;
  }
  // All three are passed over the link, and a closed one would let the socket opened below take
  // its number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      g_debug("resident: standard stream %d is closed; a cold start", fd);
      return std::nullopt;
    }
  }
  std::string why;
  const int link = ConnectPrivateSocket(path, &why);
  if (link < 0) {
    g_debug("resident: the spare at %s is refused (%s); a cold start", path.c_str(), why.c_str());
    return std::nullopt;
  }
  // Signals wait from here on: read by the stand-in once the spare has accepted, or, held across
  // the exec (end_signal_hold.h), delivered to the viewer program's handlers when this start
  // goes on cold.
  const sigset_t signals = TakenEndSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  StartRequest request;
  request.pid = getpid();
  request.folder = WorkingFolder();
  request.startupId = LauncherStartupId();
  request.args.assign(argv, argv + argc);
  std::string answer;
  std::vector<int> unused;
  const bool bSent = SendFrame(link, EncodeRequest(request), {0, 1, 2});
  const FrameResult result =
      bSent ? ReceiveFrame(link, kAcceptWaitMs, &answer, &unused) : FrameResult::kBroken;
  for (int fd : unused) close(fd);
  if (result == FrameResult::kFrame && answer == kAcceptedMessage) {
    g_debug("resident: the spare at %s took this start", path.c_str());
    StandIn(link, signals);
  }
  close(link);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (result == FrameResult::kFrame && answer == kShownMessage) {
    g_debug("resident: a running viewer shows this command line; a cold start hands over");
    return std::nullopt;
  }
  g_debug("resident: the spare at %s %s; a cold start", path.c_str(),
          !bSent                             ? "could not be sent the start"
          : result == FrameResult::kTimedOut ? "did not answer in time"
                                             : "answered wrongly");
  return std::nullopt;
}
