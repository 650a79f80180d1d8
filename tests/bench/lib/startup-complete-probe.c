/* One pair of starts as a launcher makes them, each with its own startup id: the first start
 * of a page, then a second start of the same command line, which hands over to the first.
 * Prints the seconds from each start until its "remove:" message came on the root window
 * (-1 when none came within 20 s), and when the second process ended:
 *
 *   startup-complete-probe VIEWER PAGE   ->   FIRST_REMOVE HANDOVER_REMOVE HANDOVER_EXIT
 *
 * Ends the first viewer before it exits. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static Display* g_display;
static Atom g_begin, g_info;
static char g_text[4096];

/* Whether a complete "remove:" message naming this id has arrived. */
static int RemoveCame(const char* id) {
  int found = 0;
  while (XPending(g_display) > 0) {
    XEvent ev;
    XNextEvent(g_display, &ev);
    if (ev.type != ClientMessage) continue;
    if (ev.xclient.message_type != g_begin && ev.xclient.message_type != g_info) continue;
    if (ev.xclient.message_type == g_begin) g_text[0] = '\0';
    size_t n = strlen(g_text);
    for (int i = 0; i < 20; ++i) {
      char c = ev.xclient.data.b[i];
      if (c == '\0') {
        if (strncmp(g_text, "remove:", 7) == 0 && strstr(g_text, id) != NULL) found = 1;
        g_text[0] = '\0';
        break;
      }
      if (n + 1 < sizeof g_text) {
        g_text[n++] = c;
        g_text[n] = '\0';
      }
    }
  }
  return found;
}

static pid_t Start(const char* viewer, const char* page, const char* id) {
  setenv("DESKTOP_STARTUP_ID", id, 1);
  char* args[] = {(char*)viewer, (char*)page, (char*)"/Size=320,240", NULL};
  pid_t pid = 0;
  posix_spawn(&pid, viewer, NULL, NULL, args, environ);
  unsetenv("DESKTOP_STARTUP_ID");
  return pid;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: startup-complete-probe VIEWER PAGE\n");
    return 2;
  }
  g_display = XOpenDisplay(NULL);
  if (g_display == NULL) return 1;
  g_begin = XInternAtom(g_display, "_NET_STARTUP_INFO_BEGIN", False);
  g_info = XInternAtom(g_display, "_NET_STARTUP_INFO", False);
  XSelectInput(g_display, DefaultRootWindow(g_display), PropertyChangeMask);
  XSync(g_display, False);

  char firstId[64], secondId[64];
  snprintf(firstId, sizeof firstId, "bench-first-%d", (int)getpid());
  snprintf(secondId, sizeof secondId, "bench-second-%d", (int)getpid());

  double t0 = Now();
  pid_t first = Start(argv[1], argv[2], firstId);
  double firstRemove = -1;
  while (Now() - t0 < 20) {
    if (RemoveCame(firstId)) {
      firstRemove = Now() - t0;
      break;
    }
    usleep(500);
  }

  t0 = Now();
  pid_t second = Start(argv[1], argv[2], secondId);
  double secondRemove = -1, secondExit = -1;
  while (Now() - t0 < 20 && (secondRemove < 0 || secondExit < 0)) {
    if (secondRemove < 0 && RemoveCame(secondId)) secondRemove = Now() - t0;
    int status = 0;
    if (secondExit < 0 && waitpid(second, &status, WNOHANG) == second) secondExit = Now() - t0;
    usleep(500);
  }
  if (secondExit < 0) {
    kill(second, SIGKILL);
    waitpid(second, NULL, 0);
  }
  kill(first, SIGTERM);
  waitpid(first, NULL, 0);
  printf("%.4f %.4f %.4f\n", firstRemove, secondRemove, secondExit);
  return 0;
}
