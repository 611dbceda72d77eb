"""Start-up over TLS at the release origin, on a link with a round trip.

Run by run_tls.sh inside a private mount and network namespace, where
mirelhub.com resolves to 127.0.0.1, a test CA is trusted by GLib (through
the system bundle seen in the namespace) and, per profile, by Chromium (an
NSS database in the contender's home). The service is the benchmark's login
page served over HTTPS by bench_service.py, behind delay_proxy.py on port
443, which holds every chunk back for --delay-ms each way.

Each round starts every contender twice, in a rotated order: cold, on fresh
home and XDG folders, then warm, on the folders the cold start left. Before
every start the driver waits for a quiet machine (1-minute load average).
Rounds go on until the per-round ratios of the binding pairs are resolved to
--resolve (the 95 % interval of their median is that narrow), between
--min-rounds and --max-rounds. Timeline rounds follow, with the steps of
measure.py plus the connection the proxy took and the TLS handshake as the
service finished it.
"""

import argparse
import ctypes
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import measure  # noqa: E402
from bench_service import BenchService  # noqa: E402
from delay_proxy import DelayProxy  # noqa: E402
from measure import CHROMIUM_FLAGS, PHASES, Contender, log, medians, time_start_up  # noqa: E402

ORIGIN = "https://mirelhub.com"  # the release origin the program is built with
URL = f"{ORIGIN}/en/login"
SERVICE_PORT = 3443  # the stand-in, behind the proxy on 443
MODES = ("cold", "warm")

_split = [key for _, key in PHASES].index("exec web")
_request = [key for _, key in PHASES].index("request")
# The program's web process marks its extension's steps (the bare window has
# no extension; Chromium's are not visible).
PHASES_TLS = (PHASES[:_split] +
              [("connection taken by the proxy", "connection"),
               ("TLS handshake done (seen by the service)", "handshake")] +
              PHASES[_split:_request] +
              [("extension loaded (program's web process)", "extension loaded"),
               ("extension initialised (program's web process)", "extension initialised"),
               ("first page created (program's web process)", "page created"),
               ("first request sent (program's web process)", "request sent")] +
              PHASES[_request:])

# (label, baseline, target, what): every one binds.
TARGETS = [("pixels vs best bare", "bare-best", "pixels_ms", 1.00),
           ("pixels vs Chromium", "chromium", "pixels_ms", 1.00),
           ("PSS vs best bare", "bare-best", "pss_mib", 1.05)]
RESOLVED = [(base, key) for _, base, key, _ in TARGETS if key == "pixels_ms"]


def median_interval(values, level=0.95):
    """Distribution-free interval of the median (order statistics), or None
    when there are too few values for that level."""
    ordered, n = sorted(values), len(values)
    alpha, below, k = (1 - level) / 2, 0.0, 0
    for j in range(n + 1):
        below += math.comb(n, j) / 2 ** n
        if below > alpha:
            break
        k = j + 1
    if k == 0:
        return None
    return ordered[k - 1], ordered[n - k]


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


class QuietWait:
    """Waits before a start until the 1-minute load average is at most
    `limit`, for at most `longest` seconds. Once a wait has run out, the
    machine is taken to be busy for the run: later starts wait at most
    `busy_longest` seconds (the report counts the starts above the limit)."""

    def __init__(self, limit, longest, busy_longest=10):
        self.limit, self.longest, self.busy_longest = limit, longest, busy_longest

    def __call__(self):
        deadline = time.monotonic() + self.longest
        while True:
            load = load_average()
            if load <= self.limit:
                return load
            if time.monotonic() >= deadline:
                self.longest = min(self.longest, self.busy_longest)
                return load
            time.sleep(1)


class Kind:
    """One contender, started on fresh folders for each cold start."""

    def __init__(self, name, argv, ca=None, user_env=None):
        self.name, self.argv, self.ca, self.user_env = name, argv, ca, user_env

    def fresh(self, root):
        contender = Contender(self.name, [], Path(tempfile.mkdtemp(dir=root)),
                              user_env=self.user_env)
        profile = contender.home / "chromium-profile"
        contender.argv = [a.replace("@PROFILE@", str(profile)) for a in self.argv]
        if self.ca:  # Chromium trusts the user's NSS database, not the system bundle
            nssdb = contender.home / ".pki" / "nssdb"
            nssdb.mkdir(parents=True)
            for certutil in (["-N", "--empty-password"],
                             ["-A", "-n", "start-up bench CA", "-t", "C,,", "-i", self.ca]):
                subprocess.run(["certutil", "-d", f"sql:{nssdb}", *certutil], check=True,
                               stdout=subprocess.DEVNULL)
        return contender


