#!/usr/bin/env bash
# What a Debian administrator does with the packages, on a fresh minimal
# Debian 12 booted with systemd as PID 1: a root made by mmdebstrap
# (minbase with systemd, from this machine's apt sources; debian-roots.sh)
# booted by systemd-nspawn --boot with a network of its own (loopback only,
# so the service takes port 80 as the shipped configuration says and no
# other run on the machine is in its way). Before the boot, apt fetches the
# package lists and the dependencies' archives into the root (with this
# machine's network; the archives are kept between runs); nothing is
# installed, no user or group is made. Then, in the booted system:
#
# - apt-get install ./kexora_*.deb with nothing prepared: the group
#   firebird, the user kexora, the folders with their owners and modes, the
#   engine's lock folder, the unit registered but neither enabled nor
#   started; systemd-analyze security scores the running system's unit at
#   most 2.5;
# - First run as the manual says it (kexora-demo, kxdemo, the demo's
#   section, systemctl enable --now), and under the unit's confinement: a
#   login, the list with its thumbnails from the cache, a record saved, a
#   file uploaded and downloaded, a letter printed, the log rotated; a
#   second connection whose script calls the server's own page with the
#   scripts' HTTP client and runs an external program that writes a
#   temporary file; the engine's lock folder is the one the system shares
#   (gbak, a second engine, is refused the database the server holds);
# - kill -9 restarts the service (after RestartSec); SIGHUP leaves it
#   running with one log line; a start on a taken port fails
#   "systemctl start" with the reason and the service comes up by itself
#   once the port is free;
# - an upgrade to a higher version keeps the edited conffile and restarts
#   the running service (its sessions end, as a restart ends them; a new
#   login works); an upgrade while it is stopped leaves it stopped;
# - remove stops it and keeps the configuration; purge removes the cache,
#   the log and the pid folder and keeps the user kexora and the databases,
#   and says so; a reinstall takes the user up again and opens the kept
#   database.
#
#   package-boot.sh SOURCE_DIR PACKAGE_DIR SCRATCH_DIR CACHE_DIR
# PACKAGE_DIR holds kexora.deb and kexora-demo.deb (package-build.sh).
# Needs root, systemd-nspawn and mmdebstrap; exits 77 (skipped) without.
set -euo pipefail
src=$1 debs=$2 scratch=$3 cache=$4
slow=${KX_TEST_SLOW:-1}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "booting a container needs root"
for tool in systemd-nspawn mmdebstrap nsenter; do
  command -v $tool >/dev/null || skip "needs $tool (scripts/packages.txt)"
done
for pkg in kexora kexora-demo; do
  [ -f "$debs/$pkg.deb" ] || { echo "FAIL: no $debs/$pkg.deb (package-build.sh makes it)" >&2; exit 1; }
done
. "$src/tests/deploy/debian-roots.sh"

