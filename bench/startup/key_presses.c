/* Benchmark helper: real key presses through the X server (XTEST), each
 * noted with the wall-clock time it was sent, so the driver can tell how long
 * it took to reach the page. The window with the given title is raised and
 * given the input focus first (there is no window manager).
 *
 *   key_presses <title> <keysym> <count> <interval ms>
 *
 * Writes one line per press: the epoch milliseconds just before the key went
 * down.
 */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tests/integration/x11_find_window.h"

static void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static double epoch_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <title> <keysym> <count> <interval ms>\n", argv[0]);
    return 2;
  }
  const int count = atoi(argv[3]);
  const long interval = atol(argv[4]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "the X server has no XTEST extension\n");
    return 2;
  }
  KeySym sym = XStringToKeysym(argv[2]);
  KeyCode key = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  Window w = x11_find_window(dpy, argv[1]);
  if (!key || w == None) {
    fprintf(stderr, key ? "no window titled %s\n" : "unknown key %s\n", key ? argv[1] : argv[2]);
    return 1;
  }
  XRaiseWindow(dpy, w);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
  pause_ms(200);
  for (int i = 0; i < count; i++) {
    const double sent = epoch_ms();
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XSync(dpy, False);
    pause_ms(10);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    XSync(dpy, False);
    printf("%.3f\n", sent);
    fflush(stdout);
    pause_ms(interval);
  }
  XCloseDisplay(dpy);
  return 0;
}