def run_round(kinds, rotation, root, service, watch_tool, quiet, traced, record):
    shift = rotation % len(kinds)
    for kind in kinds[shift:] + kinds[:shift]:
        contender = kind.fresh(root)
        for mode in MODES:
            load = quiet()
            figures = time_start_up(contender, service, watch_tool, traced=traced,
                                    phases=PHASES_TLS if traced else None)
            paths = sorted({r["path"] for r in service.reports.of_kind("get")})
            record(kind.name, mode, figures, load, paths)
        shutil.rmtree(contender.home.parent, ignore_errors=True)


def per_round_ratios(runs, name, base, key):
    return [a[key] / b[key] for a, b in zip(runs[name], runs[base])
            if a.get(key) and b.get(key)]


def resolution(runs, level=0.95):
    """The widest relative half-width of the median intervals of the binding
    per-round ratios (inf while any cannot be had yet; None without any)."""
    widest = None
    for mode in MODES:
        for base, key in RESOLVED:
            if f"{base}/{mode}" not in runs:
                continue
            ratios = per_round_ratios(runs, f"program/{mode}", f"{base}/{mode}", key)
            interval = median_interval(ratios, level) if ratios else None
            if interval is None:
                return math.inf
            width = (interval[1] - interval[0]) / 2 / statistics.median(ratios)
            widest = width if widest is None else max(widest, width)
    return widest


def fmt(value):
    return "—" if value is None or (isinstance(value, float) and math.isnan(value)) \
        else f"{value:,.0f}"


