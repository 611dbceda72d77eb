/* Test helper: a real left click, made through the X server (XTest), in the
 * middle of the top-level window with a given title. Pages see it as a user
 * gesture, which script-made clicks are not.
 *
 *   x11_gesture <title> click
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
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
  }
  return match;
}

/* Depth-first search below `w` for a viewable window with the title. */
static Window find(Display* dpy, Window w, const char* title, int depth) {
  XWindowAttributes attrs;
  if (has_title(dpy, w, title) && XGetWindowAttributes(dpy, w, &attrs) &&
      attrs.map_state == IsViewable) {
    return w;
  }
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
  if (argc != 3 || strcmp(argv[2], "click") != 0) {
    fprintf(stderr, "usage: %s <title> click\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "the X server has no XTest extension\n");
    XCloseDisplay(dpy);
    return 2;
  }
  Window root = DefaultRootWindow(dpy);
  Window w = find(dpy, root, argv[1], 0);
  if (w == None) {
    fprintf(stderr, "no viewable window titled %s\n", argv[1]);
    XCloseDisplay(dpy);
    return 1;
  }
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, w, &attrs);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, w, root, attrs.width / 2, attrs.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}
