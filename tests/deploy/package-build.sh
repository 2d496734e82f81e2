#!/usr/bin/env bash
# Builds the Debian packages (kexora and kexora-demo) with cpack and checks
# them as Debian would: lintian finds no error and no warning (its whole
# output is printed, its notes too) and none of its hardening tags, the
# executables carry Debian's hardening (fortified calls, stack protector,
# relro, bind now, PIE) and no symbols, their files are the ones expected
# (with their modes, owners and link targets), the version is the sources',
# the conffiles, maintainer scripts and dependencies are declared, and the
# unit passes systemd-analyze verify in the unpacked tree and scores at most
# 2.5 in its security review. Needs no root.
#
#   package-build.sh SOURCE_DIR BUILD_DIR PACKAGE_BUILD_DIR SCRATCH_DIR [LINKER]
# PACKAGE_BUILD_DIR is the build the packages are made of: BUILD_DIR when
# that is an optimised build without sanitizers, otherwise a folder that
# package-folder.sh builds. Leaves the packages in SCRATCH_DIR/kexora.deb
# and SCRATCH_DIR/kexora-demo.deb for the install tests.
set -euo pipefail
src=$1 build=$2 pkgbuild=$3 scratch=$4 linker=${5:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$pkgbuild" != "$build" ]; then
  start=$SECONDS
  bash "$src/tests/deploy/package-folder.sh" "$src" "$pkgbuild" "$linker"
  echo "the packages' programs built in $pkgbuild ($((SECONDS - start)) s)"
fi
rm -rf "$scratch" && mkdir -p "$scratch"
cd "$scratch"
start=$SECONDS
cpack -G DEB --config "$pkgbuild/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1 ||
  { cat cpack.log >&2; fail "cpack failed"; }
version=$(sed -n 's/^project(kexora VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in $src/CMakeLists.txt"
for pkg in kexora kexora-demo; do
  [ -f "out/${pkg}_${version}_amd64.deb" ] || fail "cpack made no ${pkg}_${version}_amd64.deb: $(ls out)"
  ln -sf "out/${pkg}_${version}_amd64.deb" $pkg.deb
  echo "cpack: ${pkg}_${version}_amd64.deb, $(stat -c %s out/${pkg}_${version}_amd64.deb) bytes"
done
echo "cpack: $((SECONDS - start)) s"

# lintian's whole output, its notes (I:) too, for both packages; an error,
# a warning or a hardening tag fails.
start=$SECONDS
lintian --display-info kexora.deb kexora-demo.deb >lintian.log 2>&1 || true
echo "lintian ($((SECONDS - start)) s):"
sed 's/^/  /' lintian.log
grep -E '^[EW]: ' lintian.log >lintian-faults.txt || true
[ ! -s lintian-faults.txt ] || fail "lintian reports errors or warnings: $(cat lintian-faults.txt)"
grep -E ' hardening-' lintian.log >lintian-hardening.txt || true
[ ! -s lintian-hardening.txt ] || fail "lintian finds the hardening wanting: $(cat lintian-hardening.txt)"

# The files: every one root's, the code and data read-only for others, the
# configuration readable by its group only; the links beside the executable
# reach the data, the configuration, the folders an operator fills and the
# Firebird client.
for pkg in kexora kexora-demo; do
  dpkg-deb -c $pkg.deb >$pkg.contents
  awk '$2 != "root/root" { print }' $pkg.contents >not-root.txt
  [ ! -s not-root.txt ] || fail "files of $pkg not root's: $(cat not-root.txt)"
  # "mode path" or "mode path -> target" for each entry, without the sizes and times.
  awk '{ line = $1 " " $6; for (i = 7; i <= NF; i++) line = line " " $i; print line }' $pkg.contents |
    sed 's| \./| /|; s|/$||' >$pkg.entries
done
want() { # package mode path [-> target]
  local pkg=$1
  shift
  grep -qxF -- "$*" $pkg.entries || fail "$pkg lacks \"$*\"; it holds:
$(cat $pkg.entries)"
}
exe=/usr/libexec/kexora
want kexora -rwxr-xr-x $exe/kxwebsrv
for data in html img languages favicon.ico; do
  want kexora lrwxrwxrwx $exe/$data "->" ../../share/kexora/$data
done
want kexora lrwxrwxrwx $exe/libfbclient.so "->" ../../lib/x86_64-linux-gnu/libfbclient.so.2
want kexora lrwxrwxrwx $exe/kxwebsrv.cfg "->" /etc/kexora/kxwebsrv.cfg
want kexora lrwxrwxrwx $exe/templates "->" /etc/kexora/templates
want kexora lrwxrwxrwx $exe/letsencrypt "->" /var/lib/kexora/letsencrypt
want kexora -rw-r----- /etc/kexora/kxwebsrv.cfg
want kexora drwxr-xr-x /etc/kexora/templates
want kexora -rw-r--r-- /etc/logrotate.d/kexora
want kexora -rw-r--r-- /usr/lib/systemd/system/kexora.service
want kexora -rw-r--r-- /usr/lib/tmpfiles.d/kexora.conf
want kexora -rw-r--r-- /usr/share/kexora/favicon.ico
want kexora-demo -rwxr-xr-x $exe/kxdemo
want kexora-demo lrwxrwxrwx $exe/demo "->" ../../share/kexora/demo
for pkg in kexora kexora-demo; do
  want $pkg -rw-r--r-- /usr/share/doc/$pkg/copyright
  want $pkg -rw-r--r-- /usr/share/doc/$pkg/changelog.gz
done
# Every served file of the source tree in kexora, every file of the demo's
# design in kexora-demo, and nothing the service writes.
same_files() { # package source-folder package-folder
  (cd "$src/$2" && find . -type f | sed 's|^\./||' | sort) >source-files.txt
  awk -v p="$3/" '$1 ~ /^-/ && index($2, p) == 1 { print substr($2, length(p) + 1) }' $1.entries |
    sort >package-files.txt
  comm -3 source-files.txt package-files.txt >files-diff.txt || true
  [ ! -s files-diff.txt ] || fail "$1's $3 differs from $2 (left: only in the sources): $(cat files-diff.txt)"
}
for data in html img languages; do same_files kexora $data /usr/share/kexora/$data; done
same_files kexora-demo demo/app /usr/share/kexora/demo
awk '{ print $2 }' kexora.entries kexora-demo.entries |
  grep -E '^/(var|run)(/|$)|kxwebsrv\.log$|/cache(/|$)' >written.txt || true
[ ! -s written.txt ] || fail "the packages hold what the service writes: $(cat written.txt)"

# The executables: no symbols nor debug information, and Debian's
# hardening (lintian's tags are a heuristic; these are the facts it reads).
rm -rf root && mkdir root && dpkg-deb -x kexora.deb root && dpkg-deb -x kexora-demo.deb root
for program in kxwebsrv kxdemo; do
  file=root$exe/$program
  # grep reads the sections whole: a pipe into grep -q under pipefail fails
  # when grep leaves at its match and readelf dies of SIGPIPE.
  sections=$(readelf -S --wide "$file")
  if grep -qE '\.(symtab|debug_[a-z]+)\b' <<<"$sections"; then
    fail "$program is not stripped: $(grep -oE '\.(symtab|debug_[a-z]+)' <<<"$sections" | tr '\n' ' ')"
  fi
  dynamic=$(readelf -d "$file") segments=$(readelf -lW "$file") symbols=$(readelf --dyn-syms -W "$file")
  grep -qE 'FLAGS_1.*\bNOW\b' <<<"$dynamic" || fail "$program is not bound at start (-z now)"
  grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "$program is no PIE"
  grep -q GNU_RELRO <<<"$segments" || fail "$program has no relro segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z_]+_chk(@|$| )' <<<"$symbols" || fail "$program calls no fortified function"
  grep -qE 'asan|ubsan' <<<"$dynamic" && fail "$program links a sanitizer runtime"
  echo "$program: $(stat -c %s "$file") bytes stripped"
done

# The control files: one version everywhere; kexora's conffiles and
# maintainer scripts, and the dependencies the server loads at run time
# (the client library, the embedded engine) with logrotate recommended;
# kexora-demo needs the server of its own version.
for pkg in kexora kexora-demo; do
  [ "$(dpkg-deb -f $pkg.deb Version)" = "$version" ] || fail "$pkg's version: $(dpkg-deb -f $pkg.deb Version)"
  changelog=$(zcat root/usr/share/doc/$pkg/changelog.gz | head -1)
  [ "$changelog" = "$pkg ($version) unstable; urgency=medium" ] || fail "$pkg's changelog begins: $changelog"
done
dpkg-deb -e kexora.deb control
[ "$(cat control/conffiles)" = "/etc/kexora/kxwebsrv.cfg
/etc/logrotate.d/kexora" ] || fail "conffiles: $(cat control/conffiles)"
for script in postinst prerm postrm; do
  [ -x control/$script ] || fail "no $script"
  sh -n control/$script || fail "$script does not parse"
done
depends=$(dpkg-deb -f kexora.deb Depends)
for dep in adduser libfbclient2 firebird3.0-server-core libicu72 libssl3 libsystemd0; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[ "$(dpkg-deb -f kexora.deb Recommends)" = logrotate ] || fail "Recommends: $(dpkg-deb -f kexora.deb Recommends)"
grep -qE "(^|, )kexora \(= $version\)(,|$)" <<<"$(dpkg-deb -f kexora-demo.deb Depends)" ||
  fail "kexora-demo does not depend on kexora $version: $(dpkg-deb -f kexora-demo.deb Depends)"

# The shipped unit, checked by systemd in the unpacked tree, where its
# ExecStart names the executable; the machine's own units join it there,
# since the unit's dependencies (sysinit.target and the rest) are
# looked up in that tree too. Warnings (an unknown key, a value that does
# not read) fail it as well. Then its confinement, scored as the security
# review scores a running unit.
cp -rn /usr/lib/systemd/system/. root/usr/lib/systemd/system/
systemd-analyze verify --root="$scratch/root" /usr/lib/systemd/system/kexora.service \
  >verify.log 2>&1 || { cat verify.log >&2; fail "systemd-analyze verify failed"; }
[ ! -s verify.log ] || { cat verify.log >&2; fail "systemd-analyze verify printed warnings"; }
systemd-analyze security --offline=yes --root="$scratch/root" kexora.service >security.log 2>&1 ||
  { cat security.log >&2; fail "systemd-analyze security failed"; }
score=$(sed -n 's/.*Overall exposure level for kexora.service: \([0-9.]*\).*/\1/p' security.log)
[ -n "$score" ] || { cat security.log >&2; fail "systemd-analyze security printed no score"; }
echo "systemd-analyze security (the unit file): $score"
awk -v s="$score" 'BEGIN { exit !(s <= 2.5) }' || { cat security.log >&2; fail "the unit's exposure is $score, above 2.5"; }
echo "kexora holds $(wc -l <kexora.entries) entries, kexora-demo $(wc -l <kexora-demo.entries); lintian, the contents, the hardening and systemd-analyze pass"
