#!/usr/bin/env bash
# Pages asked for again and again behind one session's lock, by clients
# that give up before they come. The demo's products' list (?fm=4) is made
# slow by a column the database computes by counting a cross join of its
# type list for every row listed (about a second a page here), and the
# server runs the embedded engine, so the server's CPU time is the pages'.
#   closed: 12 such pages of one session at once, every client gone after
#     6 s (curl --max-time); printed: the server's CPU seconds after the
#     close (until it is idle again, or 120 s), and the answers the clients
#     got before they went.
#   burst: 500 requests of the list from two sessions (250 each, each
#     session from a loopback address of its own), held open 3 s, then
#     closed; printed: the most threads the server had, the answers that
#     came before the close (by status), and the CPU seconds in the 20 s
#     after the close.
#   stop: the time from SIGTERM to the server's end.
# No anchor: the figures compare the server before and after a change
# (run it with the build folder of each). The pages' time is the engine's,
# so a Debug build (build-test) shows the same picture as a Release one.
# Usage: bench/http/queued-pages.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
bench_tools="curl python3 isql-fb" bench_targets="kxwebsrv kxdemo"
. "$root/bench/http/common.sh"

# The demo's design with the products' list showing column 499 (f499 of
# t4), which the build makes a text and isql then makes the slow count.
cp -r "$root/demo/app" "$work/design"
python3 - "$work/design/forms/4-products.lfm" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
s = s.replace("  object Grid: TkxGrid\n",
              "  object edSlow: TkxEdit\n    Left = 120\n    Top = 380\n    Width = 120\n"
              "    Height = 25\n    Id = 499\n    FieldName = 'Slow'\n    FieldSize = 20\n"
              "  end\n  object Grid: TkxGrid\n", 1)
s = s.replace("        Title.Caption = 'Unit'\n      end>",
              "        Title.Caption = 'Unit'\n      end\n      item\n        Tag = 499\n"
              "        Width = 60\n        Title.Caption = 'Slow'\n      end>", 1)
open(p, "w").write(s)
PY
mkdir -p "$work/fb-lock" "$work/fb-tmp"
export FIREBIRD_LOCK=$work/fb-lock FIREBIRD_TMP=$work/fb-tmp
"$build/demo/tool/kxdemo" "$app/demo.fdb" "$work/design" >/dev/null
isql-fb -q -user SYSDBA "$app/demo.fdb" >/dev/null <<'SQL'
alter table t4 drop f499;
commit;
alter table t4 add f499 computed by ((select count(*) from rdb$types a, rdb$types b,
  (select first 30 1 as x from rdb$types) c));
commit;
SQL

serve_demo DebugMode=0
server=$kx_pid
url=http://127.0.0.1:$kx_port/demo/

login() { # source address, cookie jar
  curl -s --interface "$1" -c "$2" -o /dev/null "$url"
  curl -s --interface "$1" -b "$2" -c "$2" -o /dev/null -X POST \
    --data-urlencode user=admin --data-urlencode pwd=admin "$url?login"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$server/status"; }
seconds_of() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz }'; }
# Waits until the server used no CPU for two seconds (at most Limit s);
# the ticks it used meanwhile.
until_idle() { # limit in seconds
  local start last now i
  start=$(cpu_ticks) last=$start
  for ((i = 0; i < $1; i += 2)); do
    sleep 2
    now=$(cpu_ticks)
    ((now == last)) && break
    last=$now
  done
  echo $((last - start))
}

login 127.0.0.2 "$work/jar2"
login 127.0.0.3 "$work/jar3"
t0=$(cpu_ticks)
curl -s --interface 127.0.0.2 -b "$work/jar2" -o /dev/null "$url?fm=4"
echo "one list page: $(seconds_of $(($(cpu_ticks) - t0))) s of CPU"

# closed
: > "$work/closed.txt"
curls=()
for ((i = 0; i < 12; i++)); do
  { curl -s --interface 127.0.0.2 -b "$work/jar2" -o /dev/null -w '%{http_code}\n' \
    --max-time 6 "$url?fm=4" >> "$work/closed.txt" || true; } &
  curls+=($!)
done
wait "${curls[@]}"
after=$(until_idle 120)
echo "closed: 12 pages, clients gone after 6 s: $(seconds_of "$after") s of CPU after the close;" \
  "answers before it: $(sort "$work/closed.txt" | uniq -c | tr -s ' \n' ' ')"
until_idle 120 >/dev/null

# burst
python3 - "$kx_port" "$(awk '$6 == "demo_browserid" { print $7 }' "$work/jar2")" \
  "$(awk '$6 == "demo_browserid" { print $7 }' "$work/jar3")" "$server" <<'PY' > "$work/burst.txt"
import socket, sys, time, collections
port, jar2, jar3, pid = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def threads():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("Threads:"):
            return int(line.split()[1])
socks = []
for i in range(500):
    src, bid = ("127.0.0.2", jar2) if i % 2 == 0 else ("127.0.0.3", jar3)
    s = socket.socket()
    s.bind((src, 0))
    s.connect(("127.0.0.1", port))
    s.sendall(f"GET /demo/?fm=4 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: demo_browserid={bid}\r\n\r\n".encode())
    s.setblocking(False)
    socks.append(s)
most = 0
answers = collections.Counter()
end = time.time() + 3
while time.time() < end:
    most = max(most, threads())
    for s in socks:
        if s.fileno() < 0:
            continue
        try:
            data = s.recv(65536)
        except BlockingIOError:
            continue
        if data.startswith(b"HTTP/1.1 "):
            answers[data[9:12].decode()] += 1
        s.close()
    time.sleep(0.05)
for s in socks:
    if s.fileno() >= 0:
        s.close()
print(most, " ".join(f"{n} {c}" for c, n in sorted(answers.items())) or "none")
PY
read -r most answers < "$work/burst.txt"
t0=$(cpu_ticks)
sleep 20
echo "burst: 500 requests of two sessions: at most $most threads; answers before the close: $answers;" \
  "$(seconds_of $(($(cpu_ticks) - t0))) s of CPU in the 20 s after the close, $(threads) threads then"

# stop: the time from SIGTERM to the exit (a server still busy with given-up
# pages is killed after 30 s)
start=$(date +%s.%N)
kill "$server"
for ((i = 0; i < 300; i++)); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$server" 2>/dev/null; then
  kill -9 "$server"
  echo "stop: still running 30 s after SIGTERM (killed)"
else
  echo "stop: ended $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after SIGTERM"
fi
wait "$server" 2>/dev/null || true
