#!/usr/bin/env bash
# Builds the Debian package of a build folder with cpack and checks it as
# Debian would: lintian finds no error, its files are the ones expected
# (with their modes, owners and link targets), the executable is stripped,
# the conffiles and maintainer scripts are declared, and the unit it ships
# passes systemd-analyze verify in the unpacked tree. Needs no root.
#
#   package-build.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR
# Leaves the package in SCRATCH_DIR/kexora.deb for the install test.
set -euo pipefail
src=$1 build=$2 scratch=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch"
cd "$scratch"
start=$SECONDS
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1 ||
  { cat cpack.log >&2; fail "cpack failed"; }
debs=("$scratch"/out/kexora_*_amd64.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no one package: $(ls out)"
ln -sf "${debs[0]}" kexora.deb
echo "cpack: $(basename "${debs[0]}"), $(stat -c %s "${debs[0]}") bytes, $((SECONDS - start)) s"

# lintian's whole output is printed; any error fails.
start=$SECONDS
lintian --fail-on error "${debs[0]}" >lintian.log 2>&1 && lint=0 || lint=$?
echo "lintian ($((SECONDS - start)) s):"
sed 's/^/  /' lintian.log
[ "$lint" = 0 ] || fail "lintian reports an error"

# The files: every one root's, the code and data read-only for others, the
# configuration readable by its group only; the links beside the executable
# reach the data, the configuration, the folders an operator fills and the
# Firebird client.
dpkg-deb -c kexora.deb >contents.txt
awk '$2 != "root/root" { print }' contents.txt >not-root.txt
[ ! -s not-root.txt ] || fail "files not root's: $(cat not-root.txt)"
# "mode path" or "mode path -> target" for each entry, without the sizes and times.
awk '{ line = $1 " " $6; for (i = 7; i <= NF; i++) line = line " " $i; print line }' contents.txt |
  sed 's| \./| /|; s|/$||' >entries.txt
want() { # mode path [-> target]
  grep -qxF -- "$*" entries.txt || fail "the package lacks \"$*\"; it holds:
$(cat entries.txt)"
}
exe=/usr/libexec/kexora
want -rwxr-xr-x $exe/kxwebsrv
for data in html img languages favicon.ico; do
  want lrwxrwxrwx $exe/$data "->" ../../share/kexora/$data
done
want lrwxrwxrwx $exe/libfbclient.so "->" ../../lib/x86_64-linux-gnu/libfbclient.so.2
want lrwxrwxrwx $exe/kxwebsrv.cfg "->" /etc/kexora/kxwebsrv.cfg
want lrwxrwxrwx $exe/templates "->" /etc/kexora/templates
want lrwxrwxrwx $exe/letsencrypt "->" /var/lib/kexora/letsencrypt
want -rw-r----- /etc/kexora/kxwebsrv.cfg
want drwxr-xr-x /etc/kexora/templates
want -rw-r--r-- /etc/logrotate.d/kexora
want -rw-r--r-- /usr/lib/systemd/system/kexora.service
want -rw-r--r-- /usr/lib/tmpfiles.d/kexora.conf
want -rw-r--r-- /usr/share/kexora/favicon.ico
want -rw-r--r-- /usr/share/doc/kexora/copyright
want -rw-r--r-- /usr/share/doc/kexora/changelog.gz
# Every served file of the source tree, and nothing the service writes.
(cd "$src" && find html img languages -type f | sort) >source-data.txt
grep -o ' /usr/share/kexora/[^ ]*' entries.txt | sed 's| /usr/share/kexora/||' |
  grep -v '^favicon.ico$' | sort >package-data.txt
comm -3 source-data.txt <(grep -vxE 'html|img|languages' package-data.txt | grep -v '/$') >data-diff.txt || true
[ ! -s data-diff.txt ] || fail "the served folders differ from the source's (left: only in the source): $(cat data-diff.txt)"
awk '{ print $2 }' entries.txt | grep -E '^/(var|run)(/|$)|kxwebsrv\.log$|/cache(/|$)' >written.txt || true
[ ! -s written.txt ] || fail "the package holds what the service writes: $(cat written.txt)"

# The executable carries no symbols nor debug information.
rm -rf root && dpkg-deb -x kexora.deb root
# grep reads the sections whole: a pipe into grep -q under pipefail fails
# when grep leaves at its match and readelf dies of SIGPIPE.
if grep -qE '\.(symtab|debug_[a-z]+)\b' <<<"$(readelf -S --wide root$exe/kxwebsrv)"; then
  fail "$exe/kxwebsrv is not stripped: $(readelf -S --wide root$exe/kxwebsrv | grep -oE '\.(symtab|debug_[a-z]+)' | tr '\n' ' ')"
fi
echo "kxwebsrv: $(stat -c %s root$exe/kxwebsrv) bytes stripped (the build's: $(stat -c %s "$build/app/kxwebsrv"))"

# The control files: the conffiles, the maintainer scripts, and the
# dependencies the server loads at run time (the client library, the
# embedded engine).
dpkg-deb -e kexora.deb control
[ "$(cat control/conffiles)" = "/etc/kexora/kxwebsrv.cfg
/etc/logrotate.d/kexora" ] || fail "conffiles: $(cat control/conffiles)"
for script in postinst prerm postrm; do
  [ -x control/$script ] || fail "no $script"
  sh -n control/$script || fail "$script does not parse"
done
depends=$(dpkg-deb -f kexora.deb Depends)
for dep in adduser libfbclient2 firebird3.0-server-core libicu72 libssl3; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The shipped unit, checked by systemd in the unpacked tree, where its
# ExecStart names the executable; the machine's own units join it there,
# since the unit's dependencies (sysinit.target and the rest) are
# looked up in that tree too. Warnings (an unknown key, a value that does
# not read) fail it as well.
cp -rn /usr/lib/systemd/system/. root/usr/lib/systemd/system/
systemd-analyze verify --root="$scratch/root" /usr/lib/systemd/system/kexora.service \
  >verify.log 2>&1 || { cat verify.log >&2; fail "systemd-analyze verify failed"; }
[ ! -s verify.log ] || { cat verify.log >&2; fail "systemd-analyze verify printed warnings"; }
echo "the package holds $(wc -l <entries.txt) entries; lintian, the contents and systemd-analyze verify pass"
