#!/usr/bin/env python3
"""Checks the installed program:

  check_install.py files   <build dir> <app identifier>
      `cmake --install --strip` (what `make install` runs) into a temporary
      prefix whose path needs quoting in a desktop entry gives exactly the
      expected files, stripped; the desktop entry passes desktop-file-validate
      and names the installed program by its absolute path; the icons have
      the size of their folder; no build path is compiled into the program;
      the manual page reads without a warning and says what --help says.
  check_install.py package <build dir> <app identifier>
      `cpack -G DEB` builds a package holding the same files under /usr,
      depending on the Debian runtime library packages, with its desktop
      entry naming /usr/bin/mirelhub-desktop, and lintian finds no error
      and none of the hardening warnings nor any about the manual page.
  check_install.py run     <build dir> <app identifier> <x11 helper> <artifacts>
      The program installed from a build for the local stand-in service runs
      from its prefix: started directly, and started by the desktop for a
      mirel:// link through its installed desktop entry; without its web
      process extension it stops, naming every folder it looked in.
"""

import configparser
import gzip
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

INTEGRATION = Path(__file__).resolve().parent.parent / "integration"
USAGE_TEXT = Path(__file__).resolve().parents[2] / "dist" / "usage.txt"
sys.path.insert(0, str(INTEGRATION))
from checks import check, check_equal  # noqa: E402

PROGRAM = "mirelhub-desktop"
PACKAGE = "mirel-desktop"
EXTENSION_DIR = "lib/kestrel/mirel_web_extension"
DOC_DIR = f"share/doc/{PACKAGE}"
MANUAL_PAGE = f"share/man/man1/{PROGRAM}.1.gz"
CONTACT = "Dravik Intelligence Limited <desktop@mirelhub.com>"
# Lintian tags that must not appear besides every error: the hardening the
# package's programs are built with.
LINTIAN_WARNINGS = ["hardening-no-bindnow", "hardening-no-fortify-functions",
                    "hardening-no-relro"]
ICON_SIZES = ["32x32", "128x128", "256x256", "512x512"]
RUNTIME_PACKAGES = ["libwebkitgtk-6.0-4", "libgtk-4-1", "libglib2.0-0", "libicu72",
                    "libpcre2-8-0", "libbrotli1", "libpng16-16", "libstdc++6", "libc6"]


def expected_files(app_id):
    return sorted([
        f"bin/{PROGRAM}",
        f"{EXTENSION_DIR}/libmirel_web_extension.so",
        f"share/applications/{app_id}.desktop",
        f"{DOC_DIR}/changelog.gz",
        f"{DOC_DIR}/copyright",
        MANUAL_PAGE,
        *(f"share/icons/hicolor/{size}/apps/{app_id}.png" for size in ICON_SIZES),
    ])


def files_under(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())


def install(build_dir, prefix):
    """What `make install PREFIX=<prefix>` runs."""
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix), "--strip"],
                   check=True, stdout=subprocess.DEVNULL)


def section_names(binary):
    out = subprocess.run(["readelf", "-S", "-W", str(binary)], check=True, capture_output=True,
                         text=True).stdout
    return {word for line in out.splitlines() for word in line.split() if word.startswith(".")}


def check_desktop_entry(desktop, app_id, program_path):
    """desktop-file-validate passes, and GIO runs `program_path` for it."""
    validation = subprocess.run(["desktop-file-validate", str(desktop)],
                                capture_output=True, text=True)
    check_equal((validation.returncode, validation.stdout + validation.stderr), (0, ""),
                "desktop-file-validate")
    entry = read_desktop_entry(desktop)
    check_equal({k: v for k, v in entry.items() if k != "Exec"}, {
        "Type": "Application",
        "Name": "Mirelhub Desktop",
        "Comment": "Read and write your Mirelhub mail in a window of its own",
        "Keywords": "mail;email;inbox;Mirelhub;",
        "Icon": app_id,
        "Terminal": "false",
        "Categories": "Network;Email;",
        "MimeType": "x-scheme-handler/mirel;",
        "StartupWMClass": app_id,
    }, "desktop entry")
    # The Exec line as the desktop reads it: GIO's own parsing of the entry.
    parsed = subprocess.run(
        [sys.executable, "-c",
         "import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio, GLib;"
         "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1]);"
         "print(GLib.shell_parse_argv(info.get_commandline())[1][0])", str(desktop)],
        check=True, capture_output=True, text=True).stdout.rstrip("\n")
    check_equal(parsed, str(program_path), f"program of the Exec line {entry['Exec']!r}")


