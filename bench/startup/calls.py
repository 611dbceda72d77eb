"""Loop-thread time of page calls of every size, and key presses while a
large draft is saved.

Run by calls.sh inside a private X display and D-Bus session, with the
program's benchmark build (KESTREL_STARTUP_MARKS: it writes a "busy" line for
each step of a page call on its loop thread, with that thread's CPU time and
the wall time of the step). Each round starts the program on the calls page
(pages/calls.html), which:
  - saves a draft of 1 KB, 256 KB, 1 MB and 4 MB a number of times each, and
    lists a store of 10 MB a few times; every phase is framed by reports, so
    the marks inside it are the loop thread's work for its calls. The whole
    loop thread's CPU time (/proc schedstat, WebKit's own message handling
    and everything else the thread did meanwhile included) is noted too;
  - then notes when real key presses (XTEST, key_presses) reach it, first at
    rest and then while it saves a 4 MB draft over and over.
Targets: at most 0.1 ms of marked loop-thread CPU time per call at every
size, and no key press while saving later than the median at rest by more
than 5 ms. Exits non-zero on a miss.
"""

import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_service import BenchService  # noqa: E402
from measure import PORT, PR_SET_CHILD_SUBREAPER, Contender, log, percentile, stop_all  # noqa: E402

TITLE = "Mirelhub Desktop"
TARGET_LOOP_US_PER_CALL = 100.0
TARGET_KEY_DELAY_MS = 5.0
KEY_PRESSES = 30
KEY_INTERVAL_MS = 70


