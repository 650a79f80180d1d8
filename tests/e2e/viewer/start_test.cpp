// Starting without a display to show the window on: one line on stderr and status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "x_session.h"

// Each case runs the real viewer in a child process with a copied environment in which DISPLAY is
// absent or replaced, so the test's own environment stays as it was. The child's stderr goes to a
// file, which is read after waitpid has returned and the output is complete.
extern char** environ;

namespace {
struct NoDisplayCase {
  const char* name;
  const char* display;  // nullptr: DISPLAY unset
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, EndsWithStatus1AndOneLine) {
  const NoDisplayCase& c = GetParam();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Matching with the equals sign at position 0 drops DISPLAY=:0 but keeps a variable whose name
    // merely begins with DISPLAY.
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  }
  if (c.display != nullptr) env.push_back(std::string("DISPLAY=") + c.display);
  std::vector<char*> envp;
  // The pointers are taken once env is complete, since a later push_back could move the strings
  // they point to.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  // The case name in the path keeps the output of the cases apart.
  std::string errPath = SessionPath(std::string("stderr-") + c.name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string program = TARNVIEW_BINARY;
  std::string page = SessionPath("none.htm");
  char* argv[] = {program.data(), page.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status to compare, so this must hold first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(errPath);
  std::stringstream text;
  text << in.rdbuf();
  std::string err = text.str();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("tarnview: "), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Start, NoDisplay,
                         ::testing::Values(NoDisplayCase{"Unset", nullptr},
                                           NoDisplayCase{"Empty", ""},
                                           NoDisplayCase{"NoServer", ":987"}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
