#!/usr/bin/env bash
# Serves the same static file from kxwebsrv and from nginx (each started on
# loopback with a configuration of its own, bench/http/servers.sh) and loads
# both with wrk the same way, twice: with keep-alive (wrk's connections
# carry request after request, as a browser's do; nginx with its default
# keep-alive) and without ("Connection: close": one request per
# connection, which both servers then close). Each mode alternates the two
# servers over three rounds (each round in the other order than the one
# before, so a drift of the machine's load falls on both), and prints the
# requests per second of every run, the medians and their ratio.
# The anchor does: nginx's worker processes serving the file with sendfile,
# no access log. It does not do: kxwebsrv's URL grammar, its path checks,
# its per-address connection cap or its header deadlines.
# Prints a "RESULT" line per mode for bench/run-all (bench/BenchReport.h).
# Usage: bench/http/compare-nginx.sh [build-dir] [seconds per run]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
rounds=${KX_BENCH_ROUNDS:-3}
conns=${KX_BENCH_CONNECTIONS:-32}
. "$root/bench/http/servers.sh"

run_wrk() { # url, extra wrk arguments... -> requests per second
  local url=$1 out
  shift
  out=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" "$@" "$url")
  echo "$out" | grep -E 'Requests/sec|Socket errors|Non-2xx' >&2
  echo "$out" | awk '/^Requests\/sec:/ {print $2}'
}
kx_url="http://127.0.0.1:$kx_port/html/bench.txt"
ng_url="http://127.0.0.1:$ng_port/html/bench.txt"
for mode in keep-alive close; do
  args=()
  [ "$mode" = close ] && args=(-H "Connection: close")
  # A short warm-up of each, then the measured runs.
  wrk -t1 -c4 -d1s "${args[@]}" "$kx_url" >/dev/null
  wrk -t1 -c4 -d1s "${args[@]}" "$ng_url" >/dev/null
  kx=() ng=()
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then order="kx ng"; else order="ng kx"; fi
    for who in $order; do
      echo "$mode, round $round: $who" >&2
      if [ "$who" = kx ]; then
        kx+=("$(run_wrk "$kx_url" "${args[@]}")")
      else
        ng+=("$(run_wrk "$ng_url" "${args[@]}")")
      fi
    done
    echo "$mode, round $round: kxwebsrv ${kx[-1]}, nginx ${ng[-1]} requests/s"
  done
  kx_median=$(median "${kx[@]}")
  ng_median=$(median "${ng[@]}")
  echo "$mode: kxwebsrv: ${kx[*]} requests/s, median $kx_median"
  echo "$mode: nginx:    ${ng[*]} requests/s, median $ng_median"
  awk -v a="$kx_median" -v b="$ng_median" -v m="$mode" \
    'BEGIN { printf "%s: ratio of the medians kxwebsrv/nginx: %.2f (target at least 0.90)\n", m, a / b }'
  if [ "$mode" = close ]; then what="Connection: close"; else what="keep-alive"; fi
  printf 'RESULT\thttp static file vs nginx, %s\t%s\t%s\treq/s\t>=0.9\n' "$what" "$kx_median" "$ng_median"
done
