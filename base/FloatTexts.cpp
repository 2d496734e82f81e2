// Doubles and currencies as decimal digits, rounded as the platform rounds
// them, and their texts: FloatToStr, FloatToStrF and CurrToStr.
#include "base/FloatTexts.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kx {
namespace floattext {

// ============================================================================
// Decimal digits of a double
// ============================================================================

void StripTrailingZeros(TDecimal& D) {
  while (!D.Digits.empty() && D.Digits.back() == '0')
    D.Digits.pop_back();
  if (D.Digits.empty()) D.Exp = 0;
}

// Keeps the first Keep digits, rounding half away from zero on the digits.
void RoundToDigits(TDecimal& D, int Keep) {
  if (Keep >= int(D.Digits.size())) return;
  if (Keep < 0) {
    D = {};
    return;
  }
  const bool Up = D.Digits[size_t(Keep)] >= '5';
  D.Digits.resize(size_t(Keep));
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && D.Digits[size_t(I)] == '9') {
      D.Digits[size_t(I)] = '0';
      --I;
    }
    if (I < 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exp;
    } else {
      ++D.Digits[size_t(I)];
    }
  }
  StripTrailingZeros(D);
}

// The value rounded to Sig significant digits. The platform's conversions of
// doubles round correctly, ties to even (to_chars does the same); its
// FormatFloat works on a longer expansion and so rounds a value that lies
// exactly half way up (65153436171425.3125 to 17 digits ends in 313): TiesUp.
TDecimal ToDecimal(double AbsV, int Sig, bool TiesUp) {
  TDecimal R;
  if (AbsV == 0) return R;
  // 31 more digits tell a true tie from a value just off it.
  const int Extra = TiesUp ? 31 : 0;
  char Buf[96];
  const auto Res =
      std::to_chars(Buf, Buf + sizeof Buf, AbsV, std::chars_format::scientific, Sig - 1 + Extra);
  const std::string_view T(Buf, size_t(Res.ptr - Buf));
  const size_t EPos = T.find('e');
  for (size_t I = 0; I < EPos; ++I)
    if (T[I] != '.') R.Digits += T[I];
  const char* P = T.data() + EPos + 1;
  if (*P == '+') ++P;
  int E = 0;
  std::from_chars(P, T.data() + T.size(), E);
  R.Exp = E + 1;
  StripTrailingZeros(R);
  RoundToDigits(R, Sig);
  return R;
}

namespace {

// The digits the platform's float conversions work from: the value correctly
// rounded (ties to even) to Sig significant digits, 17 for a double and 21
// for the extended numbers Format receives. An expansion that ends sooner
// keeps its own digits, with the zeros of its integer part; a rounding up
// drops the zeros it leaves at the end, a rounding down keeps them. Those
// lengths decide the near-half rule of RoundShown. AbsV is finite and > 0.
TDecimal PlatformDigits(double AbsV, int Sig) {
  // Enough digits past Sig to tell the rounding apart from a tie, unless the
  // tail looks like one; then the exact expansion (a double has at most 767
  // significant digits) decides.
  constexpr int Extra = 24;
  char Buf[800];
  auto Digits = [&](int Count, std::string& Out) {
    const auto Res =
        std::to_chars(Buf, Buf + sizeof Buf, AbsV, std::chars_format::scientific, Count - 1);
    const std::string_view T(Buf, size_t(Res.ptr - Buf));
    const size_t EPos = T.find('e');
    Out.clear();
    for (size_t I = 0; I < EPos; ++I)
      if (T[I] != '.') Out += T[I];
    const char* P = T.data() + EPos + 1;
    if (*P == '+') ++P;
    int E = 0;
    std::from_chars(P, T.data() + T.size(), E);
    return E + 1;
  };
  TDecimal R;
  std::string S;
  R.Exp = Digits(Sig + Extra, S);
  const std::string_view Tail = std::string_view(S).substr(size_t(Sig));
  auto AllOf = [](std::string_view T, char C) {
    return T.find_first_not_of(C) == std::string_view::npos;
  };
  const bool LooksExact = AllOf(Tail, '0') || AllOf(Tail, '9') ||
                          (Tail[0] == '5' && AllOf(Tail.substr(1), '0')) ||
                          (Tail[0] == '4' && AllOf(Tail.substr(1), '9'));
  if (LooksExact) {
    R.Exp = Digits(780, S);
    while (!S.empty() && S.back() == '0')
      S.pop_back();
    const int Len = std::max(int(S.size()), R.Exp); // the integer part keeps its zeros
    if (Len <= Sig) {
      S.resize(size_t(Len), '0');
      R.Digits = std::move(S);
      return R;
    }
    S.resize(std::max(S.size(), size_t(Sig) + 1), '0');
  }
  const char Next = S[size_t(Sig)];
  const bool MoreAfterNext = S.find_first_not_of('0', size_t(Sig) + 1) != std::string::npos;
  bool Up = Next > '5' || (Next == '5' && MoreAfterNext);
  if (Next == '5' && !MoreAfterNext) Up = (S[size_t(Sig) - 1] - '0') % 2 == 1; // a tie
  S.resize(size_t(Sig));
  R.Digits = std::move(S);
  if (!Up) return R;
  int I = Sig - 1;
  while (I >= 0 && R.Digits[size_t(I)] == '9')
    --I;
  if (I < 0) {
    R.Digits.assign(1, '1');
    ++R.Exp;
  } else {
    ++R.Digits[size_t(I)];
    R.Digits.resize(size_t(I) + 1);
  }
  return R;
}

} // namespace