rm -rf "$scratch" && mkdir -p "$scratch"
root=$scratch/root
nspawn_pid= holder_pid=
cleanup() {
  local status=$?
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    # The first SIGTERM asks the container's systemd to power off, the
    # second ends it at once.
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq $((300 * slow))); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    sleep 1
    kill -KILL "$nspawn_pid" 2>/dev/null || true
    wait "$nspawn_pid" 2>/dev/null || true
  fi
  [ -n "${KX_KEEP_TEST_TMP:-}" ] || rm -rf --one-file-system "$scratch"
  exit $status
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${leader:-}" ]; then
    echo "--- the service" >&2
    inside systemctl status --no-pager -l kexora >&2 || true
    inside journalctl --no-pager -u kexora -n 40 >&2 || true
    echo "--- the log" >&2
    inside sh -c 'tail -40 /var/log/kexora/kxwebsrv.log' >&2 || true
  fi
  exit 1
}
# Waits up to SECONDS (scaled) for a command to succeed.
wait_for() { # seconds command...
  local tries=$(($1 * 10 * slow))
  shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The root, and the packages in root's home.
start=$SECONDS
tarball=$(debian_root "$cache" boot .tar --include=systemd,systemd-sysv,dbus)
mkdir -p "$root" && tar -C "$root" -xf "$tarball"
version=$(dpkg-deb -f "$debs/kexora.deb" Version)
cp "$debs/kexora.deb" "$root/root/kexora_${version}_amd64.deb"
cp "$debs/kexora-demo.deb" "$root/root/kexora-demo_${version}_amd64.deb"

# Two packages of higher versions, the upgrades' targets.
v2=$version.1 v3=$version.2
higher_packages "$debs" "$v2" "$root/root"
higher_packages "$debs" "$v3" "$root/root"

# apt's lists and the dependencies' archives (kept in the cache), fetched
# with this machine's network before the boot.
mkdir -p "$cache/archives/partial"
nspawn_base=(systemd-nspawn -q -D "$root" --register=no --keep-unit
  --bind="$cache/archives:/var/cache/apt/archives")
"${nspawn_base[@]}" --setenv=DEBIAN_FRONTEND=noninteractive -- /bin/sh -c \
  "apt-get update -q && apt-get install -y -q --download-only /root/kexora_${version}_amd64.deb /root/kexora-demo_${version}_amd64.deb" \
  >"$scratch/fetch.log" 2>&1 || { tail -30 "$scratch/fetch.log" >&2; fail "apt could not fetch the dependencies"; }
echo "root and archives ready in $((SECONDS - start)) s"

# The boot, and a way in: commands run in the container's namespaces (as
# root there, with a clean environment), HTTP from its network.
start=$SECONDS
"${nspawn_base[@]}" --boot --private-network --machine="kxtest$$" --console=pipe \
  >"$scratch/console.log" 2>&1 </dev/null &
nspawn_pid=$!
# The container's init: the child of systemd-nspawn in a pid namespace of
# its own (the child it forks first stays in ours for a moment).
leader=
own_ns=$(readlink /proc/self/ns/pid)
for _ in $(seq $((300 * slow))); do
  for child in $(cat /proc/$nspawn_pid/task/$nspawn_pid/children 2>/dev/null); do
    ns=$(readlink /proc/$child/ns/pid 2>/dev/null || true)
    [ -n "$ns" ] && [ "$ns" != "$own_ns" ] && leader=$child
  done
  [ -n "$leader" ] && break
  kill -0 $nspawn_pid 2>/dev/null || { cat "$scratch/console.log" >&2; fail "systemd-nspawn ended"; }
  sleep 0.1
done
[ -n "$leader" ] || fail "the container started no init"
inside() {
  nsenter -t "$leader" -m -u -i -n -p -C -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
jar=$scratch/cookies
http() { # curl arguments...; the cookie jar of the test
  nsenter -t "$leader" -n -- curl -s -c "$jar" -b "$jar" "$@"
}
wait_for 30 inside systemctl show -P Version || true
timeout $((120 * slow)) nsenter -t "$leader" -m -p -- systemctl is-system-running --wait >/dev/null 2>&1 || true
state=$(inside systemctl is-system-running 2>/dev/null || true)
case "$state" in
running | degraded) ;;
*) fail "the container's systemd is $state: $(cat "$scratch/console.log")" ;;
esac
echo "booted in $((SECONDS - start)) s ($state)"
[ "$(inside readlink /proc/1/exe)" = /usr/lib/systemd/systemd ] || fail "PID 1 is no systemd"

# --- apt-get install with nothing prepared.
start=$SECONDS
! inside getent group firebird >/dev/null || fail "the fresh root has a group firebird"
inside sh -c "cd /root && apt-get install -y -q ./kexora_${version}_amd64.deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "apt-get install failed"; }
grep -E '^(E:|Errors were encountered)' "$scratch/install.log" && fail "apt-get install reported errors"
[ "$(inside dpkg-query -W -f='${Status} ${Version}' kexora)" = "install ok installed $version" ] ||
  fail "kexora: $(inside dpkg-query -W -f='${Status} ${Version}' kexora)"
