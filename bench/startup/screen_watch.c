/* Watches the root window of an X display until a block of one colour
 * covers at least a given area, then prints the wall-clock time of that
 * frame in milliseconds since the epoch and exits.
 *
 *   screen_watch RRGGBB MIN_PIXELS TIMEOUT_MS
 *
 * Prints "ready" once the first frame has been read (and did not already
 * show the colour), so that a caller can start the program it times only
 * after the watcher is looking. Uses MIT-SHM so a full-screen grab costs
 * about a millisecond; every second pixel of every second row is tested. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { kStep = 2, kTolerance = 3 };

static double now_ms(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static int close_to(unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= kTolerance; }

static long count_matching(XImage* img, unsigned r, unsigned g, unsigned b) {
  long hits = 0;
  for (int y = 0; y < img->height; y += kStep) {
    const uint32_t* row = (const uint32_t*)(img->data + (long)y * img->bytes_per_line);
    for (int x = 0; x < img->width; x += kStep) {
      uint32_t p = row[x];
      if (close_to((p >> 16) & 0xff, r) && close_to((p >> 8) & 0xff, g) && close_to(p & 0xff, b))
        ++hits;
    }
  }
  return hits * kStep * kStep;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: screen_watch RRGGBB MIN_PIXELS TIMEOUT_MS\n");
    return 2;
  }
  unsigned long colour = strtoul(argv[1], NULL, 16);
  unsigned r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
  long min_pixels = strtol(argv[2], NULL, 10);
  double timeout_ms = strtod(argv[3], NULL);

  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "screen_watch: cannot open display\n");
    return 2;
  }
  int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  if (!XShmQueryExtension(dpy) || DefaultDepth(dpy, screen) < 24) {
    fprintf(stderr, "screen_watch: needs MIT-SHM and a 24-bit display\n");
    return 2;
  }
  XShmSegmentInfo shm;
  XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap,
                                NULL, &shm, width, height);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * img->height, IPC_CREAT | 0600);
  shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(dpy, &shm);
  XSync(dpy, False);
  shmctl(shm.shmid, IPC_RMID, NULL); /* freed once both sides detach */

  XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
  if (count_matching(img, r, g, b) >= min_pixels) {
    fprintf(stderr, "screen_watch: the colour is already on screen\n");
    return 3;
  }
  printf("ready\n");
  fflush(stdout);

  double deadline = now_ms(CLOCK_MONOTONIC) + timeout_ms;
  int status = 1;
  while (now_ms(CLOCK_MONOTONIC) < deadline) {
    double grabbed_at = now_ms(CLOCK_REALTIME);
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
    if (count_matching(img, r, g, b) >= min_pixels) {
      printf("%.3f\n", grabbed_at);
      status = 0;
      break;
    }
  }
  fflush(stdout);
  XShmDetach(dpy, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(dpy);
  return status;
}
