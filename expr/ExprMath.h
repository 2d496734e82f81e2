// Number helpers the built-ins share with scripts.
#pragma once

#include <cmath>

namespace kx {

// Base to the power Exponent, as the math library computes it (NaN for a
// negative base with a fractional exponent).
inline double Power(double Base, double Exponent) {
  return std::pow(Base, Exponent);
}

} // namespace kx
