/* Test helper: real input through the X server (XTEST), so the page sees
 * trusted events with a user gesture. Points are in pixels from the top-left
 * corner of the top-level window with the given title; the window is raised
 * and gets the input focus first. A key with the title "" goes to the window
 * that has the focus (a dialog the program focused itself).
 *
 *   x11_user_input <title> click [<x> <y> [button] [modifiers]]
 *   x11_user_input <title> key <keysym> [modifiers]
 *
 * click: without a point, a left click in the middle of the window; button:
 * 1 (left, the default), 2 (middle), 3 (right); modifiers: a comma-separated
 * list of ctrl, shift, alt, or "none"; keysym: an X keysym name such as
 * Return or F5.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "x11_find_window.h"

static void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

/* Without a window manager the test gives the focus itself. */
static void focus(Display* dpy, Window w) {
  XRaiseWindow(dpy, w);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
  pause_ms(300);
}

/* Presses (down = True) or releases the modifier keys named in `list`. */
static void modifiers(Display* dpy, const char* list, Bool down) {
  static const struct {
    const char* name;
    KeySym sym;
  } known[] = {{"ctrl", XK_Control_L}, {"shift", XK_Shift_L}, {"alt", XK_Alt_L}};
  if (!list) return;
  for (size_t i = 0; i < sizeof known / sizeof known[0]; i++) {
    if (strstr(list, known[i].name))
      XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, known[i].sym), down, CurrentTime);
  }
  XSync(dpy, False);
}

/* A pointer button (button > 0) or else a key. */
struct press {
  unsigned int button;
  KeyCode key;
};

static void fake(Display* dpy, struct press press, Bool down) {
  if (press.button)
    XTestFakeButtonEvent(dpy, press.button, down, CurrentTime);
  else
    XTestFakeKeyEvent(dpy, press.key, down, CurrentTime);
  XSync(dpy, False);
}

/* The press with the modifiers held around it. */
static void press_and_release(Display* dpy, struct press press, const char* mods) {
  modifiers(dpy, mods, True);
  fake(dpy, press, True);
  pause_ms(30);
  fake(dpy, press, False);
  modifiers(dpy, mods, False);
}

static void click(Display* dpy, Window w, int argc, char** argv) {
  int x, y;
  if (argc >= 5) {
    x = atoi(argv[3]);
    y = atoi(argv[4]);
  } else {
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, w, &attrs);
    x = attrs.width / 2;
    y = attrs.height / 2;
  }
  struct press press = {argc >= 6 ? (unsigned int)atoi(argv[5]) : 1, 0};
  int root_x, root_y;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &root_x, &root_y, &child);
  /* Arrive with a small move, as a pointer does, then press. */
  XTestFakeMotionEvent(dpy, -1, root_x - 3, root_y - 3, CurrentTime);
  XSync(dpy, False);
  pause_ms(30);
  XTestFakeMotionEvent(dpy, -1, root_x, root_y, CurrentTime);
  XSync(dpy, False);
  pause_ms(30);
  press_and_release(dpy, press, argc >= 7 ? argv[6] : NULL);
}

static int key(Display* dpy, const char* name, const char* mods) {
  KeySym sym = XStringToKeysym(name);
  struct press press = {0, sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym)};
  if (!press.key) {
    fprintf(stderr, "unknown key %s\n", name);
    return 2;
  }
  press_and_release(dpy, press, mods);
  return 0;
}

int main(int argc, char** argv) {
  int is_click = argc >= 3 && strcmp(argv[2], "click") == 0 && argc != 4;
  int is_key = argc >= 4 && strcmp(argv[2], "key") == 0;
  if (!is_click && !is_key) {
    fprintf(stderr,
            "usage: %s <title> click [<x> <y> [button] [modifiers]] | key <keysym> "
            "[modifiers]\n",
            argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "the X server has no XTEST extension\n");
    XCloseDisplay(dpy);
    return 2;
  }
  if (is_key && argv[1][0] == '\0') {
    int status = key(dpy, argv[3], argc >= 5 ? argv[4] : NULL);
    XCloseDisplay(dpy);
    return status;
  }
  Window w = x11_find_window(dpy, argv[1]);
  if (w == None) {
    fprintf(stderr, "no window titled %s\n", argv[1]);
    XCloseDisplay(dpy);
    return 1;
  }
  focus(dpy, w);
  int status = 0;
  if (is_click)
    click(dpy, w, argc, argv);
  else
    status = key(dpy, argv[3], argc >= 5 ? argv[4] : NULL);
  XCloseDisplay(dpy);
  return status;
}
