// What every benchmark prints for bench/run-all beside its own lines: one
// line per pair,
//   RESULT <tab> name <tab> ours <tab> anchor <tab> unit <tab> target
// where ours and anchor are the figures of the two sides (medians of rounds
// that took turns), unit names them ("ns", "us", "ms", "s", "KB", "MB", "req/s"), and
// target is the bound on ours / anchor, "<=2" for times and ">=0.5" for
// rates, or a bound on ours alone when it ends in the unit ("<=8ms"). run-all reads these lines
// alone, so the human lines may change.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kxbench {

inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

inline void ReportPair(const char* Name, double Ours, double Anchor, const char* Unit,
                       const char* Target) {
  std::printf("RESULT\t%s\t%.6g\t%.6g\t%s\t%s\n", Name, Ours, Anchor, Unit, Target);
  std::fflush(stdout);
}

} // namespace kxbench
