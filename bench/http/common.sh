# Sourced by the HTTP benchmarks (after root and build are set): checks the
# tools, builds what is missing of Targets (default kxwebsrv) in the build
# folder, makes the scratch folder work (removed, with every process listed
# in pids ended, when the calling script exits), and lays out kxwebsrv's
# application folder in $work/app with html/ and img/.
bench_tools=${bench_tools:-nginx wrk python3}
bench_targets=${bench_targets:-kxwebsrv}

for tool in $bench_tools; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

missing=
for target in $bench_targets; do
  case $target in
  kxwebsrv) [ -x "$build/app/kxwebsrv" ] || missing=1 ;;
  kxdemo) [ -x "$build/demo/tool/kxdemo" ] || missing=1 ;;
  esac
done
if [ -n "$missing" ]; then
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_TESTS=OFF >/dev/null
  ninja -C "$build" -j"${KX_BENCH_JOBS:-4}" -l 10 $bench_targets
fi

work=$(mktemp -d /tmp/kx-bench-http.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Below the ephemeral range, as the tests draw their ports.
free_port() {
  "$root/scripts/free-port"
}
wait_port() {
  for _ in $(seq 300); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "bench: nothing listens on port $1" >&2
  return 1
}
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The start of an nginx configuration in $work/nginx (its pid, logs and
# temporary folders there, no access log, sendfile) up to inside "http {",
# with Workers worker processes.
nginx_conf_head() { # workers
  cat <<CONF
worker_processes $1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
CONF
}

# The application folder of kxwebsrv.
app=$work/app
mkdir -p "$app/cache" "$app/languages"
cp "$build/app/kxwebsrv" "$app/"
cp -r "$root/html" "$root/img" "$app/"
for lib in /usr/lib/x86_64-linux-gnu/libfbclient.so.2 /usr/lib/x86_64-linux-gnu/libfbclient.so; do
  [ -e "$lib" ] && { ln -sf "$lib" "$app/libfbclient.so"; break; }
done

# Starts kxwebsrv on the demo database ($app/demo.fdb, made by kxdemo first)
# on a free port, and waits for it: kx_port and kx_pid are set. The
# arguments are further keys of its server section ("DebugMode=0").
serve_demo() {
  kx_port=$(free_port)
  {
    printf '[Server]\nPort=%s\nLanguage=en\n' "$kx_port"
    [ $# -eq 0 ] || printf '%s\n' "$@"
    printf '\n[demo]\nDatabase=demo.fdb\nSessionTime=60\n'
  } >"$app/kxwebsrv.cfg"
  chmod 600 "$app/kxwebsrv.cfg"
  "$app/kxwebsrv" -r >"$work/kxwebsrv.out" 2>&1 &
  kx_pid=$!
  pids+=($kx_pid)
  wait_port "$kx_port"
}

# The table of an "strace -c" summary (file) per one of count things: each
# call's name and how often it was made per thing.
strace_per() { # file count
  awk -v n="$2" '
    $1 ~ /^-/ || $1 == "%" || $1 == "syscall" { next }
    NF >= 5 { printf "  %-16s %6.2f\n", $NF, $4 / n }
  ' "$1"
}
