/* Starts one program and measures it as a user would see it, on the current X display:
 *
 *   peers-probe [--also PID]... RRGGBB TIMEOUT_S SETTLE_S -- PROGRAM [ARG...]
 *
 * Prints one line, "mapped_ms content_ms peak_pss_kib": the time from the start until the first
 * top-level window is mapped; until the given colour first appears anywhere on the screen (the
 * root window is grabbed every few milliseconds); and the largest sum of the proportional set
 * size (PSS, /proc/PID/smaps_rollup) over the program's tree, sampled every 25 ms from the moment
 * the content appeared until SETTLE_S seconds after. The tree is the program and all its
 * descendants, and each --also process with its descendants (a process outside the program's own
 * tree that serves it). Memory is sampled from the content on only: sampled from the start, the
 * readings slowed the very start being timed, and found the same peaks. A point that was never
 * reached (and the memory of a start that never showed its content) prints as -1. The program's
 * process group and its tree are then ended (SIGTERM, then SIGKILL after 3 s).
 *
 * Two more forms measure windows that a script opens one after another and keeps open:
 *
 *   peers-probe --colour RRGGBB TIMEOUT_S
 *
 * waits until the colour appears on the screen and prints the milliseconds it took (-1 and
 * status 1 when it never did), and
 *
 *   peers-probe --tree SETTLE_S PID...
 *
 * prints the peak PSS in KiB summed over those processes and their descendants, sampled for
 * SETTLE_S seconds, then ends them as above. */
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

/* The state letter of a process (R, S, Z...), 0 when it is gone. */
static char state_of(int pid) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  size_t len = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[len] = 0;
  char* close_paren = strrchr(buf, ')');
  return close_paren && close_paren[1] ? close_paren[2] : 0;
}

/* The processes whose descendants make the tree. */
#define MAX_ROOTS 64
static int roots[MAX_ROOTS], n_roots;

static int add_root(const char* pid) {
  const int p = atoi(pid);
  if (p <= 1 || n_roots == MAX_ROOTS) return 0;
  roots[n_roots++] = p;
  return 1;
}

static int is_root(int pid) {
  for (int i = 0; i < n_roots; ++i) {
    if (roots[i] == pid) return 1;
  }
  return 0;
}

/* The tree's processes as last seen, so that the end can reach those that left its group. */
static int tree[8192], n_tree;

/* PSS summed over the roots and their descendants. */
static long tree_pss(void) {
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
    while (p > 1 && !is_root(p) && depth++ < 64) p = parent_of[p];
    if (is_root(p)) {
      total += pss_of(pids[i]);
      tree[n_tree++] = pids[i];
    }
  }
  return total;
}

/* Ends the tree: SIGTERM, up to 3 s for every process to go, then SIGKILL. group, when not 0, is
 * the process group of the probe's own child, ended too; child, when not 0, that child, reaped. */
static void end_tree(pid_t group, pid_t child) {
  tree_pss();
  if (group > 0) kill(-group, SIGTERM);
  for (int i = 0; i < n_tree; ++i) kill(tree[i], SIGTERM);
  for (int t = 0; t < 300; ++t) {
    if (child > 0 && waitpid(child, NULL, WNOHANG) == child) child = 0;
    int left = child > 0;
    for (int i = 0; i < n_tree && !left; ++i) {
      const char s = state_of(tree[i]);
      left = s != 0 && s != 'Z';
    }
    if (!left) break;
    usleep(10000);
  }
  if (group > 0) kill(-group, SIGKILL);
  for (int i = 0; i < n_tree; ++i) {
    const char s = state_of(tree[i]);
    if (s != 0 && s != 'Z') kill(tree[i], SIGKILL);
  }
  if (child > 0) waitpid(child, NULL, 0);
}

/* Grabs of the root window: shared memory when the server offers it, else plain image requests. */
typedef struct {
  Display* dpy;
  Window root;
  XWindowAttributes ra;
  XShmSegmentInfo shm;
  XImage* img;
  int use_shm;
} Grabber;

static int open_grabber(Grabber* g) {
  memset(g, 0, sizeof *g);
  g->dpy = XOpenDisplay(NULL);
  if (!g->dpy) return 0;
  XSetErrorHandler(ignore_errors);
  g->root = DefaultRootWindow(g->dpy);
  XGetWindowAttributes(g->dpy, g->root, &g->ra);
  g->use_shm = XShmQueryExtension(g->dpy);
  if (g->use_shm) {
    g->img = XShmCreateImage(g->dpy, g->ra.visual, g->ra.depth, ZPixmap, NULL, &g->shm, g->ra.width,
                             g->ra.height);
    g->shm.shmid = shmget(IPC_PRIVATE, g->img->bytes_per_line * g->img->height, IPC_CREAT | 0600);
    g->shm.shmaddr = g->img->data = shmat(g->shm.shmid, NULL, 0);
    g->shm.readOnly = False;
    XShmAttach(g->dpy, &g->shm);
    XSync(g->dpy, False);
    shmctl(g->shm.shmid, IPC_RMID, NULL);
  }
  XSync(g->dpy, False);
  return 1;
}

