/* Test helper: real input through the X server (XTEST), so the page sees
 * trusted events with a user gesture. Points are in pixels from the top-left
 * corner of the top-level window with the given title; the window gets the
 * input focus first.
 *
 *   x11_user_input <title> click <x> <y> [button] [modifiers]
 *   x11_user_input <title> key <keysym> [modifiers]
 *
 * button: 1 (left, the default), 2 (middle), 3 (right); modifiers: a
 * comma-separated list of ctrl, shift, alt, or "none"; keysym: an X keysym
 * name such as Return.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static int has_title(Display* dpy, Window w, const char* title) {
  XTextProperty text;
  int match = 0;
  if (XGetWMName(dpy, w, &text) && text.value) {
    match = strcmp((const char*)text.value, title) == 0;
    XFree(text.value);
  }
  return match;
}

static Window find(Display* dpy, Window w, const char* title, int depth) {
  if (has_title(dpy, w, title)) return w;
  if (depth > 3) return None;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = None;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return None;
  for (unsigned int i = 0; i < n && found == None; i++)
    found = find(dpy, children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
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

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: %s <title> click <x> <y> [button] [modifiers] | key <keysym> "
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
    return 2;
  }
  Window w = find(dpy, DefaultRootWindow(dpy), argv[1], 0);
  if (w == None) {
    fprintf(stderr, "no window titled %s\n", argv[1]);
    return 1;
  }
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);

  int status = 0;
  if (strcmp(argv[2], "click") == 0 && argc >= 5) {
    int x = atoi(argv[3]), y = atoi(argv[4]);
    unsigned int button = argc >= 6 ? (unsigned int)atoi(argv[5]) : 1;
    const char* mods = argc >= 7 ? argv[6] : NULL;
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
    modifiers(dpy, mods, True);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
    pause_ms(30);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
    modifiers(dpy, mods, False);
  } else if (strcmp(argv[2], "key") == 0 && argc >= 4) {
    KeySym sym = XStringToKeysym(argv[3]);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code) {
      fprintf(stderr, "unknown key %s\n", argv[3]);
      status = 2;
    } else {
      const char* mods = argc >= 5 ? argv[4] : NULL;
      modifiers(dpy, mods, True);
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XSync(dpy, False);
      pause_ms(30);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
      XSync(dpy, False);
      modifiers(dpy, mods, False);
    }
  } else {
    fprintf(stderr, "unknown action %s\n", argv[2]);
    status = 2;
  }
  XCloseDisplay(dpy);
  return status;
}
