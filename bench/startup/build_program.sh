#!/usr/bin/env bash
# The program's benchmark build, shared by run.sh and calls.sh:
#
#   bench/startup/build_program.sh BUILD_DIR
#
# builds the program a second time for the local benchmark service
# (BUILD_DIR/bench-startup-program, http://localhost:3000, like the
# integration suite) with KESTREL_STARTUP_MARKS, so that it marks its
# start-up steps and the loop thread's work on page calls on standard error.
# Prints the program's path; prints nothing when it does not build (the
# logs are in BUILD_DIR/bench-startup-*.log).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="$(realpath -m "$1")"
program_build="$build_dir/bench-startup-program"
if cmake -S "$repo" -B "$program_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DMIREL_SERVICE_ORIGIN=http://localhost:3000 -DMIREL_BUILD_TESTS=OFF \
     -DMIREL_BUILD_BENCH=OFF -DKESTREL_STARTUP_MARKS=ON \
     >"$build_dir/bench-startup-configure.log" 2>&1 &&
   cmake --build "$program_build" --target mirelhub-desktop >"$build_dir/bench-startup-build.log" 2>&1; then
  echo "$program_build/src/lib/mirelhub-desktop"
fi
