/* Test helpers' way to a window: the top-level X window with a given title. */
#ifndef MIREL_X11_FIND_WINDOW_H
#define MIREL_X11_FIND_WINDOW_H

#include <X11/Xlib.h>

/* Whether `w` is titled `title`, by _NET_WM_NAME or else WM_NAME. */
int x11_has_title(Display* dpy, Window w, const char* title);

/* The first window titled `title` in a depth-first search below the root, a
 * few levels deep since a window manager may reparent top-levels; None if
 * there is none. */
Window x11_find_window(Display* dpy, const char* title);

#endif
