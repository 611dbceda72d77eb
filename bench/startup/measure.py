"""Times the program against its baselines, side by side and alternating.

Run by run.sh inside a private X display and D-Bus session. For each
contender and each round it starts the process, and measures:
  - process start -> login page pixels on screen (screen_watch sees the page's
    colour block on the root window),
  - process start -> the page's first animation frame (the page posts the
    wall-clock time of its first requestAnimationFrame),
  - PSS summed over the process and everything it started, 2 s after pixels,
and, on the bridge page, the round trip of page-to-native calls with a reply.
Timeline rounds start each contender once more with exec_watch noting when
its processes start, and place every start-up step on one time axis from the contender's exec:
the steps the program and the bare window mark themselves, the launches of
the network and web processes, the page request, the engine's first
contentful paint, the first animation frame and the pixels on screen.
The driver is a child subreaper, so processes that detach from their parent
(zygotes, crash handlers) still count as descendants and get stopped.
"""

import argparse
import ctypes
import json
import math
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_service import BRAND_AREA, BRAND_COLOUR, BenchService  # noqa: E402

PORT = 3000  # the origin the program's benchmark build is configured with
PR_SET_CHILD_SUBREAPER = 36
LIST_PROCESSES = False

# Chromium as a user starts an app window, plus what a closed network needs.
# It runs as root here, where Chromium refuses to start without --no-sandbox.
CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-sandbox",
                  "--window-size=1280,800"]


# The start-up steps of the timeline, in order: (label, key). Steps marked by
# the contender itself ("mark" lines on its standard error) are not visible
# from outside Chromium.
PHASES = [("main reached", "main"),
          ("display open", "display open"),
          ("network session ready", "network session ready"),
          ("plug-ins initialised (program only)", "plug-ins initialised"),
          ("set-up step entered (program only)", "set-up entered"),
          ("load started", "load started"),
          ("set-up step done (program only)", "set-up done"),
          ("network process exec", "exec network"),
          ("web process exec", "exec web"),
          ("page request seen by the server", "request"),
          ("first contentful paint (page's paint timing)", "paint"),
          ("first animation frame", "frame"),
          ("pixels on screen", "pixels")]
MARKED = {"main", "display open", "network session ready", "plug-ins initialised",
          "set-up entered", "load started", "set-up done"}


def log(text):
    print(text, file=sys.stderr, flush=True)


# Processes.

def descendants(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root_pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop_all(main):
    """Ends the contender and every process left below the driver."""
    if main.poll() is None:
        main.send_signal(signal.SIGTERM)
        try:
            main.wait(5)
        except subprocess.TimeoutExpired:
            pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        reap()
        left = descendants(os.getpid())
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)
    raise SystemExit(f"processes would not end: {descendants(os.getpid())}")


# Contenders.

class Contender:
    def __init__(self, name, argv, root, mode="login", user_env=None):
        self.name, self.argv, self.mode = name, argv, mode
        self.user_env = user_env or {}
        self.home = root / name
        self.xdg = {k: self.home / v for k, v in (
            ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
            ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state"),
            ("XDG_RUNTIME_DIR", "runtime"))}
        for path in self.xdg.values():
            path.mkdir(parents=True, exist_ok=True)
        self.xdg["XDG_RUNTIME_DIR"].chmod(0o700)
        self.log_path = self.home / "output.log"

    def environment(self):
        # What a desktop session hands an application; no rendering variables.
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(self.home),
               "LANG": "C.UTF-8", "DISPLAY": os.environ["DISPLAY"],
               "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
               "XDG_DATA_DIRS": "/usr/local/share:/usr/share", "XDG_CONFIG_DIRS": "/etc/xdg"}
        env.update({k: str(v) for k, v in self.xdg.items()})
        env.update(self.user_env)
        return env

    def start(self, prefix=()):
        with open(self.log_path, "wb") as out:  # the last run only
            return subprocess.Popen([*prefix, *self.argv], env=self.environment(),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out)

    def marks(self):
        """The steps the contender marked itself: name -> epoch ms (first)."""
        found = {}
        for line in self.log_path.read_text(errors="replace").splitlines():
            if line.startswith("mark "):
                _, at, what = line.split(" ", 2)
                found.setdefault(what, float(at))
        return found


