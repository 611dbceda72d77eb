/* Test helper: finds the top-level X window with a given title and either
 * prints its map state ("viewable", "unmapped", "missing") or asks it to
 * close the way a window manager's close button does (WM_DELETE_WINDOW).
 *
 *   x11_window <title> state
 *   x11_window <title> close
 *   x11_window <title> min-size     (prints "<width>x<height>" of WM_NORMAL_HINTS)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int has_title(Display* dpy, Window w, const char* title) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int match = 0;
  if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    match = strcmp((const char*)data, title) == 0;
    XFree(data);
    if (match) return 1;
  }
  XTextProperty text;
  if (XGetWMName(dpy, w, &text) && text.value) {
    match = strcmp((const char*)text.value, title) == 0;
    XFree(text.value);
  }
  return match;
}

/* Depth-first search below `w`; a window manager may reparent top-levels. */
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

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <title> state|close|min-size\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  Window w = find(dpy, DefaultRootWindow(dpy), argv[1], 0);
  if (strcmp(argv[2], "state") == 0) {
    if (w == None) {
      puts("missing");
    } else {
      XWindowAttributes attrs;
      XGetWindowAttributes(dpy, w, &attrs);
      puts(attrs.map_state == IsViewable ? "viewable" : "unmapped");
    }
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
