"""One test session: a private X display, a private D-Bus session with the
test desktop services, a temporary HOME and XDG folders with a URL handler
that records what it is asked to open, the stand-in service, and the
program itself."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit

from desktop_services import DesktopServices
from recorded import Recorded
from stand_in_service import StandIn

WINDOW_TITLE = "Mirelhub Desktop"
SERVICE = "http://localhost:3000"
FOREIGN = "http://127.0.0.1:3001"
TIMEOUT = 60  # generous: a cold web process on a loaded 2-core machine


def _read_fd_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    data = b""
    os.set_blocking(fd, False)
    while b"\n" not in data:
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not start")
        try:
            chunk = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not chunk:
            raise AssertionError(f"{what} ended before it was ready")
        data += chunk
    return data.decode().strip()


class Program:
    def __init__(self, process, stderr_path):
        self.process = process
        self.stderr_path = stderr_path

    def wait(self, timeout=TIMEOUT):
        return self.process.wait(timeout)

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Session:
    def __init__(self, program, helper, artifacts, name, input_helper=None):
        self.program_path = program
        self.helper = helper
        self.input_helper = input_helper
        self.artifacts = Path(artifacts)
        self.name = name
        self.root = Path(tempfile.mkdtemp(prefix=f"mirel-{name}-"))
        self.opened_log = self.root / "opened.log"
        self.programs = []
        self._procs = []

    # Set-up and tear-down.

    def __enter__(self):
        try:
            self._make_home()
            self.display = self._start_xvfb()
            self.bus_address = self._start_bus()
            self.services = DesktopServices(self.bus_address).__enter__()
            self.stand_in = StandIn().__enter__()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        for program in self.programs:
            program.stop()
        if getattr(self, "stand_in", None):
            self.stand_in.__exit__(None, None, None)
        if getattr(self, "services", None):
            self.services.__exit__(None, None, None)
        for proc in reversed(self._procs):
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        if exc_type is not None:
            self._keep_logs()
        shutil.rmtree(self.root, ignore_errors=True)

    def _keep_logs(self):
        target = self.artifacts / f"{self.name}-logs"
        target.mkdir(parents=True, exist_ok=True)
        for log in self.root.glob("program-*.log"):
            shutil.copy(log, target / log.name)
        if self.opened_log.exists():
            shutil.copy(self.opened_log, target / "opened.log")

    def _make_home(self):
        self.home = self.root / "home"
        self.xdg = {
            "XDG_DATA_HOME": self.root / "data",
            "XDG_CONFIG_HOME": self.root / "config",
            "XDG_CACHE_HOME": self.root / "cache",
            "XDG_STATE_HOME": self.root / "state",
            "XDG_RUNTIME_DIR": self.root / "runtime",
        }
        self.home.mkdir()
        for path in self.xdg.values():
            path.mkdir(mode=0o700)
        # The system's default handler for web, mail and telephone links:
        # a desktop entry whose program appends its argument to opened.log.
        recorder = self.root / "record-url"
        recorder.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened_log}'\n")
        recorder.chmod(0o755)
        schemes = ["https", "http", "mailto", "tel"]
        apps = self.xdg["XDG_DATA_HOME"] / "applications"
        apps.mkdir()
        (apps / "mirel-test-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=URL recorder\n"
            f"Exec={recorder} %u\nNoDisplay=true\n"
            "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        defaults = "[Default Applications]\n" + "".join(
            f"x-scheme-handler/{s}=mirel-test-recorder.desktop\n" for s in schemes)
        (self.xdg["XDG_CONFIG_HOME"] / "mimeapps.list").write_text(defaults)
        (apps / "mimeapps.list").write_text(defaults)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._procs.append(proc)
        display = ":" + _read_fd_line(read_fd, 30, "Xvfb")
        os.close(read_fd)
        return display

    def _start_bus(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=self.environment(with_bus=False))
        os.close(write_fd)
        self._procs.append(proc)
        address = _read_fd_line(read_fd, 30, "dbus-daemon")
        os.close(read_fd)
        return address

    def environment(self, with_bus=True):
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home),
            "LANG": "C.UTF-8",
            "DISPLAY": getattr(self, "display", ""),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            # Xvfb has no GPU: let WebKit render without one.
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        }
        env.update({k: str(v) for k, v in self.xdg.items()})
        if with_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    # The program.

    def launch(self, *args):
        index = len(self.programs)
        stderr_path = self.root / f"program-{index}.log"
        with open(stderr_path, "wb") as log:
            process = subprocess.Popen([str(self.program_path), *args], env=self.environment(),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        program = Program(process, stderr_path)
        self.programs.append(program)
        return program

    def tray_item(self, program):
        """The tray item `program` registered with the test watcher (items are
        named after their process by the StatusNotifierItem convention)."""
        return self.services.tray_items.wait(
            lambda item: item[0].startswith(f"org.kde.StatusNotifierItem-{program.pid}-"), TIMEOUT, f"the tray item of process {program.pid}")

    def check_quiet(self, toolkit_lines=None):
        """The program writes nothing in normal operation; `toolkit_lines`
        matches lines the toolkit itself writes that a scenario cannot avoid,
        which are left out."""
        for program in self.programs:
            text = program.stderr_path.read_bytes()
            if toolkit_lines:
                text = b"".join(line for line in text.splitlines(keepends=True)
                                if line.strip() and not toolkit_lines.fullmatch(line.strip()))
            if text:
                raise AssertionError(f"the program wrote {text[:2000]!r}")

    # Pages.

    def wait_page(self, path, after=None, timeout=TIMEOUT, query=None):
        """The "loaded" report of a top-level service page at `path`."""
        def matches(item):
            if item.get("kind") != "loaded" or item.get("service") != "service":
                return False
            href = urlsplit(item["data"]["href"])
            if href.path != path or (query is not None and href.query != query):
                return False
            return after is None or item["agent"] != after["agent"]
        return self.stand_in.reports.wait(matches, timeout, f"page {path}")

    def run_js(self, page, code, timeout=TIMEOUT):
        """Runs `code` in the page; gives its (awaited) value or raises with
        the error text the page saw, as JsError."""
        command_id = self.stand_in.send(page["agent"], code)
        item = self.stand_in.reports.wait(
            lambda r: r.get("kind") == "result" and r.get("data", {}).get("id") == command_id,
            timeout, f"result of {code!r}")
        outcome = item["data"]
        if not outcome["ok"]:
            raise JsError(outcome["error"])
        return outcome.get("value")

    def fire_js(self, page, code):
        """Queues `code` for the page without waiting for an outcome (for
        script that navigates the page away)."""
        self.stand_in.send(page["agent"], code)

    def opened(self):
        if not self.opened_log.exists():
            return []
        return self.opened_log.read_text().splitlines()

    def wait_opened(self, url, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while url not in self.opened():
            if time.monotonic() > deadline:
                raise AssertionError(f"{url} was not handed to the URL handler; got {self.opened()}")
            time.sleep(0.1)

    # The window, as the X server sees it.

    def window_state(self):
        return subprocess.run([self.helper, WINDOW_TITLE, "state"], env=self.environment(),
                              capture_output=True, text=True, check=True).stdout.strip()

    def wait_window_state(self, state, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while (current := self.window_state()) != state:
            if time.monotonic() > deadline:
                raise AssertionError(f"window is {current}, expected {state}")
            time.sleep(0.1)

    def window_min_size(self):
        return subprocess.run([self.helper, WINDOW_TITLE, "min-size"], env=self.environment(),
                              capture_output=True, text=True, check=True).stdout.strip()

    def window_icons(self):
        """The images of the window's _NET_WM_ICON: {(width, height): ARGB words}."""
        out = subprocess.run([self.helper, WINDOW_TITLE, "icons"], env=self.environment(),
                             capture_output=True, text=True, check=True).stdout
        icons = {}
        for line in out.splitlines():
            size, pixels = line.split(" ")
            width, height = (int(n) for n in size.split("x"))
            icons[(width, height)] = [int(pixels[i:i + 8], 16) for i in range(0, len(pixels), 8)]
        return icons

    def record_state_requests(self):
        """Listens, as a window manager would, for the window's WM_CHANGE_STATE
        requests; gives a Recorded of (index, "iconic" or "normal") in arrival
        order."""
        proc = subprocess.Popen([self.helper, WINDOW_TITLE, "record-state-requests"],
                                env=self.environment(), stdout=subprocess.PIPE, text=True)
        self._procs.append(proc)
        if proc.stdout.readline().strip() != "listening":
            raise AssertionError("the state request recorder did not start")
        requests = Recorded()

        def read():
            for index, line in enumerate(proc.stdout):
                requests.add((index, line.strip()))
        threading.Thread(target=read, daemon=True).start()
        return requests

    def type_keys(self, keys):
        """Focuses the window and types `keys` ("F5", "ctrl+r", "Return")."""
        *modifiers, key = keys.split("+")
        self.user_key(key, ",".join(modifiers) or "none")

    def close_window(self):
        subprocess.run([self.helper, WINDOW_TITLE, "close"], env=self.environment(), check=True)

    def user_click(self, x, y, button=1, modifiers="none"):
        """A real click at (x, y) of the window (its content area starts at
        the window's corner)."""
        subprocess.run([self.input_helper, WINDOW_TITLE, "click", str(round(x)), str(round(y)),
                        str(button), modifiers], env=self.environment(), check=True)

    def user_click_middle(self):
        """A real left click in the middle of the window: a user gesture,
        which a page's own element.click() is not."""
        subprocess.run([self.input_helper, WINDOW_TITLE, "click"], env=self.environment(),
                       check=True, timeout=30)

    def user_key(self, keysym, modifiers="none"):
        """A real key press in the window."""
        subprocess.run([self.input_helper, WINDOW_TITLE, "key", keysym, modifiers],
                       env=self.environment(), check=True)

    def screenshot(self, name):
        self.artifacts.mkdir(parents=True, exist_ok=True)
        target = self.artifacts / name
        subprocess.run(["import", "-window", "root", str(target)], env=self.environment(),
                       check=True, timeout=60)
        return target

    # Files of the program.

    def data_file(self, *parts):
        return self.xdg["XDG_DATA_HOME"].joinpath(*parts)

    def files_containing(self, needle):
        """Files under the temporary HOME and XDG folders and the program's
        logs whose bytes contain `needle`."""
        hits = []
        for path in self.root.rglob("*"):
            if path.is_file() and not path.is_symlink():
                try:
                    if needle.encode() in path.read_bytes():
                        hits.append(str(path))
                except OSError:
                    pass
        return hits


class JsError(Exception):
    pass
