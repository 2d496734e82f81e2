#!/usr/bin/env bash
# Serves the same static file from kxwebsrv and from nginx (each started on
# loopback with a configuration of its own, bench/http/servers.sh), loads
# both with wrk using the same connection semantics ("Connection: close":
# one request per connection, as kxwebsrv always answers), alternating the
# two servers over three rounds (each round in the other order than the one
# before, so a drift of the machine's load falls on both), and prints the
# requests per second of every run, the medians and their ratio.
# The anchor does: nginx's worker processes serving the file with sendfile,
# no access log, no keep-alive. It does not do: kxwebsrv's URL grammar, its
# path checks, its per-address connection cap or its header deadlines.
# Prints a "RESULT" line for bench/run-all (bench/BenchReport.h).
# Usage: bench/http/compare-nginx.sh [build-dir] [seconds per run]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
rounds=${KX_BENCH_ROUNDS:-3}
conns=${KX_BENCH_CONNECTIONS:-32}
. "$root/bench/http/servers.sh"

run_wrk() { # url -> requests per second
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" -H "Connection: close" "$1")
  echo "$out" | grep -E 'Requests/sec|Socket errors|Non-2xx' >&2
  echo "$out" | awk '/^Requests\/sec:/ {print $2}'
}
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

kx_url="http://127.0.0.1:$kx_port/html/bench.txt"
ng_url="http://127.0.0.1:$ng_port/html/bench.txt"
# A short warm-up of each, then the measured runs.
wrk -t1 -c4 -d1s -H "Connection: close" "$kx_url" >/dev/null
wrk -t1 -c4 -d1s -H "Connection: close" "$ng_url" >/dev/null
kx=() ng=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="kx ng"; else order="ng kx"; fi
  for who in $order; do
    echo "round $round: $who" >&2
    if [ "$who" = kx ]; then kx+=("$(run_wrk "$kx_url")"); else ng+=("$(run_wrk "$ng_url")"); fi
  done
  echo "round $round: kxwebsrv ${kx[-1]}, nginx ${ng[-1]} requests/s"
done
kx_median=$(median "${kx[@]}")
ng_median=$(median "${ng[@]}")
echo "kxwebsrv: ${kx[*]} requests/s, median $kx_median"
echo "nginx:    ${ng[*]} requests/s, median $ng_median"
awk -v a="$kx_median" -v b="$ng_median" \
  'BEGIN { printf "ratio of the medians kxwebsrv/nginx: %.2f (target at least 0.90)\n", a / b }'
printf 'RESULT\thttp static file vs nginx\t%s\t%s\treq/s\t>=0.9\n' "$kx_median" "$ng_median"
