#!/usr/bin/env bash
# Installs the Debian package that package-build.sh made, runs the server as
# its unit runs it, and purges the package again; the machine is left as it
# was, also after a failure.
#
# There is no running systemd here (PID 1 is no systemd), so the server is
# started as the unit would start it: the unit's User, Group (with the
# user's groups and its SupplementaryGroups), AmbientCapabilities and
# ExecStart read from the installed unit file, through setpriv, with an
# empty environment, "/" as its folder and no terminal. One thing is added:
# FIREBIRD_LOCK names a lock folder made as Debian makes /tmp/firebird
# (firebird:firebird 0770), since the machine's own is shared with every
# other test run on it.
#
# Checked: the user kexora (in the group firebird) and the folders the
# package makes, the configuration root's and readable by the group kexora
# only, nothing of the code writable by the service; the server listens on
# a port below 1024, runs as kexora, a login on the demo works, its log and
# cache lie under /var and are kexora's; a forced log rotation (logrotate
# with the shipped file) gives a fresh log the server writes to; the shipped
# unit passes systemd-analyze verify where it is installed; the purge
# leaves no user, group, file or folder behind.
#
#   package-install.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR PACKAGE
# Needs root; exits 77 (skipped) without it or when kexora is on the
# machine already. Holds /tmp/kexora-package.lock while it runs.
set -euo pipefail
src=$1 build=$2 scratch=$3 deb=$4
slow=${KX_TEST_SLOW:-1}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
[ -f "$deb" ] || { echo "FAIL: no package $deb (package-build.sh makes it)" >&2; exit 1; }

# One install at a time on the machine, whoever runs the suite.
exec 9>/tmp/kexora-package.lock
flock -w $((150 * slow)) 9 || { echo "FAIL: /tmp/kexora-package.lock stayed taken" >&2; exit 1; }

installed() { dpkg-query -W -f='${Status}' kexora 2>/dev/null | grep -qv '^unknown ok not-installed$'; }
installed && skip "the package kexora is on this machine already ($(dpkg-query -W -f='${Status}' kexora)); not touching it"
getent passwd kexora >/dev/null && skip "a user kexora exists already; not touching it"
getent group kexora >/dev/null && skip "a group kexora exists already; not touching it"
for d in /etc/kexora /usr/libexec/kexora /usr/share/kexora /var/lib/kexora /var/cache/kexora /var/log/kexora; do
  [ ! -e "$d" ] || skip "$d exists already; not touching it"
done

rm -rf "$scratch" && mkdir -p "$scratch"
server_pid=
apt_lock=(-o DPkg::Lock::Timeout=$((300 * slow)))
cleanup() {
  status=$?
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f /var/lib/kexora/demo.fdb
  if installed; then
    apt-get purge -y -q "${apt_lock[@]}" kexora >"$scratch/purge.log" 2>&1 ||
      { cat "$scratch/purge.log" >&2; status=1; }
  fi
  # What a failed purge may have left, and the purge again without it (a
  # maintainer script that failed on the user leaves the package half
  # purged).
  getent passwd kexora >/dev/null && { userdel kexora || true; status=1; }
  getent group kexora >/dev/null && { groupdel kexora || true; status=1; }
  installed && { dpkg --purge kexora >>"$scratch/purge.log" 2>&1 || dpkg --purge --force-remove-reinstreq kexora || true; }
  [ -n "${KX_KEEP_TEST_TMP:-}" ] || rm -rf "$scratch"
  exit $status
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f /var/log/kexora/kxwebsrv.log ] && { echo "--- the log" >&2; cat /var/log/kexora/kxwebsrv.log >&2; }
  [ -f "$scratch/journal" ] && { echo "--- its output" >&2; cat "$scratch/journal" >&2; }
  exit 1
}

# The maintainer scripts make the user with adduser; another test making a
# user at that moment holds the user database's lock, so the configure step
# is tried again.
start=$SECONDS
apt-get install -y -q --no-install-recommends "${apt_lock[@]}" "$deb" >"$scratch/install.log" 2>&1 ||
  { sleep 2 && dpkg --configure kexora >>"$scratch/install.log" 2>&1; } ||
  { cat "$scratch/install.log" >&2; fail "the package did not install"; }
