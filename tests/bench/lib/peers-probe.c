/* Starts one program and measures it as a user would see it, on the current X display:
 *
 *   peers-probe RRGGBB TIMEOUT_S SETTLE_S -- PROGRAM [ARG...]
 *
 * Prints one line, "mapped_ms content_ms peak_pss_kib": the time from the start until the first
 * top-level window is mapped; until the given colour first appears anywhere on the screen (the
 * root window is grabbed every few milliseconds); and the largest sum of the proportional set
 * size (PSS, /proc/PID/smaps_rollup) over the program and all its descendants, sampled until
 * SETTLE_S seconds after the content appeared. A time that was never reached prints as -1. The
 * program's process group is then ended (SIGTERM, then SIGKILL). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* The parent of every process, read once per sample. */
#define MAX_PID 4194304
static int* parent_of;

static long pss_of(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  long kib = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "Pss:", 4) == 0) {
      kib = strtol(line + 4, NULL, 10);
      break;
    }
  }
  fclose(f);
  return kib;
}

/* The program's processes as last seen, so that the end can reach those that left its group. */
static int tree[8192], n_tree;

/* PSS summed over root_pid and its descendants. */
static long tree_pss(int root_pid) {
  DIR* d = opendir("/proc");
  if (!d) return 0;
  int pids[8192], n = 0;
  struct dirent* e;
  while ((e = readdir(d)) && n < 8192) {
    int pid = atoi(e->d_name);
    if (pid <= 0 || pid >= MAX_PID) continue;
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) continue;
    size_t len = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[len] = 0;
    char* close_paren = strrchr(buf, ')');
    int ppid = 0;
    if (close_paren && sscanf(close_paren + 2, "%*c %d", &ppid) == 1) {
      parent_of[pid] = ppid;
      pids[n++] = pid;
    }
  }
  closedir(d);
  long total = 0;
  n_tree = 0;
  for (int i = 0; i < n; ++i) {
    int p = pids[i], depth = 0;
    while (p > 1 && p != root_pid && depth++ < 64) p = parent_of[p];
    if (p == root_pid) {
      total += pss_of(pids[i]);
      tree[n_tree++] = pids[i];
    }
  }
  return total;
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: peers-probe RRGGBB TIMEOUT_S SETTLE_S -- PROGRAM [ARG...]\n");
    return 2;
  }
  const unsigned long want = strtoul(argv[1], NULL, 16);
  const double timeout_ms = atof(argv[2]) * 1e3, settle_ms = atof(argv[3]) * 1e3;
  parent_of = calloc(MAX_PID, sizeof *parent_of);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy || !parent_of) {
    fprintf(stderr, "peers-probe: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes ra;
  XGetWindowAttributes(dpy, root, &ra);
  XSelectInput(dpy, root, SubstructureNotifyMask);

  /* The grab: shared memory when the server offers it, else a plain image request. */
  XShmSegmentInfo shm = {0};
  XImage* img = NULL;
  int use_shm = XShmQueryExtension(dpy);
  if (use_shm) {
    img = XShmCreateImage(dpy, ra.visual, ra.depth, ZPixmap, NULL, &shm, ra.width, ra.height);
    shm.shmid = shmget(IPC_PRIVATE, img->bytes_per_line * img->height, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
  }
  XSync(dpy, False);

  const double t0 = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  setpgid(child, child);

  double mapped = -1, content = -1, next_mem = t0;
  long peak = 0;
  for (;;) {
    const double t = now_ms();
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && !ev.xmap.override_redirect && mapped < 0) mapped = t - t0;
    }
    if (content < 0) {
      XImage* frame = img;
      if (use_shm) {
        XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
      } else {
        frame = XGetImage(dpy, root, 0, 0, ra.width, ra.height, AllPlanes, ZPixmap);
      }
      if (frame) {
        for (int y = 0; y < frame->height && content < 0; y += 4) {
          const unsigned char* row = (unsigned char*)frame->data + y * frame->bytes_per_line;
          for (int x = 0; x < frame->width; x += 4) {
            const unsigned char* px = row + x * (frame->bits_per_pixel / 8);
            /* 24/32-bit TrueColor, least significant byte first: B, G, R. */
            unsigned long rgb = ((unsigned long)px[2] << 16) | (px[1] << 8) | px[0];
            if (rgb == want) {
              content = now_ms() - t0;
              break;
            }
          }
        }
        if (!use_shm) XDestroyImage(frame);
      }
    }
    if (t >= next_mem) {
      long pss = tree_pss(child);
      if (pss > peak) peak = pss;
      next_mem = t + 25;
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child) break; /* the program ended by itself */
    if (content >= 0 && t - t0 >= content + settle_ms) break;
    if (t - t0 >= timeout_ms) break;
    usleep(3000);
  }

  tree_pss(child);
  kill(-child, SIGTERM);
  for (int i = 0; i < n_tree; ++i) kill(tree[i], SIGTERM);
  for (int i = 0; i < 300 && waitpid(child, NULL, WNOHANG) == 0; ++i) usleep(10000);
  kill(-child, SIGKILL);
  for (int i = 0; i < n_tree; ++i) kill(tree[i], SIGKILL);
  waitpid(child, NULL, 0);
  printf("%.1f %.1f %ld\n", mapped, content, peak);
  return 0;
}
