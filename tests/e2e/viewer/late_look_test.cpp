// A window that a program maps while the test is busy elsewhere (a slow or crowded machine) is
// still found: the information program maps its box at once, and the menu tests look for it only
// after their keys are typed. Run with and without a window manager.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "x_session.h"

extern char** environ;

namespace {
// Runs a program to its end outside the session, which meanwhile reads no X event.
int RunAside(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its output (the window found) is not the test's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void FindsTheAboutBoxMappedBeforeTheTestLooked() {
  XSession x;
  ASSERT_NE(x.dpy(), nullptr);
  pid_t about = x.Spawn(std::string(TARNVIEW_ORV_DIR) + "/Dashvane.exe",
                        {std::string(TARNVIEW_ORV_DIR) + "/Tessline.cfg"});
  ASSERT_GT(about, 0);
  // Another client sees the box on the screen while this session has not looked at X at all.
  ASSERT_EQ(RunAside({"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                      "--onlyvisible", "--name", "^About Tarnview$"}),
            0)
      << x.Describe();

  Window byTitle = x.WaitForTitle("About Tarnview");
  EXPECT_NE(byTitle, 0u) << x.Describe();
  Window byProcess = x.WaitForWindow(about);
  EXPECT_EQ(byProcess, byTitle) << x.Describe();
  x.KillLeftovers();
}

TEST(Menu, FindsTheAboutBoxMappedBeforeTheTestLooked) {
  FindsTheAboutBoxMappedBeforeTheTestLooked();
}

TEST(NoWm, FindsTheAboutBoxMappedBeforeTheTestLooked) {
  FindsTheAboutBoxMappedBeforeTheTestLooked();
}
}  // namespace
