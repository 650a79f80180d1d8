/*
 * Turns the running process into the viewer program through execv, so the code behind that call
 * runs only on failure.
 */
#include "app/viewer_program.h"

#include "platform/debug_log.h"
#include "platform/files/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int RunViewerProgram(char* argv[]) {
  const std::string program = ViewerProgramPath();
  if (program.empty()) {
    std::fprintf(stderr, "tarnview: cannot find the viewer program (no path of this program)\n");
    return 1;
  }
  // Not a start step: the viewer program's steps count from its own main.
  g_debug("starter: %s runs after %.1f ms", program.c_str(),
          static_cast<double>(g_get_monotonic_time() - StartStepOrigin()) / 1000.0);
  // No PATH search takes place. Blocked and ignored signals stay so across the call, and argv must
  // end with a null pointer.
  execv(program.c_str(), argv);
  std::fprintf(stderr, "tarnview: cannot start the viewer program %s: %s\n", program.c_str(),
               std::strerror(errno));
  return 1;
}