namespace {

// Rounds the digits half up at Cut digits, as the platform writes a float to
// fewer digits. A float's digits (NearHalf) also round up when a 4 at the cut
// is followed only by 9s up to a last-but-one digit of 8 or 9: the platform
// takes such a value for a half that binary could not hold, so 8.665
// (8.6649999999999991) shows as 8.67 to two decimals. A rounding down keeps
// the zeros at its end.
void RoundShown(TDecimal& D, int Cut, bool NearHalf) {
  const int N = int(D.Digits.size());
  if (Cut >= N) return;
  if (Cut < 0) {
    D = {};
    return;
  }
  char Dig = D.Digits[size_t(Cut)];
  if (NearHalf && Dig == '4' && Cut < N - 3 && D.Digits[size_t(N) - 2] >= '8') {
    int I = N - 2;
    do
      --I;
    while (I != Cut && D.Digits[size_t(I)] == '9');
    if (I == Cut) Dig = '9';
  }
  if (Dig < '5') {
    D.Digits.resize(size_t(Cut));
    return;
  }
  int I = Cut - 1;
  while (I >= 0 && D.Digits[size_t(I)] == '9')
    --I;
  if (I < 0) {
    D.Digits.assign(1, '1');
    ++D.Exp;
    return;
  }
  ++D.Digits[size_t(I)];
  D.Digits.resize(size_t(I) + 1);
}

} // namespace

TShownFloat ShownDouble(double V, int Sig) {
  TShownFloat F;
  F.Negative = std::signbit(V);
  if (V != 0) F.Digits = PlatformDigits(std::fabs(V), Sig);
  F.ExpDigits = Sig > 17 ? 4 : 3;
  return F;
}

TShownFloat ShownCurrency(Currency C) {
  TShownFloat F;
  F.Negative = C.Scaled < 0;
  F.NearHalf = false;
  const uint64_t U = F.Negative ? 0ULL - uint64_t(C.Scaled) : uint64_t(C.Scaled);
  if (U == 0) return F;
  std::string T = std::to_string(U);
  F.Digits.Exp = int(T.size()) - 4;
  while (T.back() == '0')
    T.pop_back();
  F.Digits.Digits = std::move(T);
  return F;
}

// The integer digits ("" when the integer part is zero) and exactly Frac
// fraction digits of D.
void FixedParts(const TDecimal& D, int Frac, std::string& Int, std::string& FracText) {
  Int.clear();
  FracText.clear();
  const int N = int(D.Digits.size());
  for (int I = 0; I < D.Exp; ++I)
    Int += I < N ? D.Digits[size_t(I)] : '0';
  for (int J = 0; J < Frac; ++J) {
    const int Pos = D.Exp + J;
    FracText += Pos >= 0 && Pos < N ? D.Digits[size_t(Pos)] : '0';
  }
}

