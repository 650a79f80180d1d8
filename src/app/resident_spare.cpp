#include "app/resident_spare.h"

// The program's types come before GLib's TRUE and FALSE, which the engine's headers bring.
#include "app/resident_protocol.h"
#include "config/raw_text.h"
#include "platform/control/engine_library.h"
#include "platform/control/engine_settings.h"
#include "platform/control/ready_view.h"
#include "platform/debug_log.h"
#include "platform/ipc/mutex.h"
#include "platform/ipc/private_socket.h"
#include "platform/process/process.h"
#include "platform/registry/class_ids.h"
#include "platform/registry/registry.h"
#include "platform/x11/display_loss.h"
#include "platform/x11/startup_id.h"
#include "system/instance.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// How long the ready view's blank page may take before the spare gives up.
constexpr gint64 kReadyWaitUs = 30 * G_USEC_PER_SEC;
// After the first page has finished: time for it to reach the screen before a spare competes.
constexpr guint kSpareDelayMs = 300;

struct Wait {
  int listenFd = -1;
  GMainLoop* loop = nullptr;
  std::optional<StartRequest> request;
  std::vector<int> fds;
  int link = -1;
  bool bQuietTimeOver = false;
};

int g_link = -1;         // to the start this viewer serves
pid_t g_starterPid = 0;  // the start's pid, for _NET_WM_PID

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) close(fd);
}

// HKCU\Software\Orrinvale\Tarnview "ResidentSeconds" (REG_DWORD): how long a spare that is not
// taken waits before it ends; 0 turns spares off. 600 when the value is missing or no DWORD.
DWORD ResidentSeconds() {
  DWORD dwSeconds = 600;
  DWORD cb = sizeof(dwSeconds);
  DWORD dwValue = 0;
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Orrinvale\\Tarnview", "ResidentSeconds",
                   RRF_RT_REG_DWORD, nullptr, &dwValue, &cb) == ERROR_SUCCESS &&
      cb == sizeof(dwValue)) {
    dwSeconds = dwValue;
  }
  return dwSeconds;
}

// Whether a running viewer holds the instance mutex of the start's command line: the start then
// hands over to that viewer. The command text is made in the start's folder, where a page's
// relative name means what it means to the start.
bool RunningViewerHolds(const StartRequest& request) {
  const std::vector<std::string> args(request.args.begin() + 1, request.args.end());
  const int own = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool bEntered = own >= 0 && chdir(request.folder.c_str()) == 0;
  const std::string rawText = BuildRawText(args);
  if (bEntered && fchdir(own) != 0) g_debug("resident: cannot go back to the spare's folder");
  if (own >= 0) close(own);
  CMutex instance(FALSE, InstanceMutexName(rawText.c_str()).c_str(), nullptr);
  return instance.IsOpen() && !instance.Lock(0);
}

// One connection on the socket: a start's request, answered "accepted" when it is sound, or
// "shown" when it will hand over to a running viewer.
gboolean OnConnection(gint listenFd, GIOCondition, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  const int conn = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return G_SOURCE_CONTINUE;
  uid_t uid = 0;
  pid_t pid = 0;
  std::string payload;
  std::vector<int> fds;
  std::optional<StartRequest> request;
  if (PeerOf(conn, &uid, &pid) && uid == getuid() &&
      ReceiveFrame(conn, kAcceptWaitMs, &payload, &fds) == FrameResult::kFrame) {
    request = DecodeRequest(payload);
  }
  const bool bSound = request && request->pid == pid && fds.size() == 3;
  const bool bShown = bSound && RunningViewerHolds(*request);
  if (!bSound || !SendFrame(conn, bShown ? kShownMessage : kAcceptedMessage) || bShown) {
    CloseAll(fds);
    close(conn);
    return G_SOURCE_CONTINUE;
  }
  wait->request = std::move(request);
  wait->fds = std::move(fds);
  wait->link = conn;
  g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

gboolean OnQuietTimeOver(gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  wait->bQuietTimeOver = true;
  g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

// The start's "close <signal>" is that signal to this viewer; the start's end is a SIGTERM.
gboolean OnLink(gint fd, GIOCondition, gpointer) {
  std::string message;
  std::vector<int> fds;
  const FrameResult result = ReceiveFrame(fd, 1000, &message, &fds);
  CloseAll(fds);
  if (result != FrameResult::kFrame) {
    raise(SIGTERM);
    return G_SOURCE_REMOVE;
  }
  const std::optional<int> nSignal = NumberAfter(message, kCloseMessage);
  if (nSignal && (*nSignal == SIGTERM || *nSignal == SIGHUP || *nSignal == SIGINT)) raise(*nSignal);
  return G_SOURCE_CONTINUE;
}

// The process's last exit step: the start ends with the same status.
void SendStatus(int status, void*) {
  if (g_link >= 0) SendFrame(g_link, kStatusMessage + std::to_string(status));
}

// GDK names this process in _NET_WM_PID as it makes a top-level window; the window manager must
// see the start's pid instead, before the window is mapped.
gboolean OnMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(object) || !gtk_widget_is_toplevel(GTK_WIDGET(object))) return TRUE;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object));
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return TRUE;
  const gulong pid = static_cast<gulong>(g_starterPid);
  gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_PID"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(&pid), 1);
  return TRUE;
}

