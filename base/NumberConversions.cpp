// Reading and writing integers, and reading floats and currencies, in
// Pascal's syntax with the settings' decimal separator.
#include "base/ConversionText.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kx {

// ============================================================================
// Integers
// ============================================================================

std::string IntToStr(int64_t V) {
  char Buf[24];
  const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V);
  return std::string(Buf, Res.ptr);
}

std::string IntToHex(uint64_t V, int Digits) {
  char Buf[24];
  const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V, 16);
  std::string R(Buf, Res.ptr);
  for (char& C : R)
    if (C >= 'a' && C <= 'f') C = char(C - 32);
  if (Digits > 64) Digits = 64;
  if (int(R.size()) < Digits) R.insert(0, size_t(Digits) - R.size(), '0');
  return R;
}

namespace {

// Pascal's integer syntax: leading blanks, an optional sign, then decimal
// digits, or a base prefix and its digits: "$", "x", "X", "0x" or "0X" for
// hexadecimal, "&" for octal, "%" for binary. Those give the bit pattern (so
// "$FFFFFFFFFFFFFFFF" is -1); decimal must fit the range [-Max-1, Max].
bool ParseInteger(std::string_view S, uint64_t HexMax, int64_t Max, int64_t& V) {
  size_t I = 0;
  while (I < S.size() && convtext::IsBlank(S[I]))
    ++I;
  bool Neg = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Neg = S[I++] == '-';
  int Base = 10;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  } else if (I < S.size() && (S[I] == '&' || S[I] == '%')) {
    Base = S[I] == '&' ? 8 : 2;
    ++I;
  }
  if (I >= S.size()) return false;
  uint64_t U = 0;
  const char* First = S.data() + I;
  const char* Last = S.data() + S.size();
  // from_chars takes no sign, but it would take a second "-"; refuse it first.
  if (*First == '-' || *First == '+') return false;
  const auto Res = std::from_chars(First, Last, U, Base);
  if (Res.ec != std::errc() || Res.ptr != Last) return false;
  if (Base != 10) {
    if (U > HexMax) return false;
    int64_t Bits = HexMax == uint64_t(std::numeric_limits<uint32_t>::max())
                       ? int64_t(int32_t(uint32_t(U)))
                       : int64_t(U);
    V = Neg ? int64_t(0ULL - uint64_t(Bits)) : Bits;
    return true;
  }
  const uint64_t Limit = uint64_t(Max) + (Neg ? 1 : 0);
  if (U > Limit) return false;
  V = Neg ? int64_t(0ULL - U) : int64_t(U);
  return true;
}

} // namespace

bool TryStrToInt64(std::string_view S, int64_t& V) {
  return ParseInteger(S, std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::max(),
                      V);
}

bool TryStrToInt(std::string_view S, int32_t& V) {
  int64_t W = 0;
  if (!ParseInteger(S, std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max(),
                    W))
    return false;
  V = int32_t(W);
  return true;
}

int32_t StrToInt(std::string_view S) {
  int32_t V = 0;
  if (!TryStrToInt(S, V)) throw EConvertError(convtext::Quoted(S) + " is an invalid integer");
  return V;
}

int64_t StrToInt64(std::string_view S) {
  int64_t V = 0;
  if (!TryStrToInt64(S, V)) throw EConvertError(convtext::Quoted(S) + " is an invalid integer");
  return V;
}

int32_t StrToIntDef(std::string_view S, int32_t Def) {
  int32_t V = 0;
  return TryStrToInt(S, V) ? V : Def;
}

// ============================================================================
// Reading floats and currencies
// ============================================================================

