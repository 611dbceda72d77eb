/* Test helper: finds the top-level X window with a given title and either
 * prints its map state ("viewable", "unmapped", "missing") or asks it to
 * close the way a window manager's close button does (WM_DELETE_WINDOW).
 *
 *   x11_window <title> state
 *   x11_window <title> close
 *   x11_window <title> min-size     (prints "<width>x<height>" of WM_NORMAL_HINTS)
 *   x11_window <title> focus        (prints "focused" when the input focus is in the
 *                                    window, else "elsewhere")
 *   x11_window <title> icons        (one line per _NET_WM_ICON image: "<w>x<h> <pixels>",
 *                                    the pixels as hex ARGB words)
 *   x11_window <title> record-state-requests
 *       stands in for a window manager's ears: prints "iconic" or "normal"
 *       for every WM_CHANGE_STATE request of the window, until killed.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

#include "x11_find_window.h"

static void print_icons(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = NULL;
  if (w == None ||
      XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1L << 24, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return;
  }
  /* Format 32 properties come back as longs: width, height, then the pixels. */
  const unsigned long* words = (const unsigned long*)data;
  unsigned long i = 0;
  while (i + 2 <= count) {
    unsigned long width = words[i], height = words[i + 1];
    i += 2;
    if (width * height > count - i) break;
    printf("%lux%lu ", width, height);
    for (unsigned long p = 0; p < width * height; p++) printf("%08lx", words[i + p] & 0xffffffffUL);
    putchar('\n');
    i += width * height;
  }
  XFree(data);
}

/* Clients ask the window manager to change their state with a ClientMessage
 * to the root window (ICCCM 4.1.4); any client listening to the root's
 * substructure hears it. */
static int record_state_requests(Display* dpy, const char* title) {
  Atom change_state = XInternAtom(dpy, "WM_CHANGE_STATE", False);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  puts("listening");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type != ClientMessage || ev.xclient.message_type != change_state) continue;
    if (!x11_has_title(dpy, ev.xclient.window, title)) continue;
    puts(ev.xclient.data.l[0] == IconicState ? "iconic" : "normal");
    fflush(stdout);
  }
  return 0;
}

/* A window may go away between finding it and asking about it (a dialog that
 * closes): the request then fails, which is not an error of this helper. */
static int ignore_x_error(Display* dpy, XErrorEvent* error) {
  (void)dpy;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <title> state|close|focus|min-size|icons|record-state-requests\n",
            argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
  if (strcmp(argv[2], "record-state-requests") == 0) return record_state_requests(dpy, argv[1]);
  Window w = x11_find_window(dpy, argv[1]);
  if (strcmp(argv[2], "icons") == 0) {
    print_icons(dpy, w);
    XCloseDisplay(dpy);
    return 0;
  }
  if (strcmp(argv[2], "state") == 0) {
    if (w == None) {
      puts("missing");
    } else {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(dpy, w, &attrs)) {
        puts("missing");
      } else {
        puts(attrs.map_state == IsViewable ? "viewable" : "unmapped");
      }
    }
    XCloseDisplay(dpy);
    return 0;
  }
  if (strcmp(argv[2], "focus") == 0) {
    Window focused;
    int revert;
    XGetInputFocus(dpy, &focused, &revert);
    /* The focus may be on a child of the top-level window. */
    while (w != None && focused != None && focused != PointerRoot && focused != w) {
      Window root, parent, *children = NULL;
      unsigned int n = 0;
      if (!XQueryTree(dpy, focused, &root, &parent, &children, &n)) break;
      if (children) XFree(children);
      focused = parent == root ? None : parent;
    }
    puts(w != None && focused == w ? "focused" : "elsewhere");
    XCloseDisplay(dpy);
    return 0;
  }
  if (strcmp(argv[2], "min-size") == 0) {
    XSizeHints hints;
    long supplied = 0;
    if (w == None || !XGetWMNormalHints(dpy, w, &hints, &supplied) || !(hints.flags & PMinSize)) {
      puts("none");
    } else {
      printf("%dx%d\n", hints.min_width, hints.min_height);
    }
    XCloseDisplay(dpy);
    return 0;
  }
  if (strcmp(argv[2], "close") == 0) {
    if (w == None) {
      fprintf(stderr, "no window titled %s\n", argv[1]);
      XCloseDisplay(dpy);
      return 1;
    }
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  }
  fprintf(stderr, "unknown action %s\n", argv[2]);
  XCloseDisplay(dpy);
  return 2;
}
