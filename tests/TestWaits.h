// How long a test may wait for a state: the waits are sized for an 8-core
// machine under load and scaled for a slower one, so that a busy 2-core
// machine passes the same tests. The factor is KX_TEST_SLOW (CTest sets it
// from the cores of the machine the build was configured on), and never less
// than 8 / the cores this process may run on, nor than the load per core
// (at most 4).
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kx::test {

inline double Slowness() {
  static const double Factor = [] {
    double F = 1;
    if (const char* Env = std::getenv("KX_TEST_SLOW")) F = std::max(F, std::atof(Env));
    cpu_set_t Cpus;
    if (sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 && CPU_COUNT(&Cpus) > 0) {
      F = std::max(F, 8.0 / CPU_COUNT(&Cpus));
      // More work queued than cores (other suites, a build beside them)
      // slows every wait too; up to four times.
      double Load = 0;
      if (getloadavg(&Load, 1) == 1) F = std::max(F, std::min(4.0, Load / CPU_COUNT(&Cpus)));
    }
    return F;
  }();
  return Factor;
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