echo "installed in $((SECONDS - start)) s"

# What the maintainer scripts made.
[ "$(getent passwd kexora | cut -d: -f6,7)" = /var/lib/kexora:/usr/sbin/nologin ] ||
  fail "the user kexora: $(getent passwd kexora)"
grep -qx firebird < <(id -nG kexora | tr ' ' '\n') || fail "kexora is not in the group firebird: $(id -nG kexora)"
[ "$(stat -c '%U:%G %a' /etc/kexora/kxwebsrv.cfg)" = "root:kexora 640" ] ||
  fail "the configuration is $(stat -c '%U:%G %a' /etc/kexora/kxwebsrv.cfg)"
for d in /var/lib/kexora /var/cache/kexora /var/log/kexora; do
  [ "$(stat -c '%U:%G %a' $d)" = "kexora:kexora 750" ] || fail "$d is $(stat -c '%U:%G %a' $d)"
done
[ "$(stat -c '%U' /run/kexora)" = kexora ] || fail "/run/kexora: $(ls -ld /run/kexora)"
owned=$(find /usr/libexec/kexora /usr/share/kexora /etc/kexora ! -user root -o ! -group root ! -path /etc/kexora/kxwebsrv.cfg)
[ -z "$owned" ] || fail "not root's: $owned"
writable=$(runuser -u kexora -- find /usr/libexec/kexora/ /usr/share/kexora/ /etc/kexora/ -writable)
[ -z "$writable" ] || fail "writable by kexora: $writable"
runuser -u kexora -- test -r /usr/libexec/kexora/kxwebsrv.cfg || fail "kexora cannot read its configuration"
systemd-analyze verify /usr/lib/systemd/system/kexora.service || fail "systemd-analyze verify"

# The demo's database where the package keeps databases, the service's.
lock=$scratch/fb-lock
install -d -o firebird -g firebird -m 0770 "$lock"
FIREBIRD_LOCK=$lock ASAN_OPTIONS=detect_leaks=0 "$build/demo/tool/kxdemo" /var/lib/kexora/demo.fdb >/dev/null
chown kexora:kexora /var/lib/kexora/demo.fdb && chmod 0660 /var/lib/kexora/demo.fdb
rm -rf /var/lib/kexora/templates

# A free port below 1024: the unit's capability lets the service take it.
port=
for p in $(seq 900 1023); do
  hex=$(printf '%04X' "$p")
  awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { f = 1 } END { exit !f }' \
    /proc/net/tcp /proc/net/tcp6 || { port=$p; break; }
done
[ -n "$port" ] || fail "no free port below 1024"
cfg=/etc/kexora/kxwebsrv.cfg
sed -i "s/^Port=.*/Port=$port/" $cfg
cat >>$cfg <<EOF

[demo]
Database=/var/lib/kexora/demo.fdb
SessionTime=60
EOF

# The server as the unit starts it.
unit=/usr/lib/systemd/system/kexora.service
key() { sed -n "s/^$1=//p" $unit; }
user=$(key User) group=$(key Group) exec_start=$(key ExecStart)
groups=$( (id -nG "$user" | tr ' ' '\n'; key SupplementaryGroups | tr ' ' '\n') | sort -u | paste -sd,)
caps=$(key AmbientCapabilities | tr 'A-Z ' 'a-z,' | sed 's/cap_//g; s/\([a-z_]*\)/+\1/g')
[ "$user" = kexora ] && [ "$group" = kexora ] && [ -n "$exec_start" ] || fail "the unit: $(cat $unit)"
read -r -a command <<<"$exec_start"
(
  cd /
  exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin FIREBIRD_LOCK="$lock" ASAN_OPTIONS=detect_leaks=0 \
    setpriv --reuid="$user" --regid="$group" --groups="$groups" --inh-caps="$caps" \
    --ambient-caps="$caps" -- "${command[@]}" </dev/null >"$scratch/journal" 2>&1
) &
server_pid=$!
base=http://127.0.0.1:$port
for _ in $(seq $((600 * slow))); do
  curl -s -o /dev/null "$base/" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server ended"
  sleep 0.1
