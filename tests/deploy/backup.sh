#!/usr/bin/env bash
# Follows docs/OPERATING.md's "Backup and restore" as written, with scratch folders
# for /srv/kexora, /var/lib/kexora and /var/backups/kexora, a private
# Firebird server for Debian's service (its password in a file of the form
# of Debian's /etc/firebird/3.0/SYSDBA.password), and the web server run
# from a scratch folder, stopped and started by its pid where the page
# says systemctl.
#
# On the Firebird server: gbak backs up while a session lives, and the
# backup restored to a new file holds the same rows in every table. On the
# embedded engine: gbak is refused while a session lives (why the page
# stops the server first); stopped, backed up and started again, the server
# serves logins; a customer saved after the backup is undone by the
# restore, which gives back the rows of the backup in every table, and the
# server serves the restored file.
#
#   backup.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR FIREBIRD_SERVERS_DIR
set -euo pipefail
src=$1 build=$2 scratch=$3 fbservers=$4
slow=${KX_TEST_SLOW:-1}

fb=$fbservers/backup-$$ # Debian's Firebird service
srv=$scratch/srv        # /srv/kexora
lib=$scratch/lib        # /var/lib/kexora
backups=$scratch/backups # /var/backups/kexora
app=$scratch/app        # the web server's folder
web_pid=
cleanup() {
  stop_web
  "$src/scripts/firebird-server" stop "$fb" >/dev/null 2>&1 || true
  [ -n "${KX_KEEP_TEST_TMP:-}" ] || rm -rf "$scratch" "$fb"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$app/kxwebsrv.log" ] && cat "$app/kxwebsrv.log" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$srv" "$lib" "$backups" "$app/cache"
ln "$build/app/kxwebsrv" "$app/kxwebsrv" 2>/dev/null || cp "$build/app/kxwebsrv" "$app/"
cp -r "$src/html" "$src/img" "$src/languages" "$app/"
ln -s /usr/lib/x86_64-linux-gnu/libfbclient.so.2 "$app/libfbclient.so"
# The embedded engines of this test keep their locks here, not in the
# machine's /tmp/firebird; ASan's leak report would change exit statuses.
export FIREBIRD_LOCK=$scratch/fb-lock FIREBIRD_TMP=$scratch/fb-tmp ASAN_OPTIONS=detect_leaks=0
mkdir -p "$FIREBIRD_LOCK" "$FIREBIRD_TMP"

web_port=$("$src/scripts/free-port")
base=http://127.0.0.1:$web_port
jar=$scratch/cookies
start_web() { # database
  printf '[Server]\nPort=%s\nLanguage=en\nDefaultDBPassword=%s\n\n[shop]\nDatabase=%s\n' \
    "$web_port" "${password:-}" "$1" >"$app/kxwebsrv.cfg"
  chmod 600 "$app/kxwebsrv.cfg"
  "$app/kxwebsrv" -r >/dev/null 2>&1 &
  web_pid=$!
  for _ in $(seq $((600 * slow))); do
    curl -s -o /dev/null "$base/" && return
    kill -0 "$web_pid" 2>/dev/null || fail "the web server ended"
    sleep 0.1
  done
  fail "the web server does not answer"
}
stop_web() { # as systemctl stop does: SIGTERM, then the end
  [ -n "$web_pid" ] || return 0
  kill -TERM "$web_pid" 2>/dev/null || true
  wait "$web_pid" 2>/dev/null || true
  web_pid=
}
log_in() {
  rm -f "$jar"
  curl -s -c "$jar" -b "$jar" -o /dev/null "$base/shop/"
  code=$(curl -s -c "$jar" -b "$jar" -o "$scratch/login.json" -w '%{http_code}' \
    --data 'user=admin&pwd=admin' "$base/shop/?login")
  [ "$code" = 222 ] || fail "login answered $code: $(cat "$scratch/login.json")"
}
# Saves a customer's name through the web server.
rename_customer() { # record name
  local url="$base/shop/?fm=2&rec=$1" fresh
  fresh=$(curl -s -c "$jar" -b "$jar" "$url" | sed -n 's/.*data-fresh="\{0,1\}\([0-9][0-9]*\).*/\1/p' | head -1)
  [ -n "$fresh" ] || fail "the customer's page has no token"
  [ "$(curl -s -c "$jar" -b "$jar" -o /dev/null -w '%{http_code}' --data-urlencode "f201=$2" \
    --data "fresh=$fresh" "$url&fieldchange")" = 222 ] || fail "the field change was refused"
  [ "$(curl -s -c "$jar" -b "$jar" -o "$scratch/post.json" -w '%{http_code}' --data "fresh=$fresh" \
    "$url&post")" = 222 ] || fail "the save was refused: $(cat "$scratch/post.json")"
}
# Every row of every table of a database, in a stable order, blobs as text.
rows() { # database [isql options...]
  local db=$1 tables t
  shift
  tables=$(echo "set list on; select trim(rdb\$relation_name) as t from rdb\$relations
    where coalesce(rdb\$system_flag, 0) = 0 and rdb\$view_blr is null order by 1;" |
    isql-fb -q "$@" "$db" | sed -n 's/^T  *//p')
  [ -n "$tables" ] || fail "no tables in $db"
  for t in $tables; do
    echo "table $t"
    echo "set list on; set blobdisplay all; select * from $t order by 1;" | isql-fb -q "$@" "$db"
  done
}

# --- A database on a Firebird server.
port=$("$src/scripts/firebird-server" start "$fb")
password=$(cat "$fb/SYSDBA.password")
printf '# Password for firebird SYSDBA user\n\nISC_USER=sysdba\nISC_PASSWORD=%s\n' "$password" \
  >"$scratch/SYSDBA.password"
"$build/demo/tool/kxdemo" "$srv/shop.fdb" >/dev/null
server_db=127.0.0.1/$port:$srv/shop.fdb
start_web "$server_db"
log_in
rename_customer 1 "Before the backup"
# The page's commands, while the session lives.
(set -a && . "$scratch/SYSDBA.password" && gbak -b "$server_db" "$backups/shop.fbk") ||
  fail "gbak -b through the server failed while a session lives"
(set -a && . "$scratch/SYSDBA.password" && gbak -c "$backups/shop.fbk" "127.0.0.1/$port:$srv/shop-restored.fdb") ||
  fail "gbak -c through the server failed"
creds=(-user sysdba -password "$password")
rows "$server_db" "${creds[@]}" >"$scratch/server-rows.txt"
rows "127.0.0.1/$port:$srv/shop-restored.fdb" "${creds[@]}" >"$scratch/server-restored-rows.txt"
grep -q 'Before the backup' "$scratch/server-rows.txt" || fail "the saved name is not in the database"
diff -q "$scratch/server-rows.txt" "$scratch/server-restored-rows.txt" >/dev/null ||
  fail "the restored database differs: $(diff "$scratch/server-rows.txt" "$scratch/server-restored-rows.txt" | head -20)"
stop_web
"$src/scripts/firebird-server" stop "$fb"
echo "server: backed up while a session lived, restored with the same rows ($(grep -c '^table ' "$scratch/server-rows.txt") tables)"

# --- An embedded database.
password=
"$build/demo/tool/kxdemo" "$lib/shop.fdb" >/dev/null
start_web "$lib/shop.fdb"
log_in
if gbak -b "$lib/shop.fdb" "$backups/refused.fbk" >"$scratch/refused.txt" 2>&1; then
  fail "gbak backed up an embedded database a session holds"
fi
grep -q 'Database already opened with engine instance, incompatible with current' "$scratch/refused.txt" ||
  fail "gbak's refusal: $(cat "$scratch/refused.txt")"
# Stop, back up, start.
stop_web
rows "$lib/shop.fdb" >"$scratch/backup-rows.txt"
gbak -b "$lib/shop.fdb" "$backups/shop-$(date +%F).fbk" || fail "gbak -b of the stopped server's database"
start_web "$lib/shop.fdb"
log_in
rename_customer 1 "After the backup"
stop_web
rows "$lib/shop.fdb" >"$scratch/changed-rows.txt"
grep -q 'After the backup' "$scratch/changed-rows.txt" || fail "the save after the backup is not stored"
# Restore: stop, restore to a new file, put it in place, start.
gbak -c "$backups/shop-$(date +%F).fbk" "$lib/shop-restored.fdb" || fail "gbak -c"
mv "$lib/shop.fdb" "$lib/shop-before-restore.fdb"
mv "$lib/shop-restored.fdb" "$lib/shop.fdb"
# (chown kexora:kexora and chmod 0660: the test's server runs as this user.)
rows "$lib/shop.fdb" >"$scratch/restored-rows.txt"
rows "$lib/shop-before-restore.fdb" >"$scratch/before-rows.txt"
diff -q "$scratch/before-rows.txt" "$scratch/changed-rows.txt" >/dev/null || fail "the old file changed"
grep -q 'After the backup' "$scratch/restored-rows.txt" && fail "the restore kept the save made after the backup"
diff -q "$scratch/backup-rows.txt" "$scratch/restored-rows.txt" >/dev/null ||
  fail "the restored rows are not the backup's: $(diff "$scratch/backup-rows.txt" "$scratch/restored-rows.txt" | head -20)"
start_web "$lib/shop.fdb"
log_in
page=$(curl -s -c "$jar" -b "$jar" "$base/shop/?fm=2&rec=1")
grep -q 'After the backup' <<<"$page" &&
  fail "the restored customer's page shows the name saved after the backup"
stop_web
echo "embedded: refused while a session lived; stopped, backed up, started; restored to the backup's rows"
