// The entry of a unit-test program: the tests run with a private registry file, runtime folder
// and home folder, and without an X display, all set here before the first test. Nothing of the
// program looks at them before main (the registry, the runtime folder and the X connection are
// all opened on first use), so setting them first thing is enough. The sandbox is removed once
// everything else of the exit has run (the registry's close, the script setting's restore), so
// nothing makes its folders again. A death test's child that runs this program again inherits the
// sandbox and leaves it to the parent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
constexpr const char* kSandboxVariable = "TARNVIEW_UNIT_TESTS_SANDBOX";

char g_szSandbox[] = "/tmp/tarnview-unit-tests.XXXXXX";
pid_t g_madeBy = 0;

// Registered first, so it runs last of the exit handlers; a forked child leaves it alone.
void RemoveSandbox() {
  if (getpid() != g_madeBy) return;
  std::error_code ec;
  std::filesystem::remove_all(g_szSandbox, ec);
}
}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kSandboxVariable) == nullptr) {
    if (mkdtemp(g_szSandbox) == nullptr) return 1;
    g_madeBy = getpid();
    std::atexit(RemoveSandbox);
    const std::string dir = g_szSandbox;
    setenv(kSandboxVariable, dir.c_str(), 1);
    setenv("TARNVIEW_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("TARNVIEW_REGISTRY", (dir + "/registry.db").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("DISPLAY");
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
