#!/usr/bin/env bash
# Serves the same static file from kxwebsrv and from nginx (each started here
# on loopback with a configuration of its own), loads both with wrk using the
# same connection semantics ("Connection: close": one request per connection,
# as kxwebsrv always answers) and prints the requests per second of each and
# their ratio. The two take turns (three rounds, medians), so load on a
# shared machine hits both alike.
# The anchor does: nginx's worker processes serving the file with sendfile,
# no access log, no keep-alive. It does not do: kxwebsrv's thread per
# connection, its request log, its URL grammar or its path checks.
# Prints a "RESULT" line for bench/run-all (bench/BenchReport.h).
# Usage: bench/http/compare-nginx.sh [build-dir] [seconds per run]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-10}
threads=${KX_BENCH_THREADS:-4}
rounds=${KX_BENCH_ROUNDS:-3}
conns=${KX_BENCH_CONNECTIONS:-32}

for tool in nginx wrk; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

if [ ! -x "$build/app/kxwebsrv" ]; then
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_TESTS=OFF >/dev/null
  ninja -C "$build" -j"${KX_BENCH_JOBS:-4}" -l 10 kxwebsrv
fi

work=$(mktemp -d /tmp/kx-bench-http.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
wait_port() {
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "bench: nothing listens on port $1" >&2
  return 1
}

# The application folder of kxwebsrv; nginx serves the same html/ folder.
app=$work/app
mkdir -p "$app/cache" "$app/languages"
cp "$build/app/kxwebsrv" "$app/"
cp -r "$root/html" "$root/img" "$app/"
for lib in /usr/lib/x86_64-linux-gnu/libfbclient.so.2 /usr/lib/x86_64-linux-gnu/libfbclient.so; do
  [ -e "$lib" ] && { ln -sf "$lib" "$app/libfbclient.so"; break; }
done
head -c 4096 /dev/urandom | base64 -w 76 > "$app/html/bench.txt"
chmod -R a+rX "$work"

kx_port=$(free_port)
printf '[Server]\nPort=%s\nLanguage=en\nDebugMode=0\n' "$kx_port" > "$app/kxwebsrv.cfg"
chmod 600 "$app/kxwebsrv.cfg"
"$app/kxwebsrv" -r >"$work/kxwebsrv.out" 2>&1 &
pids+=($!)

ng_port=$(free_port)
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes ${threads};
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_timeout 0;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  types { text/plain txt; }
  server {
    listen 127.0.0.1:${ng_port};
    root $app;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_port "$kx_port"
wait_port "$ng_port"

run_wrk() { # url -> requests per second
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" -H "Connection: close" "$1")
  echo "$out" >&2
  echo "$out" | awk '/^Requests\/sec:/ {print $2}'
}

# A short warm-up of each, then the measured runs.
wrk -t1 -c4 -d1s -H "Connection: close" "http://127.0.0.1:$kx_port/html/bench.txt" >/dev/null
wrk -t1 -c4 -d1s -H "Connection: close" "http://127.0.0.1:$ng_port/html/bench.txt" >/dev/null
kxs=() ngs=()
for ((r = 0; r < rounds; r++)); do
  kxs+=("$(run_wrk "http://127.0.0.1:$kx_port/html/bench.txt")")
  ngs+=("$(run_wrk "http://127.0.0.1:$ng_port/html/bench.txt")")
done
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
kx=$(median "${kxs[@]}")
ng=$(median "${ngs[@]}")

echo "kxwebsrv: $kx requests/s (median of $rounds)"
echo "nginx:    $ng requests/s"
awk -v a="$kx" -v b="$ng" 'BEGIN { printf "ratio kxwebsrv/nginx: %.2f (target at least 0.50)\n", a / b }'
printf 'RESULT\thttp static file vs nginx\t%s\t%s\treq/s\t>=0.5\n' "$kx" "$ng"