def report(start_up, runs, timelines, names, paths, loads, args):
    """Prints the tables; returns the targets missed."""
    print(f"\nStart-up over TLS at {ORIGIN}, {args.delay_ms} ms added each way: medians over "
          f"{len(runs[f'{names[0]}/cold'])} alternating rounds (bare-best: "
          f"--config={args.best_config})\n")
    rows = [("process start -> page pixels on screen (ms)", "pixels_ms"),
            ("process start -> first animation frame (ms)", "first_frame_ms"),
            ("process start -> first contentful paint (ms)", "first_paint_ms"),
            ("PSS, all processes, 2 s after pixels (MiB)", "pss_mib"),
            ("(process start -> login page requested (ms))", "page_request_ms")]
    cols = [f"{n}/{m}" for m in MODES for n in names]
    print("| | " + " | ".join(c.replace("/", ", ") for c in cols) + " |")
    print("|---|" + "---|" * len(cols))
    for label, key in rows:
        print(f"| {label} | " + " | ".join(fmt(start_up.get(c, {}).get(key)) for c in cols) + " |")

    missed = []
    print()
    for mode in MODES:
        for label, base, key, target in TARGETS:
            a, b = start_up.get(f"program/{mode}"), start_up.get(f"{base}/{mode}")
            if not a or not b or not b.get(key):
                continue
            r = a[key] / b[key]
            ratios = per_round_ratios(runs, f"program/{mode}", f"{base}/{mode}", key)
            interval = median_interval(ratios)
            spread = (f"per round {min(ratios):.2f}–{max(ratios):.2f}, median "
                      f"{statistics.median(ratios):.2f}" +
                      (f", 95 % {interval[0]:.2f}–{interval[1]:.2f}" if interval else ""))
            met = r <= target
            print(f"  {mode} {label:22} {r:5.2f}x  (target <= {target:.2f}x) "
                  f"{'met' if met else 'MISSED'}  ({spread})")
            if not met:
                missed.append(f"{mode} {label}")

    for mode in MODES:
        table = {n: timelines[f"{n}/{mode}"] for n in names if f"{n}/{mode}" in timelines}
        if table:
            print(f"\n{mode.capitalize()} starts.")
            measure.print_timeline(table, names, PHASES_TLS)
            spans = ", ".join(f"{n} {table[n]['pixels'] - table[n]['request']:.0f} ms"
                              for n in table if table[n].get("request") is not None
                              and table[n].get("pixels") is not None)
            print(f"\n  request -> pixels: {spans}")

    high = [load for load in loads if load > args.quiet_load]
    print(f"\n  load average at the starts: {min(loads):.2f}–{max(loads):.2f}; "
          f"{len(high)} of {len(loads)} started above {args.quiet_load:.2f} "
          f"(waits of up to {args.quiet_wait:.0f} s, then 10 s once one ran out)")
    for name in names:
        print(f"  sent to the service by {name}: {', '.join(sorted(paths.get(name, ())))}")
    extra = paths.get("program", set()) - paths.get("bare-best", set())
    if "bare-best" in paths and extra:
        print(f"  the program sent what the bare window's start page does not: {sorted(extra)}")
        missed.append("requests beyond the start page's")
    return missed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--program", help="the program built for the release origin")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--best-config", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--delay-ms", type=float, default=25)
    parser.add_argument("--min-rounds", type=int, default=8)
    parser.add_argument("--max-rounds", type=int, default=30)
    parser.add_argument("--resolve", type=float, default=0.05,
                        help="stop when the binding ratios are known to this fraction")
    parser.add_argument("--warm-up", type=int, default=1)
    parser.add_argument("--timeline-runs", type=int, default=5)
    parser.add_argument("--quiet-load", type=float, default=os.cpu_count() / 4,
                        help="the 1-minute load average a start waits for")
    parser.add_argument("--quiet-wait", type=float, default=300,
                        help="the longest wait for it (s), then the start goes ahead "
                             "(10 s for the rest of the run once a wait ran out)")
    parser.add_argument("--contenders", help="comma-separated names: time only these")
    parser.add_argument("--program-with-env", action="append", default=[],
                        help="NAME=VAR=VALUE,...: the program once more, as program-NAME")
    parser.add_argument("--json")
    args = parser.parse_args()

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(measure.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit("cannot become a child subreaper")
    root = Path(tempfile.mkdtemp(prefix="mirel-startup-tls-bench-"))
    bare = str(Path(args.tools) / "bare_webkit_window")
    watch_tool = str(Path(args.tools) / "screen_watch")

    kinds = []
    if args.program and os.access(args.program, os.X_OK):
        kinds.append(Kind("program", [args.program]))
        for extra in args.program_with_env:
            name, assignments = extra.split("=", 1)
            kinds.append(Kind(f"program-{name}", [args.program], user_env=dict(
                item.split("=", 1) for item in assignments.split(","))))
    kinds.append(Kind("bare-best", [bare, URL, f"--config={args.best_config},trace"]))
    kinds.append(Kind("bare-default", [bare, URL, "--config=trace"]))
    if os.access(args.chromium, os.X_OK):
        kinds.append(Kind("chromium", [args.chromium, f"--app={URL}",
                                       "--user-data-dir=@PROFILE@", *CHROMIUM_FLAGS], ca=args.ca))
    else:
        log(f"no Chromium at {args.chromium}: run scripts/install-bench-deps")
    wanted = set((args.contenders or "program,bare-best,chromium").split(",")) | {
        k.name for k in kinds if k.name.startswith("program-")}
    kinds = [k for k in kinds if k.name in wanted]
    names = [k.name for k in kinds]

    quiet = QuietWait(args.quiet_load, args.quiet_wait)
    runs = {f"{n}/{m}": [] for n in names for m in MODES}
    timeline_runs = {f"{n}/{m}": [] for n in names for m in MODES}
    paths, loads = {}, []

    def recorder(into, tag):
        def record(name, mode, figures, load, sent):
            log(f"  {tag():8} {name + '/' + mode:20} load={load:.1f} " +
                " ".join(f"{k}={v:.1f}" for k, v in figures.items() if v is not None))
            if into is not None:
                into[f"{name}/{mode}"].append(figures)
                loads.append(load)
            paths.setdefault(name, set()).update(p for p in sent if p != "/bench/report")
        return record

    service = BenchService(SERVICE_PORT, tls=(args.cert, args.key))
    with service, DelayProxy([("127.0.0.1", 443)], ("127.0.0.1", SERVICE_PORT), args.delay_ms,
                             lambda at: service.reports.add({"kind": "connection",
                                                             "epoch_ms": at})):
        log(f"start-up over TLS, {args.delay_ms} ms each way: {args.warm_up} warm-up round(s), "
            f"then {args.min_rounds}–{args.max_rounds} rounds until resolved to {args.resolve:.0%}")
        done = 0
        for index in range(args.warm_up):
            run_round(kinds, index, root, service, watch_tool, quiet, False,
                      recorder(None, lambda: "warm-up"))
        while done < args.max_rounds:
            run_round(kinds, done, root, service, watch_tool, quiet, False,
                      recorder(runs, lambda: f"run {done + 1}"))
            done += 1
            if done >= args.min_rounds and "program" in names:
                width = resolution(runs)
                if width is None:
                    continue  # no baseline: the rounds asked for are run
                log(f"  resolved to ±{width:.1%}")
                if width <= args.resolve:
                    break
        for index in range(args.timeline_runs):
            run_round(kinds, index, root, service, watch_tool, quiet, True,
                      recorder(timeline_runs, lambda: "timeline"))

    start_up = {k: medians(v) for k, v in runs.items() if v}
    timelines = {k: medians(v) for k, v in timeline_runs.items() if v}
    missed = report(start_up, runs, timelines, names, paths, loads, args)
    width = resolution(runs) if "program" in names else None
    if width is not None:
        print(f"  binding pixel ratios resolved to ±{width:.1%} (wanted ±{args.resolve:.0%})")
    if args.json:
        Path(args.json).write_text(json.dumps(
            {"start_up": start_up, "timeline": timelines, "rounds": runs}, indent=1))
    shutil.rmtree(root, ignore_errors=True)
    if "program" not in names:
        print("\n(the program was not measured)")
    if missed:
        print(f"\nstart-up bench over TLS: target missed: {', '.join(missed)}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
