# Sourced by the benchmark drivers: start_private_display WHAT starts an
# Xvfb server of its own, exports its DISPLAY and stops it when the script
# exits (WHAT names the driver in the message when the server does not start).
start_private_display() {
  xvfb_pid=""
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset 9>"$display_file" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
  [ -s "$display_file" ] || { echo "$1: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$display_file")"
  export DISPLAY
  rm -f "$display_file"
}
