#!/usr/bin/env bash
# What the README and docs/ tell an operator to paste passes its own tool's
# check, and the files they show are the ones the package ships.
#
#   readme-blocks.sh nginx SOURCE_DIR SCRATCH_DIR
#     every ```nginx block of README.md and docs/*.md passes nginx -t as
#     written, inside the "http" block of a scratch nginx.conf (its prefix,
#     pid, logs and temporary folders in SCRATCH_DIR), with its
#     ssl_certificate and ssl_certificate_key lines pointing at a throwaway
#     pair; an upstream that keeps connections to the server closes them
#     (keepalive_timeout) before the server does (its KeepAliveTimeout
#     default), or a request sent on one the server is closing gets a 502.
#   readme-blocks.sh files SOURCE_DIR
#     each block of README.md and docs/*.md that shows a file of packaging/
#     (by its first line) is that file, and the unit, the logrotate file and
#     the configuration are shown.
set -euo pipefail
mode=$1 src=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# Writes the fenced blocks of language LANG in FILE into DIR/NAME-N.txt
# (N from 1, in the file's order), those of a list item too (their fence
# indented, its indentation taken off their lines); prints how many.
extract() { # lang file dir name
  awk -v lang="$1" -v dir="$3" -v name="$4" '
    /^[[:space:]]*```/ {
      if (open) { open = 0; if (out != "") close(out); out = ""; next }
      open = 1
      fence = $0; sub(/^[[:space:]]*/, "", fence)
      indent = substr($0, 1, length($0) - length(fence))
      if (fence == "```" lang) { n++; out = dir "/" name "-" n ".txt"; printf "" >out }
      next
    }
    out != "" {
      line = $0
      if (substr(line, 1, length(indent)) == indent) line = substr(line, length(indent) + 1)
      print line >out
    }
    END { print n + 0 }' "$2"
}

case "$mode" in
nginx)
  scratch=$3
  rm -rf "$scratch" && mkdir -p "$scratch/blocks"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kexora.test \
    -keyout "$scratch/test.key" -out "$scratch/test.pem" >/dev/null 2>&1 || fail "openssl"
  server_idle=$(sed -n 's/.*"KeepAliveTimeout", \([0-9]*\)[,)].*/\1/p' "$src/base/AppSettings.cpp")
  [ -n "$server_idle" ] || fail "no KeepAliveTimeout default in base/AppSettings.cpp"
  total=0
  for doc in "$src/README.md" "$src"/docs/*.md; do
    name=$(basename "$doc" .md)
    n=$(extract nginx "$doc" "$scratch/blocks" "$name")
    for i in $(seq 1 "$n"); do
      block=$scratch/blocks/$name-$i.txt
      what="$(basename "$doc")'s nginx block $i"
      dir=$scratch/$name-$i
      mkdir -p "$dir"
      sed -E "s|^([[:space:]]*ssl_certificate)[[:space:]]+[^;]+;|\1 $scratch/test.pem;|;
              s|^([[:space:]]*ssl_certificate_key)[[:space:]]+[^;]+;|\1 $scratch/test.key;|" \
        "$block" >"$dir/block.conf"
      cat >"$dir/nginx.conf" <<EOF
pid $dir/nginx.pid;
error_log $dir/error.log;
events { }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  include $dir/block.conf;
}
EOF
      "${NGINX:-nginx}" -t -q -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >"$dir/test.log" 2>&1 ||
        fail "$what fails nginx -t:
$(cat "$dir/test.log")
--- the block:
$(cat "$block")"
      # Each upstream with kept connections closes them first.
      awk -v idle="$server_idle" -v what="$what" '
        /^[[:space:]]*upstream[[:space:]]/ { up = 1; keep = 0; timeout = -1; next }
        up && /^[[:space:]]*keepalive[[:space:]]+[0-9]+;/ { keep = 1 }
        up && /^[[:space:]]*keepalive_timeout[[:space:]]/ { t = $2; sub(/s?;$/, "", t); timeout = t + 0 }
        up && /^[[:space:]]*}/ {
          up = 0
          if (keep && (timeout < 0 || timeout >= idle)) {
            printf "%s: an upstream keeps idle connections %s, the server closes them after %d s\n",
              what, timeout < 0 ? "60 s (nginx'"'"'s default)" : timeout " s", idle
            bad = 1
          }
        }
        END { exit bad }' "$block" || fail "$what: keepalive_timeout"
      total=$((total + 1))
    done
  done
  [ "$total" -gt 0 ] || fail "no nginx block found"
  echo "$total nginx blocks pass nginx -t"
  ;;
files)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  n=0 m=0
  for doc in "$src/README.md" "$src"/docs/*.md; do
    name=$(basename "$doc" .md)
    n=$((n + $(extract "" "$doc" "$scratch" "$name-plain")))
    m=$((m + $(extract ini "$doc" "$scratch" "$name-ini")))
  done
  shown=()
  for block in "$scratch"/*.txt; do
    first=$(head -1 "$block")
    for file in "$src"/packaging/kexora.service "$src"/packaging/kexora.logrotate \
      "$src"/packaging/kxwebsrv.cfg; do
      [ "$first" = "$(head -1 "$file")" ] || continue
      diff -u "$file" "$block" >"$scratch/diff" ||
        fail "$(basename "$block" .txt | sed 's/-[a-z]*-[0-9]*$//').md shows $(basename "$file") otherwise than packaging/ ships it:
$(cat "$scratch/diff")"
      shown+=("$(basename "$file")")
    done
  done
  for file in kexora.service kexora.logrotate kxwebsrv.cfg; do
    # Not printf | grep -q: grep leaves at its match, and a printf still
    # writing then dies of SIGPIPE, which pipefail counts as a failure.
    [[ " ${shown[*]} " == *" $file "* ]] || fail "neither the README nor docs/ shows packaging/$file"
  done
  echo "the README and docs/ show ${#shown[@]} files of packaging/ as shipped (of $n plain and $m ini blocks)"
  ;;
*)
  fail "usage: readme-blocks.sh nginx|files SOURCE_DIR [SCRATCH_DIR]"
  ;;
esac
