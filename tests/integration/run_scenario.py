#!/usr/bin/env python3
"""Runs one end-to-end scenario against the program built for the stand-in
service: run_scenario.py <scenario> <program> <x11 helper> <artifacts dir>
[<input helper>]."""

import ctypes
import os
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

from scenarios import OWN_NETWORK, SCENARIOS, TOOLKIT_LINES  # noqa: E402
from session import Session  # noqa: E402

CLONE_NEWNS = 0x00020000
CLONE_NEWNET = 0x40000000
MS_REC = 0x4000
MS_PRIVATE = 0x40000
X11_SOCKETS = b"/tmp/.X11-unix"


def enter_own_network():
    """A network namespace of this process and everything it starts: only a
    loopback, with a default route through it so the system counts as
    online. Needs CAP_SYS_ADMIN (the suite runs as root).

    The X socket folder becomes this process's own as well: an X server
    that starts in a fresh network namespace finds every display number's
    abstract socket free and unlinks the socket file of each display it
    tries before it sees the display's lock, which would cut the X servers
    of tests running beside this one off from WebKit's sandboxed web
    processes (they can only reach a display through its socket file)."""
    if not os.path.isdir(X11_SOCKETS):
        os.makedirs(X11_SOCKETS, exist_ok=True)
        os.chmod(X11_SOCKETS, 0o1777)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET | CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "cannot enter a network namespace of its own")
    if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "cannot make the mounts private")
    if libc.mount(b"tmpfs", X11_SOCKETS, b"tmpfs", 0, b"mode=1777") != 0:
        raise OSError(ctypes.get_errno(), "cannot give the X sockets a folder of their own")
    for args in (["link", "set", "lo", "up"], ["route", "add", "default", "dev", "lo"]):
        subprocess.run(["ip", *args], check=True)


def main():
    name, program, helper, artifacts = sys.argv[1:5]
    input_helper = sys.argv[5] if len(sys.argv) > 5 else None
    if name in OWN_NETWORK:
        enter_own_network()
    with Session(program, helper, artifacts, name, input_helper) as session:
        SCENARIOS[name](session)
        session.check_quiet(TOOLKIT_LINES.get(name))
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
