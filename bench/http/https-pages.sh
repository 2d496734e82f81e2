#!/usr/bin/env bash
# A browser's page loads over HTTPS with keep-alive: the demo's login page
# and every file it references, then a list page (the customers, ?fm=2, as
# admin) and its files, loaded again and again by wrk at 1 and at 8 clients,
# from kxwebsrv and from nginx serving the same bytes over HTTPS (copies of
# the two pages saved from kxwebsrv, and the same html/ and img/ files).
# Both use the same self-signed certificate and keep-alive (nginx its
# default). The two servers alternate over three rounds a client count, and
# the medians of the requests per second and their ratio are printed.
# The anchor does: nginx's worker processes sending files, TLS by OpenSSL.
# It does not do: the login page's template, the session look-up, the list
# page's database statements and rendering, which kxwebsrv does on each.
# Prints a "RESULT" line per client count for bench/run-all.
# Usage: bench/http/https-pages.sh [build-dir] [seconds per run]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
rounds=${KX_BENCH_ROUNDS:-3}
bench_tools="nginx wrk curl openssl python3" bench_targets="kxwebsrv kxdemo"
. "$root/bench/http/common.sh"

"$build/demo/tool/kxdemo" "$app/demo.fdb" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -keyout "$work/site.key" -out "$work/site.pem" >/dev/null 2>&1
chmod -R a+rX "$work"

kx_port=$(free_port)
cat > "$app/kxwebsrv.cfg" <<CFG
[Server]
Port=$kx_port
Language=en
UseSSL=1
Certificate=$work/site.pem
PrivateKey=$work/site.key

[demo]
Database=demo.fdb
SessionTime=60
CFG
chmod 600 "$app/kxwebsrv.cfg"
"$app/kxwebsrv" -r >"$work/kxwebsrv.out" 2>&1 &
pids+=($!)
wait_port "$kx_port"
kx=https://127.0.0.1:$kx_port

# The two pages as a browser gets them, saved for nginx, and the files they
# reference (same-site paths under /html/ and /img/).
ng_root=$work/ngroot
mkdir -p "$ng_root/demo"
ln -s "$app/html" "$ng_root/html"
ln -s "$app/img" "$ng_root/img"
curl -ks "$kx/demo/" -o "$ng_root/demo/index.html"
curl -ks -c "$work/cookies" -o /dev/null "$kx/demo/"
status=$(curl -ks -b "$work/cookies" -c "$work/cookies" -o /dev/null -w '%{http_code}' \
  --data 'user=admin&pwd=admin' "$kx/demo/?login")
[ "$status" = 222 ] || { echo "bench: the login answered $status" >&2; exit 1; }
curl -ks -b "$work/cookies" "$kx/demo/?fm=2" -o "$ng_root/demo/list.html"
cookie=$(awk '$6 == "demo_browserid" { print "demo_browserid=" $7 }' "$work/cookies")
[ -n "$cookie" ] || { echo "bench: no session cookie" >&2; exit 1; }
python3 - "$ng_root" "$work/set.txt" <<'PY'
import re, sys, os
root, out = sys.argv[1], sys.argv[2]
lines = []
for page, kx_path, ng_path, session in (("index.html", "/demo/", "/demo/index.html", 0),
                                        ("list.html", "/demo/?fm=2", "/demo/list.html", 1)):
    lines.append((kx_path, ng_path, session))
    text = open(os.path.join(root, "demo", page), encoding="utf-8", errors="replace").read()
    seen = set()
    for ref in re.findall(r'(?:src|href)="(/(?:html|img)/[^"?#]+)', text):
        if ref not in seen and os.path.isfile(os.path.join(root, ref.lstrip("/"))):
            seen.add(ref)
            lines.append((ref, ref, session))
with open(out, "w") as f:
    for kx_path, ng_path, session in lines:
        f.write(f"{kx_path}\t{ng_path}\t{session}\n")
PY
echo "the page set ($(wc -l < "$work/set.txt") requests):" >&2
cut -f1 "$work/set.txt" >&2

ng_port=$(free_port)
{
  nginx_conf_head 4
  cat <<CONF
  types { text/html html; text/css css; text/javascript js; image/svg+xml svg; image/png png; }
  server {
    listen 127.0.0.1:${ng_port} ssl;
    ssl_certificate $work/site.pem;
    ssl_certificate_key $work/site.key;
    root $ng_root;
  }
}
CONF
} > "$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
wait_port "$ng_port"

# wrk's script: each connection walks the set in order, the list page's
# part with the session cookie.
cat > "$work/set.lua" <<LUA
local set, i = {}, 0
-- After wrk's own init, which sets the Host header the requests need.
init = function(args)
  local column = tonumber(os.getenv("KX_SET_COLUMN"))
  for line in io.lines("$work/set.txt") do
    local kx_path, ng_path, session = line:match("([^\t]+)\t([^\t]+)\t(%d)")
    local path = column == 1 and kx_path or ng_path
    local headers = {}
    if session == "1" then headers["Cookie"] = "$cookie" end
    set[#set + 1] = wrk.format("GET", path, headers)
  end
end
request = function()
  i = i % #set + 1
  return set[i]
end
LUA

run_wrk() { # url, column, clients[, seconds] -> requests per second
  local out
  out=$(KX_SET_COLUMN=$2 wrk -t"$(($3 < 4 ? $3 : 4))" -c"$3" -d"${4:-$seconds}s" -s "$work/set.lua" "$1")
  echo "$out" | grep -E 'Requests/sec|Socket errors|Non-2xx' >&2
  echo "$out" | awk '/^Requests\/sec:/ {print $2}'
}
ng=https://127.0.0.1:$ng_port
for clients in 1 8; do
  run_wrk "$kx" 1 "$clients" 1 >/dev/null
  run_wrk "$ng" 2 "$clients" 1 >/dev/null
  ours=() theirs=()
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then order="kx ng"; else order="ng kx"; fi
    for who in $order; do
      if [ "$who" = kx ]; then ours+=("$(run_wrk "$kx" 1 "$clients")"); else theirs+=("$(run_wrk "$ng" 2 "$clients")"); fi
    done
    echo "$clients clients, round $round: kxwebsrv ${ours[-1]}, nginx ${theirs[-1]} requests/s"
  done
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  awk -v a="$a" -v b="$b" -v c="$clients" \
    'BEGIN { printf "%s clients: kxwebsrv %s, nginx %s requests/s, ratio %.2f (target at least 0.80)\n", c, a, b, a / b }'
  printf 'RESULT\thttps page set vs nginx, %s client%s\t%s\t%s\treq/s\t>=0.8\n' \
    "$clients" "$([ "$clients" = 1 ] || echo s)" "$a" "$b"
done
