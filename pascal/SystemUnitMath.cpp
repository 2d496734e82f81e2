// Mathematical routines of the system unit that are plain functions of
// Doubles (the generic ones, Abs, Min, Max, Round..., are compiler
// intrinsics), and the generator behind Random and Randomize.
#include "pascal/SystemUnitParts.h"

#include <cmath>
#include <random>

namespace kx::pascal {

namespace {

std::mt19937_64& Generator() {
  thread_local std::mt19937_64 G{std::random_device{}()};
  return G;
}

// Results that are no number, or infinite from finite operands, are the
// floating-point errors Pascal raises.
double Checked(double R, double A, double B) {
  if (std::isnan(R) && !std::isnan(A) && !std::isnan(B))
    throw EInvalidOp("Invalid floating point operation");
  if (std::isinf(R) && std::isfinite(A) && std::isfinite(B)) {
    if (A == 0) throw EZeroDivide("Floating point division by zero");
    throw EOverflow("Floating point overflow");
  }
  return R;
}

} // namespace

int64_t RealToInt64(double R) {
  // -2^63 itself is a value, its negation not.
  if (!(R >= -9.2233720368547758e18 && R < 9.2233720368547758e18))
    throw EInvalidOp("Invalid floating point operation");
  return int64_t(R);
}

double RandomFraction() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
}

int64_t RandomBelow(int64_t Range) {
  if (Range <= 0) return 0;
  return std::uniform_int_distribution<int64_t>(0, Range - 1)(Generator());
}

void Randomize() {
  Generator().seed(std::random_device{}());
}

namespace sysunit {

void AddMath(Decls& D) {
  Fn(D, "procedure Randomize", [](HostCall&) { kx::pascal::Randomize(); });
  Fn(D, "function Power(Base, Exponent: Double): Double", [](HostCall& C) {
    double B = Flt(C, 0), E = Flt(C, 1);
    RetFlt(C, Checked(std::pow(B, E), B, E));
  });
  Fn(D, "function Ceil(X: Double): Int64",
     [](HostCall& C) { RetInt(C, RealToInt64(std::ceil(Flt(C, 0)))); });
  Fn(D, "function Floor(X: Double): Int64",
     [](HostCall& C) { RetInt(C, RealToInt64(std::floor(Flt(C, 0)))); });
  Fn(D, "function Tan(X: Double): Double", [](HostCall& C) { RetFlt(C, std::tan(Flt(C, 0))); });
  Fn(D, "function Log10(X: Double): Double", [](HostCall& C) {
    double X = Flt(C, 0);
    if (X == 0) throw EZeroDivide("Floating point division by zero");
    if (X < 0) throw EInvalidOp("Invalid floating point operation");
    RetFlt(C, std::log10(X));
  });
}

} // namespace sysunit

} // namespace kx::pascal
