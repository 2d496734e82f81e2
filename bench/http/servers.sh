# Sourced by the HTTP benchmarks: builds kxwebsrv when needed and starts it and
# nginx on loopback, each with a configuration of its own (nginx with its
# default keep-alive: 75 s, 1,000 requests a connection), serving the same
# html/ folder (with a 5.5 KB text file html/bench.txt). Sets build, work,
# kx_port, ng_port, kx_pid (the kxwebsrv process) and ng_pids (nginx's master
# and workers); everything ends when the calling script exits.
# Expects root (the source tree) and build (the build folder) to be set.
threads=${KX_BENCH_THREADS:-4}
. "$root/bench/http/common.sh"

head -c 4096 /dev/urandom | base64 -w 76 > "$app/html/bench.txt"
chmod -R a+rX "$work"

kx_port=$(free_port)
printf '[Server]\nPort=%s\nLanguage=en\nDebugMode=0\n' "$kx_port" > "$app/kxwebsrv.cfg"
chmod 600 "$app/kxwebsrv.cfg"
"$app/kxwebsrv" -r >"$work/kxwebsrv.out" 2>&1 &
kx_pid=$!
pids+=($kx_pid)

ng_port=$(free_port)
{
  nginx_conf_head ${threads}
  cat <<CONF
  types { text/plain txt; }
  server {
    listen 127.0.0.1:${ng_port};
    root $app;
  }
}
CONF
} > "$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
ng_master=$!
pids+=($ng_master)

wait_port "$kx_port"
wait_port "$ng_port"
# nginx's workers are the children of its master.
ng_pids=("$ng_master")
for _ in $(seq 50); do
  read -r -a children < "/proc/$ng_master/task/$ng_master/children" || true
  [ "${#children[@]}" -ge "$threads" ] && break
  sleep 0.1
done
ng_pids+=("${children[@]}")
