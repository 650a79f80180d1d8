// registry_open_bench FOLDER [RUNS]: what a process pays for the registry at its first call, and
// per write afterwards. Prints, as medians over RUNS (default 20) fresh processes, in ms:
//
//   first_read_ms: T        the first read of a process, the registry alone
//   first_read_own_log_ms: T  the same beside the registry's own log, left by a killed program
//                           (the log is tried on a private copy before it is replayed)
//   write_ms: T             one value written, in a process that has the registry open
//
// FOLDER receives the registry files; it is emptied first.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

LONG Write(const char* name, DWORD value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc;
}

double Read() {
  const Clock::time_point start = Clock::now();
  DWORD value = 0;
  DWORD size = sizeof value;
  RegGetValueA(HKEY_CURRENT_USER, "Software\\Bench", "v", RRF_RT_ANY, nullptr, &value, &size);
  return MsSince(start);
}

// Runs `work` in a fresh child, which reports one figure through a pipe; `killed` ends the
// child as a killed program ends, after it has reported.
template <typename Work>
double InChild(Work work, bool killed = false) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double figure = work();
    (void)!write(fds[1], &figure, sizeof figure);
    if (killed) raise(SIGKILL);
    std::exit(0);
  }
  close(fds[1]);
  double figure = -1;
  if (read(fds[0], &figure, sizeof figure) != sizeof figure) figure = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return figure;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: registry_open_bench FOLDER [RUNS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  setenv("TARNVIEW_REGISTRY", (folder + "/registry.db").c_str(), 1);
  InChild([] { return Write("v", 1) == ERROR_SUCCESS ? 0.0 : -1.0; });

  std::vector<double> alone, ownLog, writes;
  for (int i = 0; i < runs; ++i) {
    alone.push_back(InChild(Read));
    // A program killed after a write leaves its log behind; the next first read meets it.
    InChild([] { return Write("v", 2) == ERROR_SUCCESS ? 0.0 : -1.0; }, true);
    ownLog.push_back(InChild(Read));
    writes.push_back(InChild([] {
      Read();
      const Clock::time_point start = Clock::now();
      Write("v", 3);
      return MsSince(start);
    }));
  }
  std::printf("first_read_ms: %.3f\n", Median(alone));
  std::printf("first_read_own_log_ms: %.3f\n", Median(ownLog));
  std::printf("write_ms: %.3f\n", Median(writes));
  return 0;
}