// Everything of the start that a cold start has from its own process.
void TakeOver(const StartRequest& request, const std::vector<int>& fds, int link) {
  StartStepOrigin() = g_get_monotonic_time();
  if (chdir(request.folder.c_str()) != 0) {
    g_debug("resident: cannot enter the start's folder %s", request.folder.c_str());
  }
  for (int fd = 0; fd <= 2; ++fd) dup2(fds[fd], fd);
  CloseAll(fds);
  LogStartStep("taken by a start");
  // The launcher's id, as main reads it; the toolkit completes it when the window is mapped.
  if (!request.startupId.empty()) {
    setenv("DESKTOP_STARTUP_ID", request.startupId.c_str(), 1);
    gdk_x11_display_set_startup_notification_id(gdk_display_get_default(),
                                                request.startupId.c_str());
  }
  LauncherStartupId();
  unsetenv("DESKTOP_STARTUP_ID");
  g_link = link;
  g_starterPid = request.pid;
  g_unix_fd_add(link, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnLink, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, OnMap, nullptr, nullptr);
  on_exit(SendStatus, nullptr);
}

bool StartSpare() {
  if (OwnSpareSocketPath().empty()) return false;
  const DWORD dwQuietSeconds = ResidentSeconds();
  if (dwQuietSeconds == 0) {
    g_debug("resident: spares are turned off (ResidentSeconds 0)");
    return false;
  }
  const std::string library = ControlLibraryName(kWebBrowser2Clsid);
  if (library.empty()) return false;
  CMutex waiting(FALSE, SpareMutexName(OwnSpareSocketPath()).c_str(), nullptr);
  if (!waiting.IsOpen() || !waiting.Lock(0)) return false;  // one waits already
  waiting.Unlock();
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return false;
  // The spare is told its quiet time, engine and web process memory bound, so that it reads
  // nothing of the registry before it is taken: what it would say about a registry it met locked
  // would reach no one.
  const bool bStarted =
      StartDetachedProcess(self, {self, kSpareOption, std::to_string(dwQuietSeconds), library,
                                  std::to_string(WebProcessMemoryLimitSetting())}) != FALSE;
  g_debug("resident: %s a spare for %s", bStarted ? "started" : "could not start",
          OwnSpareSocketPath().c_str());
  return bStarted;
}

void OnFirstPageFinished() {
  g_timeout_add(
      kSpareDelayMs,
      [](gpointer) -> gboolean {
        StartSpare();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

const std::string& OwnSpareSocketPath() {
  static const std::string path = SpareSocketPath("/proc/self/exe");
  return path;
}

bool IsSpareCommandLine(int argc, char* argv[]) {
  return argc == 5 && std::strcmp(argv[1], kSpareOption) == 0;
}

std::optional<std::vector<std::string>> WaitAsSpare(char* argv[]) {
  const std::string& path = OwnSpareSocketPath();
  if (path.empty()) return std::nullopt;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  WatchDisplayConnection(nullptr);  // the display gone: the spare ends with it
  const std::optional<int> quietSeconds = NumberAfter(argv[2], "");
  if (!quietSeconds || *quietSeconds == 0) return std::nullopt;
  const guint nQuietSeconds = static_cast<guint>(*quietSeconds);
  // Held while waiting; it is given up as the spare is taken, so that its viewer starts the
  // next one.
  static std::unique_ptr<CMutex> waiting;
  waiting = std::make_unique<CMutex>(TRUE, SpareMutexName(path).c_str(), nullptr);
  if (!waiting->IsOwned()) return std::nullopt;

  const std::string library = argv[3];
  StartEngineLibraryLoad(library);
  const EngineLibrary* engine = OpenEngineLibrary(library);
  if (engine == nullptr) return std::nullopt;
  const std::optional<int> memoryLimit = NumberAfter(argv[4], "");
  MakeReadyView(*engine, memoryLimit && *memoryLimit > 0 ? static_cast<DWORD>(*memoryLimit) : 0);
  // A tick wakes the loop now and then, so that a web process that never comes is given up.
  const guint tick = g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 until = g_get_monotonic_time() + kReadyWaitUs;
  while (!ReadyViewLoaded() && g_get_monotonic_time() < until) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  if (!ReadyViewLoaded()) return std::nullopt;

  Wait wait;
  wait.listenFd = ListenPrivateSocket(path);
  if (wait.listenFd < 0) return std::nullopt;
  wait.loop = g_main_loop_new(nullptr, FALSE);
  const guint listenSource = g_unix_fd_add(wait.listenFd, G_IO_IN, OnConnection, &wait);
  const guint quietSource = g_timeout_add_seconds(nQuietSeconds, OnQuietTimeOver, &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  if (!wait.bQuietTimeOver) g_source_remove(quietSource);
  if (!wait.request) g_source_remove(listenSource);
  // Taken or not, no start may reach this process any more.
  unlink(path.c_str());
  close(wait.listenFd);
  waiting->Unlock();
  if (!wait.request) return std::nullopt;
  TakeOver(*wait.request, wait.fds, wait.link);
  return wait.request->args;
}

void StartSpareAfterFirstPage() {
  SetFirstPageFinishedHook(&OnFirstPageFinished);
}
