// The test program's entry: it runs itself again with a registry file and a runtime folder of
// its own, set before any static object of the program attaches to them, and removes them after.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  constexpr const char* kSandbox = "TARNVIEW_PANE_TESTS_SANDBOX";
  if (std::getenv(kSandbox) == nullptr) {
    char pattern[] = "/tmp/tarnview-pane-tests.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    setenv(kSandbox, dir.c_str(), 1);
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
