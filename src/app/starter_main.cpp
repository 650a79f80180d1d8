// The program that callers start (tarnview): the start's own part, which needs no toolkit and
// links none (src/app/CMakeLists.txt checks it), so that a start served by a waiting spare
// viewer does not pay for loading GTK's libraries. It answers --help and --version, checks the
// display, hands the start to a spare when one listens, and otherwise becomes the viewer program
// (viewer_program.h) in the same process.
//
// Exit status: as the viewer's (viewer_main.cpp), the served viewer's passed on; 1 with one line
// on stderr when the viewer program cannot be started.
#include "app/end_signal_hold.h"
#include "app/resident_starter.h"
#include "app/start_display.h"
#include "app/usage.h"
#include "app/viewer_program.h"
#include "platform/debug_log.h"

#include <optional>

int main(int argc, char* argv[]) {
  SendDebugMessagesToStderr();
  StartStepOrigin();  // the start's time counts from here
  // --help and --version alone are answered before anything else, without a display.
  if (std::optional<int> exitCode = AnswerInfoOption(argc, argv)) return *exitCode;
  if (StartDisplay() == nullptr) return 1;
  HoldEndSignals();
  if (std::optional<int> exitCode = StartThroughSpare(argc, argv)) return *exitCode;
  return RunViewerProgram(argv);
}
