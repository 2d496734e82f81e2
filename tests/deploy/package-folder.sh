#!/usr/bin/env bash
# Builds the programs of the Debian packages (kxwebsrv, kxdemo) in a build
# folder of their own, as "The Debian package" of the manual builds them: the
# default build type (RelWithDebInfo) without tests or sanitizers, so that
# the packages carry Debian's hardening and no sanitizer runtime; warnings are
# errors here as in every developer's build. The test build is sanitized, so
# its own programs cannot be packaged. ./run test starts this beside the
# tests' build; package-build.sh runs it again (a build with nothing to do
# when that one is done). One build at a time in the folder.
#
#   package-folder.sh SOURCE_DIR PACKAGE_BUILD_DIR [LINKER]
set -euo pipefail
src=$1 dir=$2 linker=${3:-}

mkdir -p "$dir"
exec 9>"$dir.lock"
flock 9
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=OFF \
    -DKX_WERROR=ON -DKX_UNITY=ON ${linker:+-DKX_LINKER=$linker} >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; echo "FAIL: the package's build folder does not configure" >&2; exit 1; }
fi
ninja -C "$dir" kxwebsrv kxdemo >"$dir.build.log" 2>&1 ||
  { tail -40 "$dir.build.log" >&2; echo "FAIL: the package's programs do not build" >&2; exit 1; }