namespace {

// The pieces of a number text in the settings' syntax: blanks, sign, digits
// with at most one decimal separator, an optional exponent, blanks.
struct TNumberText {
  bool Negative = false;
  std::string Digits; // integer and fraction digits, as written
  int PointPos = 0;   // digits before the decimal separator
  int64_t Exponent = 0;
};

bool ScanNumber(std::string_view S, char DecSep, TNumberText& N) {
  S = convtext::TrimBlanks(S);
  size_t I = 0;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) N.Negative = S[I++] == '-';
  bool Point = false;
  N.PointPos = -1;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    if (convtext::IsDigit(C)) {
      N.Digits += C;
    } else if (C == DecSep && !Point) {
      Point = true;
      N.PointPos = int(N.Digits.size());
    } else {
      break;
    }
    if (N.Digits.size() > 100000) return false;
  }
  if (N.Digits.empty()) return false;
  if (N.PointPos < 0) N.PointPos = int(N.Digits.size());
  if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
    ++I;
    bool ENeg = false;
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) ENeg = S[I++] == '-';
    if (I >= S.size() || !convtext::IsDigit(S[I])) return false;
    int64_t E = 0;
    for (; I < S.size() && convtext::IsDigit(S[I]); ++I)
      if (E < 100000000) E = E * 10 + (S[I] - '0');
    N.Exponent = ENeg ? -E : E;
  }
  return I == S.size();
}

} // namespace

bool TryStrToFloat(std::string_view S, double& V) {
  return TryStrToFloat(S, V, *DefaultFormatSettings());
}

bool TryStrToFloat(std::string_view S, double& V, const TFormatSettings& FS) {
  TNumberText N;
  if (!ScanNumber(S, FS.DecimalSeparator, N)) return false;
  // Rebuilt in the one syntax from_chars reads, so no locale takes part.
  std::string T = N.Negative ? "-" : "";
  T.append(N.Digits, 0, size_t(N.PointPos));
  if (N.PointPos == 0) T += '0';
  T += '.';
  T.append(N.Digits, size_t(N.PointPos));
  T += 'e';
  T += std::to_string(N.Exponent);
  double R = 0;
  const auto Res = std::from_chars(T.data(), T.data() + T.size(), R);
  if (Res.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero as Pascal does; too large is no number.
    const size_t FirstNonZero = N.Digits.find_first_not_of('0');
    if (FirstNonZero == std::string::npos) {
      R = 0;
    } else {
      const int64_t Magnitude = int64_t(N.PointPos) - int64_t(FirstNonZero) + N.Exponent;
      if (Magnitude > 0) return false;
      R = 0;
    }
    V = N.Negative ? -R : R;
    return true;
  }
  if (Res.ec != std::errc() || !std::isfinite(R)) return false;
  V = R;
  return true;
}

double StrToFloat(std::string_view S) {
  double V = 0;
  if (!TryStrToFloat(S, V)) throw EConvertError(convtext::Quoted(S) + " is an invalid float");
  return V;
}

bool TryStrToCurr(std::string_view S, Currency& V) {
  TNumberText N;
  if (!ScanNumber(S, DefaultFormatSettings()->DecimalSeparator, N)) return false;
  // Exact decimal scaling to four places; beyond them a half goes to the
  // even neighbour, as the platform reads currencies ("2,00025" is 2,0002).
  const size_t FirstNonZero = N.Digits.find_first_not_of('0');
  if (FirstNonZero == std::string::npos) {
    V = Currency{};
    return true;
  }
  const int64_t Point = int64_t(N.PointPos) + N.Exponent + 4; // digits before the cut
  if (Point - int64_t(FirstNonZero) > 19) return false;
  uint64_t U = 0;
  const int64_t Len = int64_t(N.Digits.size());
  for (int64_t I = int64_t(FirstNonZero); I < Point; ++I) {
    const unsigned Dg = I < Len ? unsigned(N.Digits[size_t(I)] - '0') : 0;
    if (U > (std::numeric_limits<uint64_t>::max() - Dg) / 10) return false;
    U = U * 10 + Dg;
  }
  if (Point >= 0 && Point < Len) {
    const char Next = N.Digits[size_t(Point)];
    const bool More = N.Digits.find_first_not_of('0', size_t(Point) + 1) != std::string::npos;
    if (Next > '5' || (Next == '5' && (More || U % 2 == 1))) ++U;
  }
  const uint64_t Limit = uint64_t(std::numeric_limits<int64_t>::max()) + (N.Negative ? 1 : 0);
  if (U > Limit) return false;
  V.Scaled = N.Negative ? int64_t(0ULL - U) : int64_t(U);
  return true;
}

} // namespace kx