def loop_thread_cpu_ns(pid):
    """CPU time of the process's main thread (its loop thread) so far."""
    try:
        return int(Path(f"/proc/{pid}/task/{pid}/schedstat").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def busy_marks(log_path):
    marks = []
    for line in log_path.read_text(errors="replace").splitlines():
        if line.startswith("busy "):
            _, at, cpu, wall, step, size = line.split()
            marks.append({"at": float(at), "cpu_us": float(cpu), "wall_us": float(wall),
                          "step": step, "bytes": int(size)})
    return marks


def press(tools, key, count, interval_ms):
    out = subprocess.run([str(tools / "key_presses"), TITLE, key, str(count), str(interval_ms)],
                         check=True, capture_output=True, text=True, timeout=120)
    return [float(line) for line in out.stdout.split()]


def one_round(contender, service, tools):
    service.reports.clear()
    main = contender.start()
    service.program_pid = main.pid
    try:
        ready = service.reports.wait({"keys-ready", "calls-error"}, 900)
        if not ready or ready["kind"] != "keys-ready":
            raise SystemExit(f"calls page failed: {ready} (see {contender.log_path})")
        idle_sent = press(tools, "a", KEY_PRESSES, KEY_INTERVAL_MS)
        press(tools, "s", 1, 0)
        if not service.reports.wait({"saving"}, 60):
            raise SystemExit("the page did not start saving")
        saving_sent = press(tools, "a", KEY_PRESSES, KEY_INTERVAL_MS)
        press(tools, "e", 1, 0)
        keys = service.reports.wait({"keys"}, 300)
        if not keys:
            raise SystemExit("the page did not report its key presses")
        reports = service.reports.items()
    finally:
        stop_all(main)
        service.program_pid = None

    marks = busy_marks(contender.log_path)
    phases = {}
    begins = {r["name"]: r for r in reports if r.get("kind") == "phase" and r["state"] == "begin"}
    for end in (r for r in reports if r.get("kind") == "phase" and r["state"] == "end"):
        begin = begins[end["name"]]
        inside = [m for m in marks if begin["at"] <= m["at"] <= end["at"]]
        calls = end["calls"]
        whole = (None if begin.get("loop_ns") is None or end.get("loop_ns") is None
                 else (end["loop_ns"] - begin["loop_ns"]) / 1e3 / calls)
        phases[end["name"]] = {
            "calls": calls,
            "marked_cpu_us": sum(m["cpu_us"] for m in inside) / calls,
            "marked_wall_us": sum(m["wall_us"] for m in inside) / calls,
            "longest_step_cpu_us": max((m["cpu_us"] for m in inside), default=0.0),
            "steps_per_call": len(inside) / calls,
            "step_cpu_us": {step: sum(m["cpu_us"] for m in inside if m["step"] == step) / calls
                            for step in sorted({m["step"] for m in inside})},
            "whole_loop_thread_us": whole,
        }
    if len(keys["idle"]) != len(idle_sent) or len(keys["saving"]) != len(saving_sent):
        raise SystemExit(f"key presses lost: sent {len(idle_sent)}/{len(saving_sent)}, "
                         f"seen {len(keys['idle'])}/{len(keys['saving'])}")
    return {"phases": phases,
            "idle_ms": [seen - sent for sent, seen in zip(idle_sent, keys["idle"])],
            "saving_ms": [seen - sent for sent, seen in zip(saving_sent, keys["saving"])],
            "saves_ms": keys["saves_ms"], "send_ms": keys["send_ms"],
            "stringify_ms": keys["stringify_ms"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tools", required=True, help="folder of key_presses")
    parser.add_argument("--program", required=True, help="the program's benchmark build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="write the results here")
    args = parser.parse_args()
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1)
    tools = Path(args.tools)

    rounds = []
    with tempfile.TemporaryDirectory(prefix="mirel-calls-bench-") as tmp, \
            BenchService(PORT) as service:
        service.mode = "calls"
        service.program_pid = None
        plain_add = service.reports.add

        def add_with_loop_time(item):
            if service.program_pid:
                item["loop_ns"] = loop_thread_cpu_ns(service.program_pid)
            plain_add(item)
        service.reports.add = add_with_loop_time

        for n in range(args.runs):
            log(f"calls round {n + 1}/{args.runs}")
            # A fresh user folder each round: the store starts empty.
            contender = Contender(f"program-calls-{n}", [args.program], Path(tmp))
            rounds.append(one_round(contender, service, tools))

    names = list(rounds[0]["phases"])
    table = {}
    for name in names:
        per = [r["phases"][name] for r in rounds]
        table[name] = {key: statistics.median(p[key] for p in per)
                       for key in per[0] if isinstance(per[0][key], (int, float))}
        table[name]["step_cpu_us"] = {
            step: statistics.median(p["step_cpu_us"].get(step, 0.0) for p in per)
            for step in per[0]["step_cpu_us"]}
    idle = [d for r in rounds for d in r["idle_ms"]]
    saving = [d for r in rounds for d in r["saving_ms"]]
    saves = [d for r in rounds for d in r["saves_ms"]]
    send = [d for r in rounds for d in r["send_ms"]]
    stringify = [d for r in rounds for d in r["stringify_ms"]]

    print(f"\nLoop-thread time per call (medians of {len(rounds)} rounds; marked = the"
          " program's own steps: receive, answer, release)")
    print(f"{'calls':<18} {'n':>3} {'marked CPU µs':>14} {'marked wall µs':>15}"
          f" {'longest step µs':>16} {'whole thread µs':>16}  marked CPU µs by step")
    misses = []
    for name in names:
        row = table[name]
        whole = row.get("whole_loop_thread_us")
        print(f"{name:<18} {int(row['calls']):>3} {row['marked_cpu_us']:>14.1f}"
              f" {row['marked_wall_us']:>15.1f} {row['longest_step_cpu_us']:>16.1f}"
              f" {whole if whole is not None else float('nan'):>16.1f}  "
              + ", ".join(f"{k} {v:.1f}" for k, v in row["step_cpu_us"].items()))
        if row["marked_cpu_us"] > TARGET_LOOP_US_PER_CALL:
            misses.append(f"{name}: {row['marked_cpu_us']:.1f} µs of loop-thread time per call"
                          f" (target ≤ {TARGET_LOOP_US_PER_CALL:.0f})")

    idle_median = statistics.median(idle)
    worst_extra = max(saving) - idle_median
    print(f"\nKey press → page (ms), {len(idle)} presses at rest, {len(saving)} while a 4 MB"
          f" draft is saved ({len(saves)} saves, median {statistics.median(saves):.0f} ms each;"
          f" a call's share on the page's thread, median {statistics.median(send):.1f} ms, of"
          f" which JSON.stringify of the draft {statistics.median(stringify):.1f} ms)")
    print(f"{'':<10} {'median':>8} {'p95':>8} {'max':>8}")
    for label, values in (("at rest", idle), ("saving", saving)):
        print(f"{label:<10} {statistics.median(values):>8.2f} {percentile(values, 0.95):>8.2f}"
              f" {max(values):>8.2f}")
    print(f"latest press while saving, beyond the median at rest: {worst_extra:.2f} ms"
          f" (target ≤ {TARGET_KEY_DELAY_MS:.0f})")
    if worst_extra > TARGET_KEY_DELAY_MS:
        misses.append(f"a key press while saving came {worst_extra:.2f} ms later than at rest")

    if args.json:
        Path(args.json).write_text(json.dumps({"rounds": rounds, "table": table}, indent=1))
    for miss in misses:
        print(f"MISS: {miss}")
    sys.exit(1 if misses else 0)


if __name__ == "__main__":
    main()
