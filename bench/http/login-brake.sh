#!/usr/bin/env bash
# The login brake as a client sees it: whether a refused login's answer and
# its time tell a user's name from a name nobody has. The demo runs with its
# design held by a session (so logins are checked before connecting), the
# brake at its defaults (200 ms after a failure, doubling). Each try comes
# from a loopback address of its own: a login with a name nobody has fails,
# and 50 ms later, inside its 200 ms delay, the probe follows from the same
# address: "admin" with a wrong password, or another name nobody has, in
# turns. Printed per kind: the answers counted and the probe's time to its
# answer (10th percentile, median, 90th percentile, in ms).
# No anchor: the figure of interest is the difference between the kinds.
# Usage: bench/http/login-brake.sh [build-dir] [tries of each kind, default 300]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
tries=${2:-300}
bench_tools="curl" bench_targets="kxwebsrv kxdemo"
. "$root/bench/http/common.sh"

"$build/demo/tool/kxdemo" "$app/demo.fdb" >/dev/null
serve_demo DebugMode=0
url=http://127.0.0.1:$kx_port/demo/

login() { # source address, user, password, then curl's own options
  local from=$1 user=$2 pwd=$3
  shift 3
  curl -s --interface "$from" -X POST --data-urlencode "user=$user" --data-urlencode "pwd=$pwd" \
    "$@" "$url?login"
}

# The session that holds the design: logins are checked before connecting.
curl -s --interface 127.0.0.2 -c "$work/holder" -o /dev/null "$url"
login 127.0.0.2 clerk clerk -b "$work/holder" -c "$work/holder" -o /dev/null

: > "$work/admin.txt"
: > "$work/nobody.txt"
for ((i = 0; i < 2 * tries; i++)); do
  from=127.2.$((i / 200)).$((i % 200 + 1))
  login "$from" "first$i" bad -o /dev/null &
  primer=$!
  sleep 0.05
  if ((i % 2)); then kind=nobody name=nobody$i; else kind=admin name=admin; fi
  login "$from" "$name" bad -o "$work/body" -w '%{time_total}\n' >> "$work/$kind.txt"
  sed -e 's/.*"error" *: *"\([^"]*\)".*/\1/' "$work/body" >> "$work/$kind.answers"
  echo >> "$work/$kind.answers"
  wait "$primer"
done

for kind in admin nobody; do
  mapfile -t times < <(awk '{ printf "%.1f\n", $1 * 1000 }' "$work/$kind.txt" | sort -g)
  n=${#times[@]}
  echo "probe $kind: $n tries; ms p10 ${times[$((n / 10))]}, median $(median "${times[@]}"), p90 ${times[$((n * 9 / 10))]}"
  grep -v '^$' "$work/$kind.answers" | sort | uniq -c | sed 's/^/  /'
done
