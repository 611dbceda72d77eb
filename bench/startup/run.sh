#!/usr/bin/env bash
# Start-up, memory and bridge benchmark of the whole program against a bare
# GTK 4 + WebKitGTK window and a Chromium app window, side by side.
#
#   bench/startup/run.sh [BUILD_DIR] [measure.py options...]
#
# Builds the helpers in BUILD_DIR and the program a second time for the local
# benchmark service (http://localhost:3000, like the integration suite), then
# runs everything under a private Xvfb display and D-Bus session. Needs port
# 3000 free (not while the integration suite runs) and, for the Chromium
# column, scripts/install-bench-deps.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="$(realpath -m "${1:-$repo/build}")"
shift || true

# The best-configured bare window, found with --extra-bare on this kind of
# machine (no GPU): GTK's cairo renderer and WebKit without hardware
# acceleration. Skia CPU painting, shared-memory frames, the document-viewer
# cache model and GTK without any GL (gdk-nogl) measured the same within noise.
best_config="${MIREL_BENCH_BEST_BARE:-gsk=cairo,hw=never}"

cmake --build "$build_dir" --target bare_webkit_window screen_watch exec_watch >/dev/null 2>&1 ||
  cmake --build "$build_dir" --target bare_webkit_window screen_watch exec_watch
# KESTREL_STARTUP_MARKS: the program marks its start-up steps on standard
# error for the timeline, as bare_webkit_window does with --config=trace.
program="$(bash "$here/build_program.sh" "$build_dir")"
if [ -z "$program" ]; then
  echo "startup bench: the program does not build yet (see $build_dir/bench-startup-*.log);" \
    "timing the baselines only" >&2
fi

source "$here/private_display.sh"
start_private_display "startup bench"

status=0
dbus-run-session -- /usr/bin/python3 "$here/measure.py" \
  --tools "$build_dir/bench/startup" ${program:+--program "$program"} \
  --best-config "$best_config" --json "$build_dir/bench/startup/results.json" "$@" || status=$?
# Without the program its ratios cannot be checked: that is a miss too.
if [ -z "$program" ]; then
  echo "startup bench: the program was not measured" >&2
  exit 1
fi
exit "$status"
