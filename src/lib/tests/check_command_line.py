#!/usr/bin/env python3
"""The command line of the built program, where no display can be opened:
--help, -h and --version answer on standard output with status 0 and touch
nothing; any other command line starts the program as before (which then
stops, finding no display).

  check_command_line.py <program> <usage text file> <version>
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path


def run(program, args, home):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"HOME": str(home), "XDG_DATA_HOME": str(home / "data"),
                "XDG_CACHE_HOME": str(home / "cache"), "XDG_CONFIG_HOME": str(home / "config"),
                "XDG_RUNTIME_DIR": str(home / "runtime"),
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(home / "no-bus")})
    return subprocess.run([program, *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def main():
    program, usage_file, version = sys.argv[1:4]
    usage = Path(usage_file).read_text()
    failures = []

    answered = [
        (["--help"], usage),
        (["-h"], usage),
        (["--version"], f"Mirelhub Desktop {version}\n"),
    ]
    for args, expected in answered:
        with tempfile.TemporaryDirectory(prefix="mirel-command-line-") as tmp:
            home = Path(tmp)
            done = run(program, args, home)
            outcome = (done.returncode, done.stdout, done.stderr, sorted(os.listdir(home)))
            if outcome != (0, expected, "", []):
                failures.append(f"{args}: {outcome!r}")

    # Not a request of its own: the program starts and needs a display.
    started = [["--help", "mirel://auth?code=a"], ["--version", "--help"], ["--usage"], ["-H"]]
    for args in started:
        with tempfile.TemporaryDirectory(prefix="mirel-command-line-") as tmp:
            done = run(program, args, Path(tmp))
            if done.returncode == 0 or done.stdout or "display" not in done.stderr:
                failures.append(f"{args} did not start the program: "
                                f"{(done.returncode, done.stdout, done.stderr)!r}")

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("command line: passed")


if __name__ == "__main__":
    main()
