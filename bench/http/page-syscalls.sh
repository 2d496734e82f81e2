#!/usr/bin/env bash
# The system calls kxwebsrv makes per page over one kept connection with a
# logged-in session: strace -f -c follows all its threads while a client asks
# for the demo's list page (the customers, ?fm=2) N times, then N rounds of a
# record page and its cancel (?fm=2&rec=3), each on a connection of its own
# kept from request to request; prints the calls per page (per round) by
# name and in total. $KX_BENCH_KEPT_STATEMENT_TIME sets KeptStatementTime.
# Usage: bench/http/page-syscalls.sh [build-dir] [pages]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
pages=${2:-200}
command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 1; }
bench_tools="python3" bench_targets="kxwebsrv kxdemo"
. "$root/bench/http/common.sh"

"$build/demo/tool/kxdemo" "$app/demo.fdb" >/dev/null
serve_demo ${KX_BENCH_KEPT_STATEMENT_TIME:+KeptStatementTime=$KX_BENCH_KEPT_STATEMENT_TIME}

# Logs in, asks once (the session's first page loads what it keeps), says
# "ready", and at the next line on its input asks $pages times.
cat > "$work/client.py" <<'PY'
import http.client, sys
port, url, n, cancel = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4] == "cancel"
c = http.client.HTTPConnection("127.0.0.1", port)
cookies = {}
def ask(method, path, body=None, want=200):
    h = {"Host": "127.0.0.1"}
    if cookies:
        h["Cookie"] = "; ".join(k + "=" + v for k, v in cookies.items())
    if body is not None:
        h["Content-Type"] = "application/x-www-form-urlencoded"
    c.request(method, path, body=body, headers=h)
    r = c.getresponse()
    b = r.read()
    for k, v in r.getheaders():
        if k.lower() == "set-cookie":
            name, _, value = v.split(";")[0].partition("=")
            cookies[name.strip()] = value
    if r.status != want:
        sys.exit("bench: %s %s answered %d: %r" % (method, path, r.status, b[:200]))
def round_():
    ask("GET", url)
    if cancel:
        ask("POST", url + "&cancel", "", 222)
ask("GET", "/demo/")
ask("POST", "/demo/?login", "user=admin&pwd=admin", 222)
round_()
print("ready", flush=True)
sys.stdin.readline()
for _ in range(n):
    round_()
print("done", flush=True)
PY

count() { # name url [cancel] -> the per-page table
  local name=$1 url=$2 cancel=${3:-}
  local out=$work/strace-$name.txt
  coproc CLIENT { python3 "$work/client.py" "$kx_port" "$url" "$pages" "$cancel"; }
  local line
  read -r line <&"${CLIENT[0]}"
  [ "$line" = ready ] || { echo "bench: the client did not start" >&2; exit 1; }
  strace -f -c -o "$out" -p "$kx_pid" 2>/dev/null &
  local st=$!
  sleep 1 # strace attaches
  echo go >&"${CLIENT[1]}"
  read -r line <&"${CLIENT[0]}"
  wait "$CLIENT_PID"
  kill -INT "$st"
  wait "$st" 2>/dev/null || true
  echo "$name: system calls per ${cancel:+round of a }page${cancel:+ and its cancel} ($pages)"
  strace_per "$out" "$pages"
}

# Templates copied a moment ago are read on every page until their files
# are older than the clock's grain (render/PageTemplates.cpp): as on a server
# that has run a while, they are.
sleep 3
count list '/demo/?fm=2'
count record '/demo/?fm=2&rec=3' cancel
