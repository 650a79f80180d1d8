// The entry of a unit-test program: each run re-runs itself with a private registry file,
// runtime folder and home folder, and without an X display, set before any static object of the
// program can look at them; the sandbox is removed afterwards.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {
constexpr const char* kSandboxVariable = "TARNVIEW_UNIT_TESTS_SANDBOX";
}

int main(int argc, char** argv) {
  if (std::getenv(kSandboxVariable) == nullptr) {
    char pattern[] = "/tmp/tarnview-unit-tests.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    setenv(kSandboxVariable, dir.c_str(), 1);
    setenv("TARNVIEW_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("TARNVIEW_REGISTRY", (dir + "/registry.db").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("DISPLAY");
    pid_t pid = 0;
    int status = 1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0) {
      while (waitpid(pid, &status, 0) < 0) {
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
