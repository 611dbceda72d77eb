#!/usr/bin/env bash
# Loop-thread time of page calls of every size and key presses while a large
# draft is saved, in the program's benchmark build (calls.py).
#
#   bench/startup/calls.sh [BUILD_DIR] [calls.py options...]
#
# Runs under a private Xvfb display and D-Bus session; needs port 3000 free
# (not while the integration suite or run.sh runs).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="$(realpath -m "${1:-$repo/build}")"
shift || true

cmake --build "$build_dir" --target key_presses >/dev/null 2>&1 ||
  cmake --build "$build_dir" --target key_presses
program="$(bash "$here/build_program.sh" "$build_dir")"
if [ -z "$program" ]; then
  echo "calls bench: the program does not build (see $build_dir/bench-startup-*.log)" >&2
  exit 1
fi

source "$here/private_display.sh"
start_private_display "calls bench"

dbus-run-session -- /usr/bin/python3 "$here/calls.py" --tools "$build_dir/bench/startup" \
  --program "$program" --json "$build_dir/bench/startup/calls.json" "$@"
