// FormatFloat over the numbers of a record page (154 of them: amounts with
// cents, quantities, a few negatives, zeros and large totals) under the
// patterns number fields and grids are given ("#,##0.00", "0.00", "0",
// "#,##0", "0.000"), and under two patterns of the general code (sections,
// an exponent) for scale. Reports the time per number; snprintf's "%.2f" of
// the same numbers is printed beside it as a floor (it neither groups nor
// rounds as the platform does). Under callgrind, the inclusive count of
// kx::FormatFloat divided by its calls gives the instructions per number:
//   valgrind --tool=callgrind build-bench/bench/formats/bench_formatfloat
//     --benchmark_filter='#,##0.00$' --benchmark_min_time=0.01
// (one command line).
#include "base/FormatSettings.h"
#include "base/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::vector<double>& PageNumbers() {
  static const std::vector<double> V = [] {
    std::vector<double> R;
    uint32_t Seed = 12345;
    auto Next = [&Seed] {
      Seed = Seed * 1103515245u + 12345u;
      return (Seed >> 8) & 0xFFFFFF;
    };
    for (int I = 0; I < 100; ++I) // prices and line totals in cents
      R.push_back(double(Next() % 10000000) / 100.0);
    for (int I = 0; I < 30; ++I) // quantities
      R.push_back(double(Next() % 500));
    for (int I = 0; I < 12; ++I) // refunds and discounts
      R.push_back(-double(Next() % 100000) / 100.0);
    for (double X : {0.0, 0.0, 2.675, 0.125, 1.005, -0.001, 1234567.891, 98765432.1,
                     123456789012.34, 0.5, 99.995, 1e15 / 3})
      R.push_back(X);
    return R;
  }();
  return V;
}

void Run(benchmark::State& State, const char* Pattern) {
  kx::SetDefaultFormatSettings(kx::ServerFormatSettings());
  const std::vector<double>& Numbers = PageNumbers();
  size_t Bytes = 0;
  for (auto _ : State)
    for (double X : Numbers) {
      std::string T = kx::FormatFloat(Pattern, X);
      Bytes += T.size();
      benchmark::DoNotOptimize(T);
    }
  const double Count = double(State.iterations()) * double(Numbers.size());
  State.counters["ns_per_number"] =
      benchmark::Counter(Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["bytes_per_number"] = double(Bytes) / Count;
}

void BM_Snprintf(benchmark::State& State) {
  const std::vector<double>& Numbers = PageNumbers();
  for (auto _ : State)
    for (double X : Numbers) {
      char Buf[64];
      const int N = std::snprintf(Buf, sizeof Buf, "%.2f", X);
      benchmark::DoNotOptimize(Buf);
      benchmark::DoNotOptimize(N);
    }
  const double Count = double(State.iterations()) * double(Numbers.size());
  State.counters["ns_per_number"] =
      benchmark::Counter(Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(Run, "#,##0.00", "#,##0.00");
BENCHMARK_CAPTURE(Run, "0.00", "0.00");
BENCHMARK_CAPTURE(Run, "0", "0");
BENCHMARK_CAPTURE(Run, "#,##0", "#,##0");
BENCHMARK_CAPTURE(Run, "0.000", "0.000");
BENCHMARK_CAPTURE(Run, "#,##0.00;(#,##0.00)", "#,##0.00;(#,##0.00)");
BENCHMARK_CAPTURE(Run, "0.00E+00", "0.00E+00");
BENCHMARK(BM_Snprintf);

BENCHMARK_MAIN();
