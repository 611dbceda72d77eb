"""User gestures for the scenarios: real clicks through the X server (the
x11_gesture helper, XTest), since a page's own element.click() is none."""

import os
import subprocess

from session import WINDOW_TITLE


def click_window(session):
    """A left click in the middle of the program's window."""
    helper = os.environ.get("MIREL_X11_GESTURE")
    if not helper:
        raise AssertionError("MIREL_X11_GESTURE names no click helper")
    subprocess.run([helper, WINDOW_TITLE, "click"], env=session.environment(), check=True,
                   timeout=30)