def exec_events(watch_path, root_pid):
    """exec_watch's log, for the processes below root_pid: (epoch ms, pid, arguments).
    The driver passes itself: it is a child subreaper running one contender
    at a time, so processes that detached from the contender count too."""
    lines, parent = [], {}
    for line in Path(watch_path).read_text(errors="replace").splitlines():
        parts = line.split(" ", 3)
        if len(parts) == 4:
            pid = int(parts[1])
            parent.setdefault(pid, int(parts[2]))
            lines.append((float(parts[0]), pid, parts[3].split("\x1f")))

    def below_root(pid):
        seen = set()
        while pid and pid not in seen:
            if pid == root_pid:
                return True
            seen.add(pid)
            pid = parent.get(pid)
        return False
    return [event for event in lines if below_root(event[1])]


def process_launches(events, main_pid):
    """When the contender, its network process and its first web process
    started running their programs, and how many web processes it started."""
    found = {"exec": None, "exec network": None, "exec web": None}
    web_pids = set()
    for at, pid, args in events:
        program, rest = args[0], args[1:]
        if pid == main_pid and found["exec"] is None:
            found["exec"] = at
        network = (program.endswith("/WebKitNetworkProcess") or
                   ("--type=utility" in rest and
                    any("network.mojom.NetworkService" in a for a in rest)))
        # A forked Chromium renderer rewrites its command line as one string.
        web = program.endswith("/WebKitWebProcess") or any("--type=renderer" in a for a in args)
        if network and found["exec network"] is None:
            found["exec network"] = at
        if web:
            web_pids.add(pid)
            if found["exec web"] is None:
                found["exec web"] = at
    found["web processes"] = len(web_pids)
    return found


def start_watcher(watch_tool):
    """screen_watch once the previous window has left the screen."""
    deadline = time.monotonic() + 10
    while True:
        watcher = subprocess.Popen(
            [watch_tool, BRAND_COLOUR, str(int(BRAND_AREA * 0.9)), "60000"],
            stdout=subprocess.PIPE, text=True)
        if watcher.stdout.readline().strip() == "ready":
            return watcher
        watcher.wait()
        if time.monotonic() > deadline:
            raise SystemExit("the colour block stays on screen")
        time.sleep(0.1)


def time_start_up(contender, service, watch_tool, traced=False, phases=None):
    """One start. Traced, it returns the start's timeline over `phases`
    (default PHASES); a phase may also be the kind of a report that the service
    files with an "epoch_ms" (its first one of this start counts)."""
    service.mode = "login"
    service.reports.clear()
    watcher = start_watcher(watch_tool)
    launches = None
    if traced:
        launches_path = contender.home / "launches.log"
        launches = subprocess.Popen([str(Path(watch_tool).with_name("exec_watch")),
                                     str(launches_path)], stdout=subprocess.PIPE, text=True)
        if launches.stdout.readline().strip() != "ready":
            raise SystemExit("exec_watch did not start")
    started_ms = time.time() * 1000
    main = contender.start()
    try:
        line = watcher.stdout.readline().strip()
        watcher.wait()
        if not line:
            raise SystemExit(f"{contender.name}: no page pixels within 60 s "
                             f"(see {contender.log_path})")
        pixels_ms = float(line)
        frame = service.reports.wait({"first-frame"}, 20)
        paint = service.reports.wait({"first-paint"}, 2)
        request = service.reports.wait({"page-request"}, 0)
        if traced:
            launches.terminate()
            launches.wait()
            events = {key: service.reports.wait({key}, 0) for _, key in phases or ()}
            return timeline(contender, process_launches(exec_events(launches_path, os.getpid()), main.pid),
                            pixels_ms, frame, paint, request, phases or PHASES,
                            {k: v["epoch_ms"] for k, v in events.items() if v and "epoch_ms" in v})
        time.sleep(max(0.0, (pixels_ms + 2000) / 1000 - time.time()))
        pids = descendants(os.getpid())
        pss = sum(pss_kib(pid) for pid in pids)
        if LIST_PROCESSES:
            for pid in pids:
                cmd = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
                log(f"      {pid:>7} {pss_kib(pid) / 1024:7.1f} MiB  {cmd}")
        return {"pixels_ms": pixels_ms - started_ms,
                "first_frame_ms": frame["epoch_ms"] - started_ms if frame else None,
                "first_paint_ms": paint["epoch_ms"] - started_ms if paint else None,
                "pss_mib": pss / 1024,
                "page_request_ms": request["received_epoch_ms"] - started_ms if request else None}
    finally:
        if launches and launches.poll() is None:
            launches.terminate()
            launches.wait()
        stop_all(main)