namespace {

std::string GroupDigits(std::string_view Int, char Sep) {
  std::string R;
  R.reserve(Int.size() + Int.size() / 3);
  for (size_t I = 0; I < Int.size(); ++I) {
    R += Int[I];
    const size_t Right = Int.size() - 1 - I;
    if (Right > 0 && Right % 3 == 0) R += Sep;
  }
  return R;
}

} // namespace

// Infinite and NaN values print as the platform's runtime does.
bool SpecialFloatText(double V, std::string& Out) {
  if (std::isnan(V)) {
    Out = "Nan";
    return true;
  }
  if (std::isinf(V)) {
    Out = V > 0 ? "+Inf" : "-Inf";
    return true;
  }
  return false;
}

namespace {

int Clamp(int V, int Lo, int Hi) {
  return V < Lo ? Lo : V > Hi ? Hi : V;
}

} // namespace

// ============================================================================
// FloatToStrF
// ============================================================================

namespace {

std::string FormatGeneral(const TShownFloat& F, int Precision, const TFormatSettings& FS) {
  Precision = Clamp(Precision, 2, 15);
  TDecimal D = F.Digits;
  RoundShown(D, Precision, F.NearHalf);
  StripTrailingZeros(D);
  if (D.Digits.empty()) return "0";
  std::string R;
  if (F.Negative) R += '-';
  const int N = int(D.Digits.size());
  if (D.Exp > Precision || D.Exp < -4) {
    R += D.Digits[0];
    if (N > 1) {
      R += FS.DecimalSeparator;
      R.append(D.Digits, 1);
    }
    R += 'E';
    const int E = D.Exp - 1;
    if (E < 0) R += '-';
    R += std::to_string(E < 0 ? -E : E);
  } else if (D.Exp <= 0) {
    R += '0';
    R += FS.DecimalSeparator;
    R.append(size_t(-D.Exp), '0');
    R += D.Digits;
  } else {
    R.append(D.Digits, 0, size_t(std::min(N, D.Exp)));
    if (D.Exp > N) R.append(size_t(D.Exp - N), '0');
    if (N > D.Exp) {
      R += FS.DecimalSeparator;
      R.append(D.Digits, size_t(D.Exp));
    }
  }
  return R;
}

std::string FormatExponent(const TShownFloat& F, int Precision, int Digits,
                           const TFormatSettings& FS) {
  Precision = Clamp(Precision, 2, 15);
  Digits = Clamp(Digits, 0, 4);
  TDecimal D = F.Digits;
  RoundShown(D, Precision, F.NearHalf);
  std::string Digs = D.Digits;
  Digs.resize(size_t(Precision), '0');
  std::string R;
  if (F.Negative && !D.Digits.empty()) R += '-';
  R += Digs[0];
  R += FS.DecimalSeparator;
  R.append(Digs, 1);
  const int E = D.Digits.empty() ? 0 : D.Exp - 1;
  // With no exponent digits asked for, a zero exponent is left out (9,51).
  if (Digits == 0 && E == 0) return R;
  R += 'E';
  R += E < 0 ? '-' : '+';
  const std::string ET = std::to_string(E < 0 ? -E : E);
  if (int(ET.size()) < Digits) R.append(size_t(Digits) - ET.size(), '0');
  R += ET;
  return R;
}

// Fixed notation with Digits decimals, rounded half up from the digits the
// conversion works from; a value that rounds to zero loses its sign.
// A fixed text longer than 255 characters comes out in exponent form with two
// digits (1,0E+308), as the platform writes it.
std::string FormatFixed(const TShownFloat& F, int Digits, bool Group, const TFormatSettings& FS,
                        bool& Negative) {
  TDecimal D = F.Digits;
  RoundShown(D, D.Exp + Digits, F.NearHalf);
  Negative = F.Negative && D.Digits.find_first_not_of('0') != std::string::npos;
  if (int(F.Negative) + std::max(D.Exp, 1) + (Digits > 0 ? Digits + 1 : 0) > 255) {
    Negative = F.Negative;
    TShownFloat Abs = F;
    Abs.Negative = false;
    return FormatExponent(Abs, 2, F.ExpDigits, FS);
  }
  std::string Int, Frac;
  FixedParts(D, Digits, Int, Frac);
  if (Int.empty()) Int.assign(1, '0');
  std::string R = Group ? GroupDigits(Int, FS.ThousandSeparator) : Int;
  if (Digits > 0) {
    R += FS.DecimalSeparator;
    R += Frac;
  }
  return R;
}

std::string FormatCurrencyText(const TShownFloat& F, int Digits, const TFormatSettings& FS) {
  bool Neg = false;
  const std::string N = FormatFixed(F, Digits, true, FS, Neg);
  const std::string& C = FS.CurrencyString;
  if (!Neg) {
    switch (FS.CurrencyFormat) {
    case 1:
      return N + C;
    case 2:
      return C + " " + N;
    case 3:
      return N + " " + C;
    default:
      return C + N;
    }
  }
  switch (FS.NegCurrFormat) {
  case 1:
    return "-" + C + N;
  case 2:
    return C + "-" + N;
  case 3:
    return C + N + "-";
  case 4:
    return "(" + N + C + ")";
  case 5:
    return "-" + N + C;
  case 6:
    return N + "-" + C;
  case 7:
    return N + C + "-";
  case 8:
    return "-" + N + " " + C;
  case 9:
    return "-" + C + " " + N;
  case 10:
    return N + " " + C + "-";
  case 11:
    return C + " " + N + "-";
  case 12:
    return C + " -" + N;
  case 13:
    return N + "- " + C;
  case 14:
    return "(" + C + " " + N + ")";
  case 15:
    return "(" + N + " " + C + ")";
  default:
    return "(" + C + N + ")";
  }
}

} // namespace