inside dpkg-query -W -f='${Status}' logrotate | grep -q 'install ok installed' ||
  fail "logrotate, recommended, was not installed"
echo "installed in $((SECONDS - start)) s"

# What the maintainer scripts made.
inside getent group firebird >/dev/null || fail "no group firebird"
[ "$(inside getent passwd kexora | cut -d: -f6,7)" = /var/lib/kexora:/usr/sbin/nologin ] ||
  fail "the user kexora: $(inside getent passwd kexora)"
inside id -nG kexora | tr ' ' '\n' | grep -qx firebird || fail "kexora is not in the group firebird: $(inside id -nG kexora)"
[ "$(inside stat -c '%U:%G %a' /tmp/firebird)" = "root:firebird 770" ] ||
  fail "the engine's lock folder: $(inside ls -ld /tmp/firebird)"
[ "$(inside stat -c '%U:%G %a' /etc/kexora/kxwebsrv.cfg)" = "root:kexora 640" ] ||
  fail "the configuration is $(inside stat -c '%U:%G %a' /etc/kexora/kxwebsrv.cfg)"
for d in /var/lib/kexora /var/cache/kexora /var/log/kexora; do
  [ "$(inside stat -c '%U:%G %a' $d)" = "kexora:kexora 750" ] || fail "$d is $(inside stat -c '%U:%G %a' $d)"
done
[ "$(inside stat -c '%U' /run/kexora)" = kexora ] || fail "/run/kexora: $(inside ls -ld /run/kexora)"
owned=$(inside find /usr/libexec/kexora /usr/share/kexora /etc/kexora ! -user root -o ! -group root ! -path /etc/kexora/kxwebsrv.cfg)
[ -z "$owned" ] || fail "not root's: $owned"
writable=$(inside runuser -u kexora -- find /usr/libexec/kexora/ /usr/share/kexora/ /etc/kexora/ -writable)
[ -z "$writable" ] || fail "writable by kexora: $writable"
[ "$(inside systemctl is-enabled kexora || true)" = disabled ] || fail "the unit is $(inside systemctl is-enabled kexora)"
[ "$(inside systemctl is-active kexora || true)" = inactive ] || fail "the service runs before it was asked to"
inside systemd-analyze security kexora.service >"$scratch/security.log" 2>&1 || true
score=$(sed -n 's/.*Overall exposure level for kexora.service: \([0-9.]*\).*/\1/p' "$scratch/security.log")
[ -n "$score" ] || { cat "$scratch/security.log" >&2; fail "systemd-analyze security printed no score"; }
echo "systemd-analyze security (the booted system): $score"
awk -v s="$score" 'BEGIN { exit !(s <= 2.5) }' || { cat "$scratch/security.log" >&2; fail "exposure $score is above 2.5"; }

# --- First run, as the manual says, with the demo's package; and a second
# connection whose web module calls the scripts' HTTP client on the
# server's own information page and runs an external program that writes
# a temporary file.
inside sh -c "cd /root && apt-get install -y -q ./kexora-demo_${version}_amd64.deb" >>"$scratch/install.log" 2>&1 ||
  { tail -20 "$scratch/install.log" >&2; fail "apt-get install kexora-demo failed"; }
cat >"$root/root/WebMain.pas" <<'PAS'
function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;
  var AResponse: TFPHTTPConnectionResponse): Boolean;
var C: THttpClient; S: TStringStream; L: TStringList; T: String;
begin
  Result := True;
  if ARequest.QueryFields.Values['probe'] = 'http' then begin
    C := THttpClient.Create; S := TStringStream.Create(''); C.ContentStream := S;
    C.Send('GET', 'http://127.0.0.1/');
    AResponse.Content := 'status ' + IntToStr(C.ResponseStatusCode) + ' ' +
      IntToStr(Length(S.DataString));
  end else if ARequest.QueryFields.Values['probe'] = 'exec' then begin
    T := GetTempFileName;
    if ShellExecute('', '/bin/sh', '-c "id -un >' + T + '"', '', 0) then begin
      L := TStringList.Create; L.LoadFromFile(T);
      AResponse.Content := 'ran as ' + Trim(L.Text) + ' into ' + T;
    end else
      AResponse.Content := 'the program failed';
  end else
    Result := False;