def timeline(contender, launches, pixels_ms, frame, paint, request, phases=PHASES, events=None):
    """Every step of one watched start, in ms from the contender's exec."""
    zero = launches["exec"]
    if zero is None:
        raise SystemExit(f"{contender.name}: exec_watch did not see it start")
    at = {key: launches[key] for key in ("exec network", "exec web")}
    at.update(contender.marks())
    at.update(events or {})
    at["request"] = request["received_epoch_ms"] if request else None
    at["paint"] = paint["epoch_ms"] if paint else None
    at["frame"] = frame["epoch_ms"] if frame else None
    at["pixels"] = pixels_ms
    figures = {key: (at[key] - zero if at.get(key) is not None else None) for _, key in phases}
    figures["web processes"] = launches["web processes"]
    return figures


def percentile(values, fraction):
    ordered = sorted(values)  # nearest rank
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def time_bridge(contender, service):
    service.mode = "bridge"
    service.reports.clear()
    main = contender.start()
    try:
        result = service.reports.wait({"bridge", "bridge-error"}, 120)
    finally:
        stop_all(main)
    if not result or result["kind"] != "bridge":
        raise SystemExit(f"{contender.name}: bridge page failed: {result} "
                         f"(see {contender.log_path})")
    if result["first_value"] is not True or result["burst_fulfilled_true"] != result["burst_count"]:
        raise SystemExit(f"{contender.name}: wrong answers: first={result['first_value']}, "
                         f"{result['burst_fulfilled_true']}/{result['burst_count']} true")
    latencies = result["latencies_ms"]
    if result["clock_step_ms"] > 0.05:
        raise SystemExit(f"{contender.name}: performance.now() moves in steps of "
                         f"{result['clock_step_ms']} ms, too coarse for a round trip")
    return {"median_us": statistics.median(latencies) * 1000,
            "p99_us": percentile(latencies, 0.99) * 1000,
            "burst_ms": result["burst_ms"]}


def alternate(contenders, rounds, warm_up, measure):
    """Runs every contender once per round, rotating the order per round."""
    results = {c.name: [] for c in contenders}
    for index in range(warm_up + rounds):
        shift = index % len(contenders)
        for contender in contenders[shift:] + contenders[:shift]:
            figures = measure(contender)
            tag = "warm-up" if index < warm_up else f"run {index - warm_up + 1}"
            log(f"  {tag:8} {contender.name:24} " +
                " ".join(f"{k}={v:.1f}" for k, v in figures.items() if v is not None))
            if index >= warm_up:
                results[contender.name].append(figures)
    return results


def medians(runs):
    keys = runs[0].keys()
    return {k: statistics.median([r[k] for r in runs if r[k] is not None] or [float("nan")])
            for k in keys}


# Report.

def print_timeline(table, names, phases=PHASES):
    cols = [n for n in names if n in table]
    if not cols:
        return
    print("\nTimeline: ms from the contender's exec, medians over the timeline rounds "
          "(n/a: not visible from outside Chromium)\n")
    print("| | " + " | ".join(cols) + " |")
    print("|---|" + "---|" * len(cols))
    for label, key in phases + [("web processes started", "web processes")]:
        cells = []
        for name in cols:
            value = table[name].get(key)
            if value is not None and math.isnan(value):
                value = None
            if name == "chromium" and key in MARKED:
                cells.append("n/a")
            elif value is None or math.isnan(value):
                cells.append("—")
            else:
                cells.append(f"{value:,.0f}")
        print(f"| {label} | " + " | ".join(cells) + " |")