def png_size(path):
    header = path.read_bytes()[:24]
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    width, height = struct.unpack(">II", header[16:24])
    return f"{width}x{height}"


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def check_files(build_dir, app_id):
    build_dir = Path(build_dir).resolve()
    with tempfile.TemporaryDirectory(prefix="mirel-install-") as tmp:
        # Blanks, quotes and a dollar sign: the Exec line must quote and
        # escape the path for the desktop to run it.
        prefix = Path(tmp) / "my \"apps\" $HOME"
        install(build_dir, prefix)
        check_equal(files_under(prefix), expected_files(app_id), "installed files")
        check(os.access(prefix / "bin" / PROGRAM, os.X_OK), "the program is executable")

        check_desktop_entry(prefix / "share" / "applications" / f"{app_id}.desktop", app_id,
                            prefix / "bin" / PROGRAM)

        for size in ICON_SIZES:
            icon = prefix / "share" / "icons" / "hicolor" / size / "apps" / f"{app_id}.png"
            check_equal(png_size(icon), size, f"pixel size of {icon.relative_to(prefix)}")

        for binary in (f"bin/{PROGRAM}", f"{EXTENSION_DIR}/libmirel_web_extension.so"):
            sections = section_names(prefix / binary)
            check_equal(sorted(n for n in sections if n.startswith(".debug") or n == ".symtab"),
                        [], f"debug and symbol sections left in {binary}")
            # What the program runs with must not name the build folder.
            check(str(build_dir).encode() not in (prefix / binary).read_bytes(),
                  f"{binary} has the build folder {build_dir} compiled in")

        check_manual_page(prefix / MANUAL_PAGE)

        changelog = gzip.decompress((prefix / DOC_DIR / "changelog.gz").read_bytes()).decode()
        check(changelog.startswith(f"{PACKAGE} (1.0.7) "), f"changelog: {changelog!r}")
        check(f" -- {CONTACT}  " in changelog, f"changelog signed by {CONTACT}: {changelog!r}")


def check_manual_page(page):
    """man reads the page without a warning; its description is the usage
    text's paragraph, as --help prints it."""
    shown = subprocess.run(["man", "--warnings", "-E", "ascii", "-l", str(page)],
                           env={**os.environ, "MANWIDTH": "2000", "MANPAGER": "cat"},
                           capture_output=True, text=True)
    check_equal((shown.returncode, shown.stderr), (0, ""), f"man -l {page.name}")
    words = " ".join(shown.stdout.split())
    paragraph = " ".join(USAGE_TEXT.read_text().split("\n\n", 1)[1].split())
    check(f"DESCRIPTION {paragraph} OPTIONS" in words,
          f"the usage paragraph in the manual page: {words!r}")
    check(f"{PROGRAM} [mirel://auth?code=CODE]" in words, f"the synopsis: {words!r}")


