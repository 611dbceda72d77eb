#include "x11_find_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <string.h>

int x11_has_title(Display* dpy, Window w, const char* title) {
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

static Window find_below(Display* dpy, Window w, const char* title, int depth) {
  if (x11_has_title(dpy, w, title)) return w;
  if (depth > 3) return None;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = None;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return None;
  for (unsigned int i = 0; i < n && found == None; i++)
    found = find_below(dpy, children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
}

Window x11_find_window(Display* dpy, const char* title) {
  return find_below(dpy, DefaultRootWindow(dpy), title, 0);
}
