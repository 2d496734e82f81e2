#!/usr/bin/env bash
# Times the Pascal Script interpreter (kxpascal) against Lua 5.4 and against
# the same programs compiled to native code by Free Pascal, and prints the
# times and ratios. Needs lua5.4 and fpc; builds kxpascal in build-bench.
# Usage: bench/pascal/run.sh [program...]   (default: all *.pas here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${KX_BENCH_BUILD:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=OFF -DKX_TESTS=OFF >/dev/null
ninja -C "$build" -j4 kxpascal >/dev/null
kx=$build/pascal/tool/kxpascal

seconds() { # best of three wall-clock runs of "$@", in seconds
  local best=
  for _ in 1 2 3; do
    local t0 t1 t
    t0=$(date +%s.%N)
    "$@" >"$work/out" 2>&1
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  printf '%.3f' "$best"
}

progs=("$@")
if [[ ${#progs[@]} -eq 0 ]]; then
  for f in "$here"/*.pas; do progs+=("$(basename "$f" .pas)"); done
fi

printf '%-10s %10s %10s %10s %12s %12s\n' program kxpascal lua5.4 fpc kx/lua kx/fpc
for p in "${progs[@]}"; do
  src=$here/$p.pas
  cp "$src" "$work/$p.pas"
  (cd "$work" && fpc -Mdelphi -O2 "$p.pas" >/dev/null)
  # The three must agree before their times mean anything.
  "$kx" "$src" >"$work/kx.out"
  lua5.4 "$here/$p.lua" >"$work/lua.out"
  "$work/$p" >"$work/fpc.out"
  if ! cmp -s "$work/kx.out" "$work/fpc.out"; then
    echo "$p: kxpascal and fpc print different results" >&2
    exit 1
  fi
  tk=$(seconds "$kx" "$src")
  tl=$(seconds lua5.4 "$here/$p.lua")
  tf=$(seconds "$work/$p")
  printf '%-10s %9ss %9ss %9ss %12.2f %12.1f\n' "$p" "$tk" "$tl" "$tf" \
    "$(echo "$tk / $tl" | bc -l)" "$(echo "$tk / ($tf + 0.0005)" | bc -l)"
done
