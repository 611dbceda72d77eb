#!/usr/bin/env bash
# Called by scripts/run-bench with the build folder.
exec bash "$(dirname "${BASH_SOURCE[0]}")/startup/calls.sh" "$@"
