// tarnview-recall: asks a running viewer about its recall window, clears it or replaces it,
// through the registered message "Orv_RecallManagement".
//
//   tarnview-recall (--window ID | --command-line TEXT) (query | clear | set ID [--hide])
//
// --command-line finds the viewer through the instance key of that raw command line. The result
// is printed in decimal (exit 0). No such viewer, window or reply: a message on stderr, exit 1.
// Bad arguments: usage on stderr, exit 2. --help and --version print to stdout, exit 0. Output
// that cannot be written: a message on stderr, exit 1.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/debug_log.h"
#include "platform/files/close_stdout.h"
#include "platform/registry/registry.h"
#include "platform/x11/window_message.h"
#include "system/instance.h"
#include "tarnview_copyright.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: tarnview-recall (--window ID | --command-line TEXT) (query | clear | set ID "
    "[--hide])\n"
    "       tarnview-recall --help | --version\n"
    "  --window ID          the viewer's window (an X11 id, decimal or 0x hexadecimal)\n"
    "  --command-line TEXT  the viewer started with this raw command line\n"
    "  query                print the viewer's recall window (0: none)\n"
    "  clear                forget the recall window; prints 0\n"
    "  set ID [--hide]      make ID the recall window (to be closed when hidden); prints ID\n"
    "Exit status: 0 answered, 1 no such viewer, no answer within 2 seconds or the output not\n"
    "written, 2 a wrong call.\n"
    "See tarnview-recall(1).\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// A 32-bit window id, decimal or 0x hexadecimal, nothing else around it.
std::optional<HWND> ParseId(const char* text) {
  if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const std::string_view view(text);
  const bool hex = view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X');
  const unsigned long long value = std::strtoull(text, &end, hex ? 16 : 10);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<HWND>(value);
}

// The window published in the instance key of that raw command line; 0 if none.
HWND FindViewer(const std::string& cmdLine) {
  BYTE bytes[4] = {};
  DWORD cb = sizeof(bytes);
  HWND hWnd = 0;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, InstanceKeyName(cmdLine.c_str()).c_str(), "HWND", RRF_RT_ANY,
                   nullptr, bytes, &cb) == ERROR_SUCCESS &&
      cb == 4) {
    for (int i = 0; i < 4; ++i) hWnd |= static_cast<HWND>(bytes[i]) << (8 * i);
  }
  return hWnd;
}

struct DisplayCloser {
  void operator()(Display* dpy) const { XCloseDisplay(dpy); }
};

}  // namespace

int main(int argc, char** argv) {
  SendDebugMessagesToStderr();
  CloseStdoutAtExit("tarnview-recall");
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("tarnview-recall " TARNVIEW_VERSION "\n" TARNVIEW_COPYRIGHT, stdout);
    return 0;
  }
  std::optional<HWND> window;
  std::optional<std::string> cmdLine;
  int i = 1;
  if (i + 1 < argc && std::string_view(argv[i]) == "--window") {
    window = ParseId(argv[i + 1]);
    if (!window || *window == 0) return Usage();
    i += 2;
  } else if (i + 1 < argc && std::string_view(argv[i]) == "--command-line") {
    cmdLine = argv[i + 1];
    i += 2;
  } else {
    return Usage();
  }
  if (i >= argc) return Usage();
  const std::string_view action = argv[i++];
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  if (action == "query") {
    wParam = 0;
  } else if (action == "clear") {
    wParam = 1;
  } else if (action == "set") {
    const std::optional<HWND> id = i < argc ? ParseId(argv[i]) : std::nullopt;
    if (!id || *id <= 1) return Usage();  // 0 and 1 would be a query and a clear
    wParam = *id;
    ++i;
    if (i < argc && std::string_view(argv[i]) == "--hide") {
      lParam = 1;
      ++i;
    }
  } else {
    return Usage();
  }
  if (i != argc) return Usage();

  HWND hViewer = window.value_or(0);
  if (cmdLine) {
    hViewer = FindViewer(*cmdLine);
    if (hViewer == 0) {
      std::fprintf(stderr, "tarnview-recall: no viewer runs with that command line\n");
      return kExitFailed;
    }
  }
  std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(nullptr));
  if (!dpy) {
    std::fprintf(stderr, "tarnview-recall: cannot open the X display\n");
    return kExitFailed;
  }
  const UINT msg = RegisterMessageName(dpy.get(), kRecallMessageName);
  LRESULT result = 0;
  if (!SendRegisteredMessage(dpy.get(), hViewer, msg, wParam, lParam, &result)) {
    std::fprintf(stderr,
                 "tarnview-recall: window %u does not exist or did not answer within %d ms\n",
                 hViewer, kMessageReplyTimeoutMs);
    return kExitFailed;
  }
  std::printf("%lld\n", static_cast<long long>(result));
  return 0;
}