def print_report(start_up, bridge, timeline_table, names):
    """Prints the tables; returns the targets that were missed."""
    cols = [n for n in names if n in start_up or n in bridge] or ["(not run)"]
    rows = [("process start -> page pixels on screen (ms)", start_up, "pixels_ms"),
            ("process start -> first animation frame (ms)", start_up, "first_frame_ms"),
            ("process start -> first contentful paint (ms)", start_up, "first_paint_ms"),
            ("PSS, all processes, 2 s after pixels (MiB)", start_up, "pss_mib"),
            ("(process start -> login page requested (ms))", start_up, "page_request_ms"),
            ("round trip, 2,000 in a row: median (us)", bridge, "median_us"),
            ("round trip, 2,000 in a row: p99 (us)", bridge, "p99_us"),
            ("10,000 calls at once, all settled (ms)", bridge, "burst_ms")]
    print("| | " + " | ".join(cols) + " |")
    print("|---|" + "---|" * len(cols))
    for label, table, key in rows:
        cells = []
        for name in cols:
            value = table.get(name, {}).get(key)
            cells.append("—" if value is None or math.isnan(value) else f"{value:,.0f}")
        print(f"| {label} | " + " | ".join(cells) + " |")
    print_timeline(timeline_table, names)

    def ratio(table, key, a, b):
        if a in table and b in table and table[b][key]:
            return table[a][key] / table[b][key]
        return None

    # (label, table, key, baseline, target or None, whether a miss fails the run)
    checks = [("pixels vs best bare", start_up, "pixels_ms", "bare-best", 1.00, True),
              ("PSS vs best bare", start_up, "pss_mib", "bare-best", 1.05, True),
              ("pixels vs Chromium", start_up, "pixels_ms", "chromium", None, False),
              ("PSS vs Chromium", start_up, "pss_mib", "chromium", 0.90, False),
              ("round trip median vs bare", bridge, "median_us", "bare-bridge", 1.50, False),
              ("10,000 at once vs bare", bridge, "burst_ms", "bare-bridge", 1.50, False)]
    missed = []
    print()
    for label, table, key, base, target, binding in checks:
        r = ratio(table, key, "program" if table is start_up else "program-bridge", base)
        if r is None:
            continue
        if target is None:
            print(f"  {label:28} {r:5.2f}x")
            continue
        met = r <= target
        print(f"  {label:28} {r:5.2f}x  (target <= {target:.2f}x) {'met' if met else 'MISSED'}")
        if binding and not met:
            missed.append(label)
    if "program-bridge" in bridge:
        p99 = bridge["program-bridge"]["p99_us"]
        print(f"  {'round trip p99':28} {p99 / 1000:5.2f} ms (target <= 2 ms) "
              f"{'met' if p99 <= 2000 else 'MISSED'}")
    for name, base in (("bare-default", "chromium"), ("bare-best", "chromium")):
        for key in ("pixels_ms", "pss_mib"):
            r = ratio(start_up, key, name, base)
            if r is not None:
                print(f"  ({name} {key} vs {base}: {r:.2f}x)")
    if "program" in timeline_table:
        def span(name, a, b):
            row = timeline_table.get(name, {})
            if row.get(a) is None or row.get(b) is None:
                return None
            return row[b] - row[a]
        print("\n  request -> pixels (timeline): " + ", ".join(
            f"{n} {span(n, 'request', 'pixels'):.0f} ms" for n in timeline_table
            if span(n, "request", "pixels") is not None))
    return missed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True, help="folder with bare_webkit_window and screen_watch")
    parser.add_argument("--program", help="the program built for http://localhost:3000")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--best-config", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--warm-up", type=int, default=1)
    parser.add_argument("--timeline-runs", type=int,
                        help="rounds for the timeline (default: --runs; 0: none)")
    parser.add_argument("--only", choices=("start-up", "timeline", "bridge"))
    parser.add_argument("--extra-bare", action="append", default=[],
                        help="NAME=CONFIG: one more bare window configuration to time")
    parser.add_argument("--program-with-env", action="append", default=[],
                        help="NAME=VAR=VALUE,...: the program once more, with variables a user set")
    parser.add_argument("--json", help="where to write every figure")
    parser.add_argument("--port", type=int, default=PORT,
                        help="another port (then --program must be built for it)")
    parser.add_argument("--contenders", help="comma-separated names: time only these")
    parser.add_argument("--list-processes", action="store_true",
                        help="show the PSS of every process when memory is measured")
    args = parser.parse_args()
    global URL, LIST_PROCESSES
    LIST_PROCESSES = args.list_processes
    URL = f"http://localhost:{args.port}/en/login"

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit("cannot become a child subreaper")
    root = Path(tempfile.mkdtemp(prefix="mirel-startup-bench-"))
    bare = str(Path(args.tools) / "bare_webkit_window")
    watch_tool = str(Path(args.tools) / "screen_watch")
    program = args.program if args.program and os.access(args.program, os.X_OK) else None

    start_up_contenders = []
    if program:
        start_up_contenders.append(Contender("program", [program], root))
    # The bare window marks its steps as the benchmark build of the program does.
    start_up_contenders.append(Contender("bare-default", [bare, URL, "--config=trace"], root))
    start_up_contenders.append(Contender(
        "bare-best", [bare, URL, f"--config={args.best_config},trace"], root))
    for extra in args.extra_bare:
        name, config = extra.split("=", 1)
        start_up_contenders.append(Contender(f"bare-{name}", [bare, URL, f"--config={config},trace"],
                                             root))
    bridge_contenders = [Contender("bare-bridge", [bare, URL, "--bridge",
                                                   f"--config={args.best_config}"], root)]
    if program:
        bridge_contenders.insert(0, Contender("program-bridge", [program], root))
    for extra in args.program_with_env:
        name, assignments = extra.split("=", 1)
        user_env = dict(item.split("=", 1) for item in assignments.split(","))
        if program:
            start_up_contenders.append(Contender(f"program-{name}", [program], root,
                                                 user_env=user_env))
            bridge_contenders.append(Contender(f"program-bridge-{name}", [program], root,
                                               user_env=user_env))
    if os.access(args.chromium, os.X_OK):
        profile = root / "chromium-profile"  # fresh for this benchmark run
        start_up_contenders.append(Contender(
            "chromium", [args.chromium, f"--app={URL}", f"--user-data-dir={profile}", *CHROMIUM_FLAGS],
            root))
    else:
        log(f"no Chromium at {args.chromium}: run scripts/install-bench-deps")

    if args.contenders:
        wanted = set(args.contenders.split(","))
        start_up_contenders = [c for c in start_up_contenders if c.name in wanted]
        bridge_contenders = [c for c in bridge_contenders if c.name in wanted]
    timeline_runs = args.runs if args.timeline_runs is None else args.timeline_runs
    start_up, bridge, timeline_table = {}, {}, {}
    with BenchService(args.port) as service:
        if args.only in (None, "start-up"):
            log(f"start-up: {args.runs} alternating rounds after {args.warm_up} warm-up round(s)")
            runs = alternate(start_up_contenders, args.runs, args.warm_up,
                             lambda c: time_start_up(c, service, watch_tool))
            start_up = {name: medians(r) for name, r in runs.items()}
        if args.only in (None, "timeline") and timeline_runs > 0:
            log(f"timeline: {timeline_runs} alternating rounds")
            runs = alternate(start_up_contenders, timeline_runs, 0,
                             lambda c: time_start_up(c, service, watch_tool, traced=True))
            timeline_table = {name: medians(r) for name, r in runs.items()}
        if args.only in (None, "bridge"):
            log(f"bridge: {args.runs} alternating rounds after {args.warm_up} warm-up round(s)")
            runs = alternate(bridge_contenders, args.runs, args.warm_up,
                             lambda c: time_bridge(c, service))
            bridge = {name: medians(r) for name, r in runs.items()}

    names = [c.name for c in start_up_contenders] + [c.name for c in bridge_contenders]
    print(f"\nMedians over {args.runs} alternating runs (bare-best: --config={args.best_config}; "
          f"login page {len(service.pages['login']):,} bytes)\n")
    missed = print_report(start_up, bridge, timeline_table, names)
    if not program:
        print("\n(the program was not found; build mirelhub-desktop for http://localhost:3000)")
    if args.json:
        Path(args.json).write_text(json.dumps(
            {"start_up": start_up, "timeline": timeline_table, "bridge": bridge}, indent=1))
    if missed:
        print(f"\nstart-up bench: target missed: {', '.join(missed)}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
