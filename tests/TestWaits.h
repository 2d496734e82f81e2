// How long a test may wait for a state: the waits are sized for an 8-core
// machine under load and scaled for a slower one, so that a busy 2-core
// machine passes the same tests. The factor is KX_TEST_SLOW (CTest sets it
// from the cores of the machine the build was configured on), and never less
// than 8 / the cores this process may run on, nor than the machine's load
// per core at the moment the wait is set (at most 4, which CTest's time-outs
// allow for): a suite that starts on a quiet machine may meet a busy one a
// minute later.
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kx::test {

inline int Cores() {
  static const int N = [] {
    cpu_set_t Cpus;
    if (sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 && CPU_COUNT(&Cpus) > 0)
      return CPU_COUNT(&Cpus);
    return 1;
  }();
  return N;
}

inline double Slowness() {
  static const double Base = [] {
    double F = std::max(1.0, 8.0 / Cores());
    if (const char* Env = std::getenv("KX_TEST_SLOW")) F = std::max(F, std::atof(Env));
    return F;
  }();
  constexpr double LoadCap = 4;
  double Load = 0;
  if (getloadavg(&Load, 1) != 1) return Base;
  return std::max(Base, std::min(LoadCap, Load / Cores()));
}

// Ms milliseconds, scaled.
inline int ScaledMs(int Ms) {
  return int(Ms * Slowness());
}

template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> D) {
  return std::chrono::milliseconds(
      ScaledMs(int(std::chrono::duration_cast<std::chrono::milliseconds>(D).count())));
}

} // namespace kx::test
