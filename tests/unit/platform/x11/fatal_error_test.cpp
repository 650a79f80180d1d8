// A library's g_error ends the process through exit(1): the hook, one line with its message, then
// the exit handlers, where GLib alone would end it by SIGTRAP with none of them.
#include "platform/x11/fatal_error.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

void SayHook() {
  std::fputs("hook ran\n", stderr);
}

void SayExitHandler() {
  std::fputs("exit handler ran\n", stderr);
}

TEST(EndCleanlyOnFatalErrors, AFatalErrorEndsThroughExitAfterOneLineAndTheHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EndCleanlyOnFatalErrors(&SayHook);
        std::atexit(&SayExitHandler);
        g_warning("a warning goes on as before");
        g_error("readPIDFromPeer: Unexpected short read");
      },
      ::testing::ExitedWithCode(1),
      "a warning goes on as before\n"
      "(.|\n)*hook ran\ntarnview: a library failed and cannot go on \\(readPIDFromPeer: "
      "Unexpected short read\\): the viewer ends\nexit handler ran\n$");
}

}  // namespace