def check_package(build_dir, app_id):
    build_dir = Path(build_dir).resolve()
    with tempfile.TemporaryDirectory(prefix="mirel-package-") as tmp:
        subprocess.run(["cpack", "-G", "DEB", "--config", str(build_dir / "CPackConfig.cmake"),
                        "-B", tmp], check=True, stdout=subprocess.DEVNULL)
        debs = list(Path(tmp).glob("*.deb"))
        check_equal([d.name for d in debs], ["mirel-desktop_1.0.7_amd64.deb"], "package file")
        deb = str(debs[0])

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], check=True,
                                  capture_output=True, text=True).stdout.strip()

        check_equal((field("Package"), field("Version")), ("mirel-desktop", "1.0.7"),
                    "package name and version")
        depends = {d.strip().split(" ")[0] for d in field("Depends").split(",")}
        missing = [p for p in RUNTIME_PACKAGES if p not in depends]
        check_equal(missing, [], f"runtime packages missing from Depends ({sorted(depends)})")
        # Every dependency is a real package of this system, not a build-only one.
        for package in sorted(depends):
            check(not package.endswith("-dev"), f"Depends names the build package {package}")
            status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                                    capture_output=True, text=True).stdout
            check(status.endswith("installed"), f"Depends names {package}, which is not installed")

        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                                 capture_output=True).stdout
        tree = Path(tmp) / "tree"
        tree.mkdir()
        subprocess.run(["tar", "-x", "-C", str(tree)], input=listing, check=True)
        check_equal(files_under(tree / "usr"), expected_files(app_id), "packaged files")
        check_equal(field("Maintainer"), CONTACT, "package maintainer")
        check_equal(read_desktop_entry(tree / "usr/share/applications" / f"{app_id}.desktop")
                    ["Exec"], f"/usr/bin/{PROGRAM} %u", "Exec line of the packaged entry")

        # Lintian's verdict: no error, none of the hardening warnings.
        report = subprocess.run(["lintian", "--tag-display-limit", "0", deb],
                                capture_output=True, text=True)
        tags = [line for line in report.stdout.splitlines()
                if line.startswith("E: ") or
                (line.startswith("W: ") and any(f": {t}" in line for t in LINTIAN_WARNINGS)) or
                "manual-page" in line or "manpage" in line]
        check(report.returncode in (0, 2), f"lintian ran: {report.returncode} {report.stderr}")
        check_equal(tags, [], "lintian errors, hardening and manual page warnings")


def window_pid(session):
    out = subprocess.run(["xprop", "-name", "Mirelhub Desktop", "_NET_WM_PID"],
                         env=session.environment(), capture_output=True, text=True,
                         check=True).stdout
    return int(out.rsplit("=", 1)[1])