/* Whether a pixel of the colour is on the screen now (every fourth pixel of every fourth row). */
static int colour_shown(Grabber* g, unsigned long want) {
  XImage* frame = g->img;
  if (g->use_shm) {
    XShmGetImage(g->dpy, g->root, g->img, 0, 0, AllPlanes);
  } else {
    frame = XGetImage(g->dpy, g->root, 0, 0, g->ra.width, g->ra.height, AllPlanes, ZPixmap);
  }
  if (!frame) return 0;
  int found = 0;
  for (int y = 0; y < frame->height && !found; y += 4) {
    const unsigned char* row = (unsigned char*)frame->data + y * frame->bytes_per_line;
    for (int x = 0; x < frame->width; x += 4) {
      const unsigned char* px = row + x * (frame->bits_per_pixel / 8);
      /* 24/32-bit TrueColor, least significant byte first: B, G, R. */
      unsigned long rgb = ((unsigned long)px[2] << 16) | (px[1] << 8) | px[0];
      if (rgb == want) {
        found = 1;
        break;
      }
    }
  }
  if (!g->use_shm) XDestroyImage(frame);
  return found;
}

static int wait_for_colour(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: peers-probe --colour RRGGBB TIMEOUT_S\n");
    return 2;
  }
  const unsigned long want = strtoul(argv[2], NULL, 16);
  const double timeout_ms = atof(argv[3]) * 1e3;
  Grabber g;
  if (!open_grabber(&g)) {
    fprintf(stderr, "peers-probe: no display\n");
    return 2;
  }
  const double t0 = now_ms();
  while (now_ms() - t0 < timeout_ms) {
    if (colour_shown(&g, want)) {
      printf("%.1f\n", now_ms() - t0);
      return 0;
    }
    usleep(3000);
  }
  printf("-1\n");
  return 1;
}

static int measure_tree(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: peers-probe --tree SETTLE_S PID...\n");
    return 2;
  }
  const double settle_ms = atof(argv[2]) * 1e3;
  for (int i = 3; i < argc; ++i) {
    if (!add_root(argv[i])) {
      fprintf(stderr, "peers-probe: not a process to measure: %s\n", argv[i]);
      return 2;
    }
  }
  long peak = 0;
  for (const double t0 = now_ms(); now_ms() - t0 < settle_ms; usleep(25000)) {
    const long pss = tree_pss();
    if (pss > peak) peak = pss;
  }
  end_tree(0, 0);
  printf("%ld\n", peak);
  return 0;
}

int main(int argc, char** argv) {
  parent_of = calloc(MAX_PID, sizeof *parent_of);
  if (!parent_of) return 2;
  if (argc > 1 && strcmp(argv[1], "--colour") == 0) return wait_for_colour(argc, argv);
  if (argc > 1 && strcmp(argv[1], "--tree") == 0) return measure_tree(argc, argv);

  int a = 1;
  n_roots = 1; /* roots[0] is the program, once started */
  while (a + 1 < argc && strcmp(argv[a], "--also") == 0) {
    if (!add_root(argv[a + 1])) {
      fprintf(stderr, "peers-probe: not a process to measure: %s\n", argv[a + 1]);
      return 2;
    }
    a += 2;
  }
  if (argc - a < 5 || strcmp(argv[a + 3], "--") != 0) {
    fprintf(stderr,
            "usage: peers-probe [--also PID]... RRGGBB TIMEOUT_S SETTLE_S -- PROGRAM [ARG...]\n");
    return 2;
  }
  const unsigned long want = strtoul(argv[a], NULL, 16);
  const double timeout_ms = atof(argv[a + 1]) * 1e3, settle_ms = atof(argv[a + 2]) * 1e3;
  char** program = argv + a + 4;
  Grabber g;
  if (!open_grabber(&g)) {
    fprintf(stderr, "peers-probe: no display\n");
    return 2;
  }
  XSelectInput(g.dpy, g.root, SubstructureNotifyMask);
  XSync(g.dpy, False);

  const double t0 = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(program[0], program);
    _exit(127);
  }
  setpgid(child, child);
  roots[0] = child;

  double mapped = -1, content = -1, next_mem = t0;
  long peak = -1;
  int running = 1;
  for (;;) {
    const double t = now_ms();
    while (XPending(g.dpy)) {
      XEvent ev;
      XNextEvent(g.dpy, &ev);
      if (ev.type == MapNotify && !ev.xmap.override_redirect && mapped < 0) mapped = t - t0;
    }
    if (content < 0 && colour_shown(&g, want)) content = now_ms() - t0;
    if (content >= 0 && t >= next_mem) {
      long pss = tree_pss();
      if (pss > peak) peak = pss;
      next_mem = t + 25;
    }
    if (waitpid(child, NULL, WNOHANG) == child) { /* the program ended by itself */
      running = 0;
      break;
    }
    if (content >= 0 && t - t0 >= content + settle_ms) break;
    if (t - t0 >= timeout_ms) break;
    usleep(3000);
  }

  end_tree(child, running ? child : 0);
  printf("%.1f %.1f %ld\n", mapped, content, peak);
  return 0;
}
