#!/usr/bin/env bash
# Start-up benchmark over TLS at the release origin, with a round trip:
# the program as released (https://mirelhub.com), the best-configured bare
# window and a Chromium app window, cold and warm, against a local HTTPS
# stand-in behind a proxy that adds a delay each way.
#
#   bench/startup/run_tls.sh [BUILD_DIR] [measure_tls.py options...]
#
# Builds the program a third time, for the release origin with the start-up
# marks, and a throw-away test CA with a certificate for mirelhub.com. Then it
# runs itself again in a private mount and network namespace, where
# mirelhub.com resolves to 127.0.0.1 (a bind-mounted /etc/hosts) and the
# system trust bundle also holds the test CA (bind-mounted over it); neither
# the machine's hosts file nor its trust store changes, and nothing leaves
# the machine. Needs root (for the namespaces and port 443), and, for the
# Chromium column and its trust database, scripts/install-bench-deps.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_dir="$(realpath -m "${1:-$repo/build}")"
shift || true
best_config="${MIREL_BENCH_BEST_BARE:-gsk=cairo,hw=never}"
trust_bundle=/etc/ssl/certs/ca-certificates.crt

if [ -z "${MIREL_BENCH_TLS_NAMESPACE:-}" ]; then
  cmake --build "$build_dir" --target bare_webkit_window screen_watch exec_watch >/dev/null 2>&1 ||
    cmake --build "$build_dir" --target bare_webkit_window screen_watch exec_watch
  program_build="$build_dir/bench-startup-release-program"
  program=""
  if cmake -S "$repo" -B "$program_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DMIREL_BUILD_TESTS=OFF -DMIREL_BUILD_BENCH=OFF -DKESTREL_STARTUP_MARKS=ON \
       >"$build_dir/bench-startup-tls-configure.log" 2>&1 &&
     cmake --build "$program_build" --target mirelhub-desktop \
       >"$build_dir/bench-startup-tls-build.log" 2>&1; then
    program="$program_build/src/lib/mirelhub-desktop"
  else
    echo "startup bench over TLS: the program does not build (see" \
      "$build_dir/bench-startup-tls-*.log); timing the baselines only" >&2
  fi

  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # A CA and a server certificate that live for this run only.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Mirelhub start-up bench CA" -keyout "$work/ca.key" -out "$work/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    >/dev/null 2>&1
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=mirelhub.com" \
    -keyout "$work/server.key" -out "$work/server.csr" >/dev/null 2>&1
  printf '%s\n' "subjectAltName=DNS:mirelhub.com" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$work/server.ext"
  openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -extfile "$work/server.ext" -out "$work/server.pem" >/dev/null 2>&1
  cat "$trust_bundle" "$work/ca.pem" >"$work/trust.crt"
  { cat /etc/hosts; echo "127.0.0.1 mirelhub.com"; } >"$work/hosts"

  status=0
  MIREL_BENCH_TLS_NAMESPACE="$work" MIREL_BENCH_PROGRAM="$program" \
    unshare --mount --net --propagation private bash "${BASH_SOURCE[0]}" "$build_dir" "$@" ||
    status=$?
  if [ -z "$program" ]; then
    echo "startup bench over TLS: the program was not measured" >&2
    exit 1
  fi
  exit "$status"
fi

# In the namespace.
work="$MIREL_BENCH_TLS_NAMESPACE"
program="${MIREL_BENCH_PROGRAM:-}"
unset MIREL_BENCH_TLS_NAMESPACE MIREL_BENCH_PROGRAM
ip link set lo up
# getaddrinfo's AI_ADDRCONFIG (GIO's resolver asks for it) answers nothing
# for a name while the only IPv4 addresses are loopback ones.
ip addr add 10.255.255.1/32 dev lo
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/trust.crt" "$trust_bundle"
# The X server's sockets in a folder of this namespace's own.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

source "$here/private_display.sh"
start_private_display "startup bench over TLS"

dbus-run-session -- /usr/bin/python3 "$here/measure_tls.py" \
  --tools "$build_dir/bench/startup" ${program:+--program "$program"} \
  --best-config "$best_config" --cert "$work/server.pem" --key "$work/server.key" \
  --ca "$work/ca.pem" --json "$build_dir/bench/startup/results-tls.json" "$@"
