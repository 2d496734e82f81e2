#!/usr/bin/env bash
# Times the Pascal Script interpreter (kxpascal) against Lua 5.4 and against
# the same programs compiled to native code by Free Pascal, and prints the
# times and ratios. The three take turns run by run (three rounds, medians),
# so load on a shared machine hits them alike. Needs lua5.4 and fpc; builds
# kxpascal in build-bench (configured Release with the benchmarks when it
# is not configured yet).
# The Lua anchor does: the same program in the stock lua5.4 interpreter,
# start-up, compile and run, as kxpascal does. It does not do: static types
# (Lua's numbers and tables are untyped), Pascal's range and overflow rules
# or its string copies on assignment. fpc is shown beside them, not paired.
# Prints "RESULT" lines for bench/run-all (bench/BenchReport.h).
# Usage: bench/pascal/run.sh [program...]   (default: all *.pas here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${KX_BENCH_BUILD:-$root/build-bench}
rounds=${KX_BENCH_ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_SANITIZE=OFF -DKX_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j"${KX_BENCH_JOBS:-4}" -l 10 kxpascal >/dev/null
kx=$build/pascal/tool/kxpascal

seconds() { # one wall-clock run of "$@", in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >"$work/out" 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { # of the numbers given
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

progs=("$@")
if [[ ${#progs[@]} -eq 0 ]]; then
  for f in "$here"/*.pas; do progs+=("$(basename "$f" .pas)"); done
fi

results=()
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
  tks=() tls=() tfs=()
  for ((r = 0; r < rounds; r++)); do
    tks+=("$(seconds "$kx" "$src")")
    tls+=("$(seconds lua5.4 "$here/$p.lua")")
    tfs+=("$(seconds "$work/$p")")
  done
  tk=$(median "${tks[@]}") tl=$(median "${tls[@]}") tf=$(median "${tfs[@]}")
  printf '%-10s %9.3fs %9.3fs %9.3fs %12.2f %12.1f\n' "$p" "$tk" "$tl" "$tf" \
    "$(echo "$tk / $tl" | bc -l)" "$(echo "$tk / ($tf + 0.0005)" | bc -l)"
  results+=("$(printf 'RESULT\tpascal %s vs Lua\t%s\t%s\ts\t<=1.2' "$p" "$tk" "$tl")")
done
printf '%s\n' "${results[@]}"