def has_ended(pid):
    """Gone, or a zombie nobody reaps (the launcher that started it has exited)."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except FileNotFoundError:
        return True
    return stat.rsplit(")", 1)[1].split()[0] in ("Z", "X")


def wait_ended(pid, timeout=60):
    deadline = time.monotonic() + timeout
    while not has_ended(pid):
        check(time.monotonic() < deadline, f"process {pid} did not end after Quit")
        time.sleep(0.1)


def check_run(build_dir, app_id, helper, artifacts):
    from scenarios import SERVICE, USER_AGENT  # noqa: E402
    from session import Session  # noqa: E402

    class InstalledSession(Session):
        """A session whose desktop knows the temporary prefix: its desktop
        entries and icons on XDG_DATA_DIRS. First on PATH is another
        `mirelhub-desktop`, which the installed entry must not start."""

        def __init__(self, prefix, decoy_bin, *args):
            super().__init__(prefix / "bin" / PROGRAM, *args)
            self.prefix = prefix
            self.decoy_bin = decoy_bin

        def environment(self, with_bus=True):
            env = super().environment(with_bus)
            env["PATH"] = f"{self.decoy_bin}:{env['PATH']}"
            env["XDG_DATA_DIRS"] = f"{self.prefix / 'share'}:{env['XDG_DATA_DIRS']}"
            # A sanitizer build keeps the options its runner chose.
            for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
                if name in os.environ:
                    env[name] = os.environ[name]
            return env

    # The prefix sits one level down in a private folder, so nothing outside
    # it could stand in for an installed file.
    with tempfile.TemporaryDirectory(prefix="mirel-installed-") as tmp:
        prefix = Path(tmp) / "prefix"
        install(Path(build_dir).resolve(), prefix)
        # What the desktop-file-utils trigger does for a package: index the
        # entries' MimeType lines, which is where GIO looks up link handlers.
        subprocess.run(["update-desktop-database", str(prefix / "share" / "applications")],
                       check=True)
        decoy_bin = Path(tmp) / "elsewhere"
        decoy_bin.mkdir()
        decoy_ran = Path(tmp) / "decoy-ran"
        (decoy_bin / PROGRAM).write_text(f"#!/bin/sh\ntouch '{decoy_ran}'\nexit 1\n")
        (decoy_bin / PROGRAM).chmod(0o755)
        with InstalledSession(prefix, decoy_bin, helper, artifacts, "install_run") as s:
            # Started directly from the prefix.
            program = s.launch()
            page = s.wait_page("/en/login")
            check_equal(page["data"]["href"], SERVICE + "/en/login", "start page")
            check_equal(page["data"]["userAgent"], USER_AGENT, "user agent")
            # Page calls reach the program only through the installed extension.
            check_equal(s.run_js(page, "__MIREL_DESKTOP__.getNetworkStatus()"), True,
                        "network status through the bridge")
            s.run_js(page, "__MIREL_DESKTOP__.notify({title: 'Installed'})")
            shown = s.services.notifications.wait(lambda n: n["summary"] == "Installed", 60,
                                                  "the notification")
            check_equal(shown["hints"].get("desktop-entry"), app_id, "desktop-entry hint")
            s.wait_window_state("viewable")
            wm_class = subprocess.run(["xprop", "-name", "Mirelhub Desktop", "WM_CLASS"],
                                      env=s.environment(), capture_output=True, text=True,
                                      check=True).stdout
            check(f'"{app_id}"' in wm_class, f"the window's WM_CLASS names {app_id}: {wm_class}")
            first_tray = s.services.tray_items.wait(lambda i: True, 60, "the tray item")
            s.services.click_menu_entry(first_tray, "Quit")
            check_equal(program.wait(), 0, "exit status after Quit")

            # Started by the desktop for a sign-in link: GIO finds the
            # installed entry by its MimeType and runs its Exec line.
            handler = subprocess.run(["gio", "mime", "x-scheme-handler/mirel"],
                                     env=s.environment(), capture_output=True, text=True,
                                     check=True).stdout
            check(f"{app_id}.desktop" in handler, f"handler of mirel links: {handler}")
            subprocess.run(["gio", "open", "mirel://auth?code=a+b"], env=s.environment(),
                           check=True, timeout=60)
            completion = s.wait_page("/api/auth/desktop/complete", query="code=a%20b")
            check_equal(completion["data"]["userAgent"], USER_AGENT,
                        "user agent of the link launch")
            # Not our child: found through its window, ended through its tray.
            s.wait_window_state("viewable")
            pid = window_pid(s)
            try:
                check_equal(os.readlink(f"/proc/{pid}/exe"), str(prefix / "bin" / PROGRAM),
                            "program the link started")
                check(not decoy_ran.exists(), "the link started the program first on PATH")
                second_tray = s.services.tray_items.wait(lambda i: i != first_tray, 60,
                                                         "the tray item of the link launch")
                s.services.click_menu_entry(second_tray, "Quit")
                wait_ended(pid)
            finally:
                if not has_ended(pid):
                    os.kill(pid, signal.SIGKILL)

            # Without its extension the program stops at once and names
            # every folder it looked in.
            shutil.rmtree(prefix / EXTENSION_DIR)
            broken = s.launch()
            check_equal(broken.wait(), 101, "exit status without the extension")
            message = broken.stderr_path.read_text()
            searched = [str(prefix / "bin" / "web-extensions" / "mirel_web_extension"),
                        str(prefix / EXTENSION_DIR)]
            listed = ", ".join(f'"{folder}"' for folder in searched)
            check(f"the web process extension is missing (looked in {listed}, \"/" in message,
                  f"the folders searched, then the build tree's, in {message!r}")


def main():
    mode, build_dir, app_id, *rest = sys.argv[1:]
    {"files": check_files, "package": check_package, "run": check_run}[mode](
        build_dir, app_id, *rest)
    print(f"install {mode}: passed")


if __name__ == "__main__":
    main()
