/*
 * Closes stdout and turns output that was lost into one line on stderr and a false result. An
 * atexit handler gets no argument, so the program's name waits for it in a static pointer.
 */
#include "platform/files/close_stdout.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char* g_pszExitProgram = nullptr;

void CloseStdoutAtExitHandler() {
  // exit must not be called again from a handler, so _exit sets the status.
  if (!CloseStdout(g_pszExitProgram)) _exit(EXIT_FAILURE);
}
}  // namespace

bool CloseStdout(const char* pszProgram) {
  // Both states must be read before fclose, which ends the stream.
  const bool pending = __fpending(stdout) != 0;
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool closeFailed = std::fclose(stdout) != 0;
  const int error = errno;
  if (!failedBefore && (!closeFailed || (!pending && error == EBADF))) return true;
  // A write that failed earlier left its reason in errno long ago: only the close's reason is
  // known.
  if (closeFailed && error != 0) {
    std::fprintf(stderr, "%s: write error: %s\n", pszProgram, std::strerror(error));
  } else {
    std::fprintf(stderr, "%s: write error\n", pszProgram);
  }
  return false;
}

void CloseStdoutAtExit(const char* pszProgram) {
  g_pszExitProgram = pszProgram;
  std::atexit(CloseStdoutAtExitHandler);
}