// FloatToStrF's layouts of a finite number. Digits of -1 asks for the
// default: 2 decimals, or the currency's decimals.
std::string ShownFloatText(const TShownFloat& F, TFloatFormat Format, int Precision, int Digits,
                           const TFormatSettings& FS) {
  switch (Format) {
  case TFloatFormat::ffGeneral:
    return FormatGeneral(F, Precision, FS);
  case TFloatFormat::ffExponent:
    return FormatExponent(F, Precision, Digits, FS);
  case TFloatFormat::ffCurrency:
    return FormatCurrencyText(F, Digits == -1 ? FS.CurrencyDecimals : Clamp(Digits, 0, 18), FS);
  case TFloatFormat::ffFixed:
  case TFloatFormat::ffNumber: {
    const bool Number = Format == TFloatFormat::ffNumber;
    Digits = Digits == -1 ? 2 : Clamp(Digits, 0, Number ? 17 : 18);
    bool Neg = false;
    const std::string R = FormatFixed(F, Digits, Number, FS, Neg);
    return Neg ? "-" + R : R;
  }
  }
  return FormatGeneral(F, Precision, FS);
}

} // namespace floattext

// ============================================================================
// FloatToStr, FloatToStrF, CurrToStr
// ============================================================================

std::string FloatToStr(double V) {
  return FloatToStr(V, *DefaultFormatSettings());
}

std::string FloatToStr(double V, const TFormatSettings& FS) {
  std::string Special;
  if (floattext::SpecialFloatText(V, Special)) return Special;
  return floattext::FormatGeneral(floattext::ShownDouble(V, 17), 15, FS);
}

std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(V, Format, Precision, Digits, *DefaultFormatSettings());
}

std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& FS) {
  std::string Special;
  if (floattext::SpecialFloatText(V, Special)) return Special;
  return floattext::ShownFloatText(floattext::ShownDouble(V, 17), Format, Precision, Digits, FS);
}

std::string CurrToStr(Currency V) {
  return CurrToStr(V, *DefaultFormatSettings());
}

std::string CurrToStr(Currency V, const TFormatSettings& FS) {
  // Exact from the scaled integer: no binary rounding for four decimals.
  const bool Neg = V.Scaled < 0;
  const uint64_t U = Neg ? 0ULL - uint64_t(V.Scaled) : uint64_t(V.Scaled);
  std::string R = Neg ? "-" : "";
  R += std::to_string(U / uint64_t(Currency::Scale));
  std::string Frac = std::to_string(U % uint64_t(Currency::Scale));
  Frac.insert(0, 4 - Frac.size(), '0');
  while (!Frac.empty() && Frac.back() == '0')
    Frac.pop_back();
  if (!Frac.empty()) {
    R += FS.DecimalSeparator;
    R += Frac;
  }
  return R;
}

} // namespace kx
