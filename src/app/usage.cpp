/*
 * Answers the two information options from text built into the program and leaves every other
 * command line to the caller by returning nullopt. The text goes through the buffer of stdout, so
 * success is judged once, when the stream is closed, and not after each write.
 */
#include "app/usage.h"

#include "platform/files/close_stdout.h"
#include "tarnview_copyright.h"

#include <cstdio>
#include <string_view>

#ifndef TARNVIEW_VERSION
#error "TARNVIEW_VERSION is the program's version"
#endif

namespace {

// The pieces join into one literal, so each line needs its own newline. It is printed with fputs,
// not as a format.
constexpr char kUsage[] =
    "usage: tarnview [PAGE [OPTION...]]\n"
    "       tarnview --help | --version\n"
    "\n"
    "Shows PAGE (a local HTML file or an address) in one window; options follow the page.\n"
    "  /Title=TEXT     the caption (without it, the page's <title>)\n"
    "  /Size=W,H       outer width and height, frame included (none: 400 x 300)\n"
    "  /Pos=X,Y        outer left and top edge: numbers, center, center+N, relative,X,Y (from\n"
    "                  the recall or active window), topright,X,Y (from the right screen edge)\n"
    "  /Toolbar=WORDS  back, forward, home: the buttons above the page\n"
    "  /Style=WORDS    noresize, minimize, maximize: the frame\n"
    "  /Recall=ID[H]   the caller's X11 window, in decimal: minimised while the viewer is\n"
    "                  open, hidden with a trailing H\n"
    "  /ontop          keep the window above others\n"
    "  --help          this text;  --version  the version\n"
    "Keys match in any case; a value runs to the next /. A local page may carry its own\n"
    "tarnview.windowsize=W,H and tarnview.windowpos=X,Y.\n"
    "\n"
    "Registry:       $TARNVIEW_REGISTRY, else $XDG_DATA_HOME/tarnview/registry.db\n"
    "                (~/.local/share/tarnview/registry.db); see tarnview-reg(1)\n"
    "Runtime folder: $TARNVIEW_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tarnview,\n"
    "                else /tmp/tarnview-UID\n"
    "Exit status: 0 once the run took place, 1 without an X display. See tarnview(1).\n"
    "The registry, the runtime folder and the engine's files are listed there under FILES.\n";

}  // namespace

std::optional<int> AnswerInfoOption(int argc, char* argv[]) {
  // The program name counts too: "tarnview --help" has argc 2 and goes on, "tarnview --help x" has
  // 3 and gives nullopt.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view arg = argv[1];
  // The whole argument is compared, case included, so "--Help" is left to the viewer as a page.
  if (arg == "--help") {
    std::fputs(kUsage, stdout);
  } else if (arg == "--version") {
    std::fputs("tarnview " TARNVIEW_VERSION "\n" TARNVIEW_COPYRIGHT, stdout);
  } else {
    return std::nullopt;
  }
  return CloseStdout("tarnview") ? 0 : 1;
}