done
curl -s -o /dev/null "$base/" || fail "the server does not answer on port $port"
[ "$(stat -c %U /proc/$server_pid)" = kexora ] || fail "the server runs as $(stat -c %U /proc/$server_pid)"

jar=$scratch/cookies
curl -s -c "$jar" -b "$jar" -o /dev/null "$base/demo/"
code=$(curl -s -c "$jar" -b "$jar" -o "$scratch/login.json" -w '%{http_code}' \
  --data 'user=admin&pwd=admin' "$base/demo/?login")
[ "$code" = 222 ] || fail "login answered $code: $(cat "$scratch/login.json")"
page=$(curl -s -c "$jar" -b "$jar" "$base/demo/?fm=2")
grep -q 'Corner Caf' <<<"$page" || fail "the customers' list shows no customer"
# A picture of the list, served from the cache folder under /var.
thumb=$(grep -o '/cache/[^"'"'"' ]*' <<<"$page" | head -1)
[ -n "$thumb" ] || fail "the list names no cache file"
[ "$(curl -s -b "$jar" -o "$scratch/thumb" -w '%{http_code}' "$base$thumb")" = 200 ] || fail "$thumb is not served"
[ -f "/var/cache/kexora/${thumb#/cache/}" ] || fail "$thumb is not in /var/cache/kexora: $(find /var/cache/kexora | head)"
[ -z "$(find /var/cache/kexora ! -user kexora)" ] || fail "the cache holds files not kexora's"
[ "$(stat -c '%U %a' /var/log/kexora/kxwebsrv.log)" = "kexora 640" ] ||
  fail "the log is $(stat -c '%U %a' /var/log/kexora/kxwebsrv.log)"
[ ! -e /usr/libexec/kexora/kxwebsrv.log ] && [ ! -e /usr/libexec/kexora/cache ] ||
  fail "the server wrote beside its executable"

# Rotation with the shipped file (and a state file of the test's own): the
# log moves aside and the next line starts a new one.
logrotate -f -s "$scratch/logrotate.state" /etc/logrotate.d/kexora || fail "logrotate"
[ -f /var/log/kexora/kxwebsrv.log.1 ] || fail "logrotate moved no log: $(ls -l /var/log/kexora)"
kill -TERM "$server_pid"
wait "$server_pid" && status=0 || status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with $status on SIGTERM"
grep -q ' Daemon stop$' /var/log/kexora/kxwebsrv.log || fail "no line in the new log: $(ls -l /var/log/kexora)"
[ "$(stat -c '%U %a' /var/log/kexora/kxwebsrv.log)" = "kexora 640" ] || fail "the new log is not kexora's"

# The purge leaves nothing behind.
rm -f /var/lib/kexora/demo.fdb
apt-get purge -y -q "${apt_lock[@]}" kexora >"$scratch/purge.log" 2>&1 ||
  { cat "$scratch/purge.log" >&2; fail "the purge failed"; }
! installed || fail "after the purge: $(dpkg-query -W -f='${Status}' kexora)"
! getent passwd kexora >/dev/null || fail "the user kexora is left"
! getent group kexora >/dev/null || fail "the group kexora is left"
left=$(ls -d /etc/kexora /usr/libexec/kexora /usr/share/kexora /usr/share/doc/kexora /var/lib/kexora \
  /var/cache/kexora /var/log/kexora /run/kexora /etc/logrotate.d/kexora \
  /usr/lib/systemd/system/kexora.service /etc/systemd/system/kexora.service \
  /etc/systemd/system/multi-user.target.wants/kexora.service 2>/dev/null || true)
left+=$(find /var/lib/systemd /etc/systemd -name '*kexora*' 2>/dev/null || true)
[ -z "$left" ] || fail "left after the purge: $left"
! dpkg-statoverride --list /etc/kexora/kxwebsrv.cfg >/dev/null || fail "a statoverride is left"
echo "installed, served the demo as kexora on port $port, rotated its log and purged"