end;
procedure DATABASE_OPEN; begin Session.OnHandleRequest := @Handle; end;
procedure DATABASE_CLOSE; begin end;
begin
end.
PAS
inside sh -e -c '
  /usr/libexec/kexora/kxdemo /var/lib/kexora/demo.fdb
  chown kexora:kexora /var/lib/kexora/demo.fdb && chmod 0660 /var/lib/kexora/demo.fdb
  rm -r /var/lib/kexora/templates
  /usr/libexec/kexora/kxdemo --templates /etc/kexora/templates
  cat >>/etc/kexora/kxwebsrv.cfg <<EOF

[demo]
Database=/var/lib/kexora/demo.fdb
SessionTime=60
EOF
  cp -r /usr/share/kexora/demo /root/probe && cp /root/WebMain.pas /root/probe/scripts/
  /usr/libexec/kexora/kxdemo /var/lib/kexora/probe.fdb /root/probe
  chown kexora:kexora /var/lib/kexora/probe.fdb && chmod 0660 /var/lib/kexora/probe.fdb
  rm -r /var/lib/kexora/templates
  printf "\n[probe]\nDatabase=/var/lib/kexora/probe.fdb\n" >>/etc/kexora/kxwebsrv.cfg
' >"$scratch/demo.log" 2>&1 || { cat "$scratch/demo.log" >&2; fail "the demo's databases were not made"; }
inside systemctl enable --now kexora >"$scratch/enable.log" 2>&1 || { cat "$scratch/enable.log" >&2; fail "systemctl enable --now failed"; }
[ "$(inside systemctl is-active kexora)" = active ] || fail "the service is not active after its start"
main_pid() { inside systemctl show -P MainPID kexora; }
active() { [ "$(inside systemctl is-active kexora || true)" = active ]; }
restarted() { [ "$(main_pid)" != "$1" ] && active; } # the old main pid
# Whether something listens on port 80 in the container's network.
port_taken() {
  nsenter -t "$leader" -n -- cat /proc/net/tcp /proc/net/tcp6 |
    awk '$4 == "0A" && substr($2, length($2) - 4) == ":0050" { f = 1 } END { exit !f }'
}
pid=$(main_pid)
[ "$(inside stat -c %U /proc/$pid)" = kexora ] || fail "the server runs as $(inside stat -c %U /proc/$pid)"
[ "$(http -o /dev/null -w '%{http_code}' http://127.0.0.1/)" = 200 ] || fail "no information page on port 80"

