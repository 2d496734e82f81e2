#!/usr/bin/env bash
# Follows docs/DATABASES.md's "A database server" section as written, in a tree of
# the source's layout (its scripts, the demo's configuration, a build's
# app/ and demo tool), with a private Firebird server standing for
# /srv/kexora/fb and a scratch folder for /srv/kexora: the demo's database
# on the Firebird server, the web server laid out by scripts/lay-out-demo,
# then a login and the customer's Word letter printed, which needs the
# print templates beside the web server. A layout whose templates folder
# went missing gets it back from scripts/lay-out-demo.
#
#   database-server.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR FIREBIRD_SERVERS_DIR
set -euo pipefail
src=$1 build=$2 scratch=$3 fbservers=$4
slow=${KX_TEST_SLOW:-1}

tree=$scratch/tree         # where the section's commands run
srv=$scratch/srv           # /srv/kexora
fb=$fbservers/readme-$$    # /srv/kexora/fb (its cleanup stops a server left behind)
web_pid=
cleanup() {
  [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null && wait "$web_pid" 2>/dev/null || true
  "$src/scripts/firebird-server" stop "$fb" >/dev/null 2>&1 || true
  [ -n "${KX_KEEP_TEST_TMP:-}" ] || rm -rf "$scratch" "$fb"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$tree/build/app/kxwebsrv.log" ] && cat "$tree/build/app/kxwebsrv.log" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$tree/scripts" "$tree/demo" "$tree/build/demo/tool" "$tree/build/app" "$srv"
cp "$src/scripts/lay-out-demo" "$src/scripts/firebird-server" "$src/scripts/free-port" "$tree/scripts/"
cp "$src/demo/kxwebsrv.cfg" "$tree/demo/"
ln -s "$build/demo/tool/kxdemo" "$tree/build/demo/tool/kxdemo"
# What a build lays out in build/app.
ln "$build/app/kxwebsrv" "$tree/build/app/kxwebsrv" 2>/dev/null || cp "$build/app/kxwebsrv" "$tree/build/app/"
cp -r "$src/html" "$src/img" "$src/languages" "$tree/build/app/"
mkdir "$tree/build/app/cache"
# The embedded engine of the demo tool keeps its locks here, not in the
# machine's /tmp/firebird; ASan's leak report would change exit statuses.
export FIREBIRD_LOCK=$scratch/fb-lock FIREBIRD_TMP=$scratch/fb-tmp ASAN_OPTIONS=detect_leaks=0
mkdir -p "$FIREBIRD_LOCK" "$FIREBIRD_TMP"
cd "$tree"

# The section's commands (a free port instead of 3051).
port=$(scripts/firebird-server start "$fb")
build/demo/tool/kxdemo "$srv/shop.fdb" >/dev/null
./scripts/lay-out-demo build >/dev/null
web_port=$(scripts/free-port)
cfg=build/app/kxwebsrv.cfg
sed -i "s|^Port=.*|Port=$web_port|; s|^Database=.*|Database=127.0.0.1/$port:$srv/shop.fdb\nDBPwd=$(cat "$fb/SYSDBA.password")|" "$cfg"
grep -q "^Database=127.0.0.1/$port:" "$cfg" || fail "the [demo] section was not edited"
build/app/kxwebsrv >/dev/null 2>&1 &
web_pid=$!

base=http://127.0.0.1:$web_port
for _ in $(seq $((600 * slow))); do
  curl -s -o /dev/null "$base/" && break
  kill -0 "$web_pid" 2>/dev/null || fail "the web server ended"
  sleep 0.1
done
jar=$scratch/cookies
curl -s -c "$jar" -b "$jar" -o /dev/null "$base/demo/"
code=$(curl -s -c "$jar" -b "$jar" -o "$scratch/login.json" -w '%{http_code}' \
  --data 'user=admin&pwd=admin' "$base/demo/?login")
[ "$code" = 222 ] || fail "login answered $code: $(cat "$scratch/login.json")"
fresh=$(curl -s -c "$jar" -b "$jar" "$base/demo/?fm=2&rec=1" | sed -n 's/.*data-fresh="\{0,1\}\([0-9][0-9]*\).*/\1/p' | head -1)
[ -n "$fresh" ] || fail "the customer's page has no token"
# The customer's templates: 0 customer.html, 1 letter.docx.
code=$(curl -s -c "$jar" -b "$jar" -o "$scratch/print.json" -w '%{http_code}' \
  --data "fresh=$fresh" "$base/demo/?fm=2&rec=1&print=1")
[ "$code" = 222 ] || fail "printing the letter answered $code: $(cat "$scratch/print.json")"
file=$(sed -n 's/.*"file" *: *"\([^"]*\)".*/\1/p' "$scratch/print.json")
case "$file" in */letter.docx) ;; *) fail "no letter offered: $(cat "$scratch/print.json")" ;; esac
curl -s -c "$jar" -b "$jar" -o "$scratch/letter.docx" "$base$file"
[ "$(head -c 2 "$scratch/letter.docx")" = PK ] || fail "the letter is no Word document"

# A layout without its templates folder gets it back.
rm -rf build/app/templates
./scripts/lay-out-demo build >/dev/null
[ -f build/app/templates/letter.docx ] && [ -f build/app/templates/customer.html ] ||
  fail "scripts/lay-out-demo laid out no templates"
echo "the letter printed from $srv/shop.fdb on the Firebird server"
