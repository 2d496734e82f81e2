#!/usr/bin/env bash
# The system calls each server makes per static-file request: strace -f -c
# follows kxwebsrv (all its threads) and nginx (master and workers) while N
# requests ("Connection: close", one after the other) fetch the same file
# from each; prints the calls per request by name and in total.
# Usage: bench/http/count-syscalls.sh [build-dir] [requests]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
requests=${2:-2000}
command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 1; }
. "$root/bench/http/servers.sh"

fetch() { # port -> fetches /html/bench.txt $requests times
  python3 - "$1" "$requests" <<'PY'
import socket, sys
port, n = int(sys.argv[1]), int(sys.argv[2])
req = b"GET /html/bench.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
for _ in range(n):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(req)
    got = b""
    while True:
        b = s.recv(65536)
        if not b:
            break
        got += b
    s.close()
    if not got.startswith(b"HTTP/1.1 200"):
        sys.exit("bench: a request failed: %r" % got[:80])
PY
}

count() { # name port pid... -> the per-request table
  local name=$1 port=$2
  shift 2
  local out=$work/strace-$name.txt args=()
  for p in "$@"; do args+=(-p "$p"); done
  fetch "$port" # warm-up, outside the count
  strace -f -c -o "$out" "${args[@]}" 2>/dev/null &
  local st=$!
  sleep 1 # strace attaches
  fetch "$port"
  sleep 0.5
  kill -INT "$st"
  wait "$st" 2>/dev/null || true
  echo "$name: system calls per request ($requests requests)"
  strace_per "$out" "$requests"
}

count kxwebsrv "$kx_port" "$kx_pid"
count nginx "$ng_port" "${ng_pids[@]}"