login() { # connection: logs the test's browser in as admin
  rm -f "$jar"
  http -o /dev/null "http://127.0.0.1/$1/"
  local code
  code=$(http -o "$scratch/login.json" -w '%{http_code}' --data 'user=admin&pwd=admin' "http://127.0.0.1/$1/?login")
  [ "$code" = 222 ] || fail "the login to $1 answered $code: $(cat "$scratch/login.json")"
}
fresh_of() { sed -n 's/.*data-fresh="\{0,1\}\([0-9][0-9]*\).*/\1/p' | head -1; }
base=http://127.0.0.1/demo
login demo
page=$(http "$base/?fm=2")
grep -q 'Corner Caf' <<<"$page" || fail "the customers' list shows no customer"
thumb=$(grep -o '/cache/[^"'"'"' ]*' <<<"$page" | head -1)
[ -n "$thumb" ] || fail "the list names no cache file"
[ "$(http -o /dev/null -w '%{http_code}' "http://127.0.0.1$thumb")" = 200 ] || fail "$thumb is not served"
inside test -f "/var/cache/kexora/${thumb#/cache/}" || fail "$thumb is not in /var/cache/kexora"
# A record saved.
fresh=$(http "$base/?fm=2&rec=3" | fresh_of)
[ -n "$fresh" ] || fail "customer 3's page has no token"
[ "$(http -o /dev/null -w '%{http_code}' --data "f201=Saved+by+the+service&fresh=$fresh" "$base/?fm=2&rec=3&fieldchange")" = 222 ] ||
  fail "the field change was refused"
code=$(http -o "$scratch/save.json" -w '%{http_code}' --data "fresh=$fresh" "$base/?fm=2&rec=3&post")
[ "$code" = 222 ] || fail "the save answered $code: $(cat "$scratch/save.json")"
http "$base/?fm=2" | grep -q 'Saved by the service' || fail "the saved name is not in the list"
# A file uploaded (through the server's temporary folder) and downloaded.
fresh=$(http "$base/?fm=2&rec=2" | fresh_of)
printf 'Offer: 12 cups' >"$scratch/offer.txt"
code=$(http -o "$scratch/upload.json" -w '%{http_code}' -F "fresh=$fresh" -F "file=@$scratch/offer.txt;filename=offer.txt" \
  "$base/?fm=2&rec=2&flup=208")
[ "$code" = 222 ] || fail "the upload answered $code: $(cat "$scratch/upload.json")"
file=$(http --data "fresh=$fresh" "$base/?fm=2&rec=2&fldl=208" | sed -n 's/.*"file" *: *"\([^"]*\)".*/\1/p')
[ -n "$file" ] || fail "the uploaded file is not offered"
[ "$(http "http://127.0.0.1$file")" = 'Offer: 12 cups' ] || fail "the downloaded file differs"
# A letter printed (the customer's templates: 0 customer.html, 1 letter.docx).
fresh=$(http "$base/?fm=2&rec=1" | fresh_of)
code=$(http -o "$scratch/print.json" -w '%{http_code}' --data "fresh=$fresh" "$base/?fm=2&rec=1&print=1")
[ "$code" = 222 ] || fail "printing the letter answered $code: $(cat "$scratch/print.json")"
file=$(sed -n 's/.*"file" *: *"\([^"]*\)".*/\1/p' "$scratch/print.json")
case "$file" in */letter.docx) ;; *) fail "no letter offered: $(cat "$scratch/print.json")" ;; esac
[ "$(http "http://127.0.0.1$file" | head -c 2)" = PK ] || fail "the letter is no Word document"
# The engine's lock folder is the system's: its files are the server's,
# and gbak (a second embedded engine) is refused the database it holds.
[ -n "$(inside find /tmp/firebird -user kexora)" ] || fail "the server keeps no locks in /tmp/firebird: $(inside ls -la /tmp/firebird)"
inside gbak -b /var/lib/kexora/demo.fdb /root/demo.fbk >"$scratch/gbak.log" 2>&1 &&
  fail "gbak backed up the database the server holds: its lock folder is not the system's"
grep -q 'Database already opened with engine instance, incompatible with current' "$scratch/gbak.log" ||
  fail "gbak failed otherwise: $(cat "$scratch/gbak.log")"
# The scripts' HTTP client and an external program.
login probe
reply=$(http "http://127.0.0.1/probe/?probe=http")
[[ "$reply" =~ ^status\ 200\ [1-9] ]] || fail "the scripts' HTTP client: $reply"
# The program's file went to the service's own /tmp, which the system
# keeps under /tmp/systemd-private-*.
reply=$(http "http://127.0.0.1/probe/?probe=exec")
[[ "$reply" =~ ^ran\ as\ kexora\ into\ /tmp/(TMP[0-9A-Fa-f]+\.tmp)$ ]] || fail "the external program: $reply"
temp=${BASH_REMATCH[1]}
inside test ! -e "/tmp/$temp" || fail "the script's temporary file is in the system's /tmp"
[ -n "$(inside find /tmp -path "/tmp/systemd-private-*-kexora.service-*/tmp/$temp")" ] ||
  fail "the script's temporary file is not in the service's own /tmp"
# The log, and what the server wrote where.
[ "$(inside stat -c '%U %a' /var/log/kexora/kxwebsrv.log)" = "kexora 640" ] ||
  fail "the log is $(inside stat -c '%U %a' /var/log/kexora/kxwebsrv.log)"
inside test ! -e /usr/libexec/kexora/kxwebsrv.log -a ! -e /usr/libexec/kexora/cache || fail "the server wrote beside its executable"
[ -z "$(inside find /var/cache/kexora ! -user kexora)" ] || fail "the cache holds files not kexora's"
inside logrotate -f /etc/logrotate.d/kexora || fail "logrotate"
inside test -f /var/log/kexora/kxwebsrv.log.1 || fail "logrotate moved no log: $(inside ls -l /var/log/kexora)"
http -o /dev/null "http://127.0.0.1/probe/?probe=http"
echo "First run served the demo under the unit's confinement"

# --- kill -9: systemd starts it again after RestartSec.
log_has() { inside grep -qF -- "$1" /var/log/kexora/kxwebsrv.log; }
inside sh -c "kill -KILL $pid"
wait_for 60 restarted "$pid" || fail "kill -9 did not restart the service"
pid=$(main_pid)
[ "$(inside systemctl show -P NRestarts kexora)" = 1 ] || fail "restarts: $(inside systemctl show -P NRestarts kexora)"
[ "$(http -o /dev/null -w '%{http_code}' http://127.0.0.1/)" = 200 ] || fail "no answer after the restart"

# --- SIGHUP: one log line, the same process serving on.
inside systemctl kill -s HUP --kill-whom=main kexora
wait_for 20 log_has "SIGHUP: the configuration is read at start-up only; a restart applies a change" ||
  fail "SIGHUP wrote no log line"
[ "$(inside systemctl is-active kexora)" = active ] && [ "$(main_pid)" = "$pid" ] || fail "SIGHUP stopped the server"
[ "$(http -o /dev/null -w '%{http_code}' http://127.0.0.1/)" = 200 ] || fail "no answer after SIGHUP"

# --- A start on a taken port fails visibly, and the service comes up by
# itself once the port is free.
inside systemctl stop kexora
nsenter -t "$leader" -n -- perl -MIO::Socket::INET -e \
  'my $s = IO::Socket::INET->new(LocalPort => 80, Listen => 1, ReuseAddr => 1) or die "listen: $!"; sleep 600' &
holder_pid=$!
wait_for 20 port_taken || fail "the port was not taken"
inside systemctl start kexora >"$scratch/taken.log" 2>&1 && fail "systemctl start succeeded on a taken port"
inside journalctl --no-pager -u kexora -n 20 | grep -q 'Address already in use' || fail "the journal does not say the port is taken"
# What the manual sends the administrator to: the reason stays in the
# status (systemctl status: "Status: ...") while the unit waits to try
# again; read again should it be read in the moment of a new try.
status_says_taken() { [[ "$(inside systemctl show -P StatusText kexora)" == *"Address already in use"* ]]; }
wait_for 20 status_says_taken || fail "systemctl status does not say the port is taken"
kill "$holder_pid" && wait "$holder_pid" 2>/dev/null || true
holder_pid=
wait_for 60 active || fail "the service did not come up once the port was free"
[ "$(http -o /dev/null -w '%{http_code}' http://127.0.0.1/)" = 200 ] || fail "no answer once the port was free"
echo "kill -9, SIGHUP and a taken port as intended"

# --- Upgrades: the edited conffile stays; a running service is restarted
# (a session lives in the server, so it ends with it), a stopped one stays
# stopped.
login demo
pid=$(main_pid)
inside sh -c "cd /root && apt-get install -y -q ./kexora_${v2}_amd64.deb ./kexora-demo_${v2}_amd64.deb" \
  >"$scratch/upgrade.log" 2>&1 || { cat "$scratch/upgrade.log" >&2; fail "the upgrade failed"; }
[ "$(inside dpkg-query -W -f='${Version}' kexora)" = "$v2" ] || fail "the upgrade left $(inside dpkg-query -W -f='${Version}' kexora)"
inside grep -qx '\[probe\]' /etc/kexora/kxwebsrv.cfg || fail "the upgrade lost the edited configuration"
[ -z "$(inside find /etc/kexora -name '*.dpkg-*')" ] || fail "the upgrade left $(inside find /etc/kexora -name '*.dpkg-*')"
[ "$(inside stat -c '%U:%G %a' /etc/kexora/kxwebsrv.cfg)" = "root:kexora 640" ] || fail "the upgrade changed the configuration's mode"
wait_for 30 active || fail "not running after the upgrade"
[ "$(main_pid)" != "$pid" ] || fail "the upgrade did not restart the server"
http "$base/?fm=2" | grep -q 'Corner Caf' && fail "a session lived through the restart"
login demo
http "$base/?fm=2" | grep -q 'Corner Caf' || fail "no login after the upgrade"
inside systemctl stop kexora
inside sh -c "cd /root && apt-get install -y -q ./kexora_${v3}_amd64.deb ./kexora-demo_${v3}_amd64.deb" \
  >>"$scratch/upgrade.log" 2>&1 || { cat "$scratch/upgrade.log" >&2; fail "the second upgrade failed"; }
[ "$(inside systemctl is-active kexora || true)" = inactive ] || fail "the upgrade started a service that was stopped"
echo "upgraded to $v2 and $v3"

# --- Remove, purge, reinstall.
uid=$(inside id -u kexora)
inside systemctl start kexora
inside apt-get remove -y -q kexora-demo kexora >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; fail "remove failed"; }
[ -z "$(inside find /proc -maxdepth 1 -name '[0-9]*' -user kexora)" ] || fail "a process of kexora runs after the remove"
inside test -f /etc/kexora/kxwebsrv.cfg || fail "remove took the configuration"
inside test ! -e /usr/lib/systemd/system/kexora.service || fail "remove left the unit"
inside apt-get purge -y -q kexora >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log" >&2; fail "purge failed"; }
grep -q 'the system user kexora is kept' "$scratch/purge.log" || fail "the purge does not say the user stays: $(cat "$scratch/purge.log")"
grep -q '/var/lib/kexora still holds files; it is kept' "$scratch/purge.log" || fail "the purge does not say the databases stay"
[ "$(inside id -u kexora)" = "$uid" ] || fail "the purge removed the user kexora"
inside test -f /var/lib/kexora/demo.fdb || fail "the purge took the database"
left=$(inside sh -c 'ls -d /var/cache/kexora /var/log/kexora /run/kexora /etc/kexora/kxwebsrv.cfg /etc/logrotate.d/kexora \
  /etc/systemd/system/multi-user.target.wants/kexora.service 2>/dev/null; find /var/lib/systemd /etc/systemd -name "*kexora*"' || true)
[ -z "$left" ] || fail "left after the purge: $left"
inside dpkg-statoverride --list /etc/kexora/kxwebsrv.cfg >/dev/null && fail "a statoverride is left"
inside sh -c "cd /root && apt-get install -y -q ./kexora_${v3}_amd64.deb" >"$scratch/reinstall.log" 2>&1 ||
  { cat "$scratch/reinstall.log" >&2; fail "the reinstall failed"; }
[ "$(inside id -u kexora)" = "$uid" ] || fail "the reinstall made another user kexora"
inside sh -c 'printf "\n[demo]\nDatabase=/var/lib/kexora/demo.fdb\n" >>/etc/kexora/kxwebsrv.cfg && systemctl start kexora' ||
  fail "the reinstalled service does not start"
login demo
http "$base/?fm=2" | grep -q 'Saved by the service' || fail "the reinstall does not open the kept database"
echo "removed, purged (the user and the database kept) and reinstalled"
