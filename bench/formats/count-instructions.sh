#!/usr/bin/env bash
# Instructions per number of FormatFloat under each pattern of
# bench_formatfloat, counted by callgrind (which the machine's load does not
# change): kx::FormatFloat's inclusive count over its calls.
#
#   bench/formats/count-instructions.sh [program [seconds]]
#
# program: bench_formatfloat (build-bench's when not given); seconds: each
# pattern's run under callgrind (0.5 when not given), long enough that the
# first call's parse of the pattern weighs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build-bench/bench/formats/bench_formatfloat}
seconds=${2:-0.5}
out=$(mktemp -d /tmp/kx-ffcount.XXXXXX)
trap 'rm -rf "$out"' EXIT
for pattern in '#,##0.00' '0.00' '0' '#,##0' '0.000' '#,##0.00;(#,##0.00)' '0.00E+00'; do
  # Google Benchmark's filter is a regular expression: the pattern's dots,
  # brackets and plus are escaped.
  filter=$(printf '%s' "\"$pattern\"" | sed 's/[.()+]/\\&/g')
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bin" \
    --benchmark_filter="^Run/$filter\$" --benchmark_min_time="$seconds" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --tree=caller "$out/cg" 2>/dev/null |
    awk -v p="$pattern" '
      # The two-argument FormatFloat, called by the benchmark loop: "< caller (Nx)"
      # then "* FormatFloat(...)" with the inclusive count.
      /< .*Run\(benchmark::State&, char const\*\) \([0-9,]+x\)/ {
        match($0, /\([0-9,]+x\)/); calls = substr($0, RSTART + 1, RLENGTH - 3)
        gsub(",", "", calls); next_is = 1; next }
      next_is && /\* .*kx::FormatFloat.*std::char_traits<char> >, double\)/ {
        if (!done) { gsub(",", "", $1); printf "%-24s %6.0f instructions a number (%d calls)\n", p, $1 / calls, calls }
        done = 1 }
      { next_is = 0 }'
done
