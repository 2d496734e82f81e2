#!/usr/bin/env bash
# piuparts on the two packages, as Debian tests a package before it enters
# the archive: its install and purge test and its upgrade test, in a fresh
# minimal Debian 12 chroot (mmdebstrap's minbase from this machine's apt
# sources; debian-roots.sh), without systemd running there. The upgrade
# starts from the packages as built, served by a local repository beside
# the archive, and goes to packages of a higher version with the same
# files. piuparts' whole log is kept in the scratch folder; its verdicts
# are printed.
#
#   package-piuparts.sh SOURCE_DIR PACKAGE_DIR SCRATCH_DIR CACHE_DIR
# Needs root, piuparts and mmdebstrap; exits 77 (skipped) without.
set -euo pipefail
src=$1 debs=$2 scratch=$3 cache=$4

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "piuparts needs root"
for tool in piuparts mmdebstrap dpkg-scanpackages; do
  command -v $tool >/dev/null || skip "needs $tool (scripts/packages.txt)"
done
. "$src/tests/deploy/debian-roots.sh"

rm -rf "$scratch" && mkdir -p "$scratch/repo" "$scratch/new" "$scratch/tmp"
trap '[ -n "${KX_KEEP_TEST_TMP:-}" ] || rm -rf --one-file-system "$scratch"' EXIT
tarball=$(debian_root "$cache" piuparts .tar.gz)

# The packages as built in the repository, and those of a higher version
# to upgrade to.
version=$(dpkg-deb -f "$debs/kexora.deb" Version)
for pkg in kexora kexora-demo; do cp "$debs/$pkg.deb" "$scratch/repo/${pkg}_${version}_amd64.deb"; done
higher_packages "$debs" "$version.1" "$scratch/new"
(cd "$scratch/repo" && dpkg-scanpackages . /dev/null >Packages 2>/dev/null)

# The archive: the first configured source as piuparts' mirror, the rest
# (updates, security) and the local repository beside it.
mapfile -t sources < <(debian_sources)
read -r _ mirror suite components <<<"${sources[0]}"
[ "$suite" = bookworm ] || fail "the first Debian source is of $suite, not bookworm: ${sources[0]}"
archive=(--mirror "$mirror $components")
for line in "${sources[@]:1}"; do archive+=(--extra-repo "$line"); done
archive+=(--bindmount "$scratch/repo" --extra-repo "deb [trusted=yes] file://$scratch/repo ./")

start=$SECONDS
piuparts --basetgz "$tarball" --distribution bookworm "${archive[@]}" --tmpdir "$scratch/tmp" \
  --log-file "$scratch/piuparts.log" "$scratch"/new/*.deb >/dev/null 2>&1 && status=0 || status=$?
echo "piuparts ($((SECONDS - start)) s, exit status $status):"
grep -E ' (PASS|FAIL|ERROR):|Can.t test upgrade' "$scratch/piuparts.log" | sed 's/^/  /' || true
if [ "$status" != 0 ]; then
  tail -60 "$scratch/piuparts.log" >&2
  fail "piuparts failed"
fi
grep -q 'PASS: Installation and purging test' "$scratch/piuparts.log" || fail "no install and purge test passed"
grep -q 'PASS: Installation, upgrade and purging tests' "$scratch/piuparts.log" || fail "no upgrade test passed"
