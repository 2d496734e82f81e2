#include "base/SysUtils.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kx {

namespace {

// ============================================================================
// Decimal digits of a double
// ============================================================================

// A finite non-negative number as decimal digits: value = 0.Digits x 10^Exp,
// Digits without leading or trailing zeros (empty for zero).
struct TDecimal {
  std::string Digits;
  int Exp = 0;
};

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
TDecimal ToDecimal(double AbsV, int Sig, bool TiesUp = false) {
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
    R.Digits = "1";
    ++R.Exp;
  } else {
    ++R.Digits[size_t(I)];
    R.Digits.resize(size_t(I) + 1);
  }
  return R;
}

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
    D.Digits = "1";
    ++D.Exp;
    return;
  }
  ++D.Digits[size_t(I)];
  D.Digits.resize(size_t(I) + 1);
}

// A number as the float conversions see it: its sign and its digits, from a
// double (17 digits), from the extended number Format receives (21 digits)
// or exactly from a currency's scaled integer.
struct TShownFloat {
  bool Negative = false;
  TDecimal Digits; // empty for zero
  bool NearHalf = true;
  int ExpDigits = 3; // of the exponent form a too long fixed text takes
};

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

int Clamp(int V, int Lo, int Hi) {
  return V < Lo ? Lo : V > Hi ? Hi : V;
}

// ============================================================================
// FloatToStrF
// ============================================================================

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
  if (Int.empty()) Int = "0";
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

// ============================================================================
// FormatFloat patterns
// ============================================================================

enum class TPatKind { Literal, Digit, Point, Exponent };

struct TPatToken {
  TPatKind Kind;
  std::string Text;      // Literal: the text; Exponent: "E" or "e"
  bool Zero = false;     // Digit: "0" (required) rather than "#"
  bool PlusSign = false; // Exponent: "E+" prints the sign of positive exponents
  int ExpDigits = 0;     // Exponent: minimum digits
};

struct TPattern {
  std::vector<TPatToken> Tokens;
  int IntPlaces = 0;     // digit placeholders before the decimal point
  int FirstIntZero = -1; // index of the first "0" among them
  int FracPlaces = 0;    // digit placeholders after the decimal point
  int MinFrac = 0;       // up to and including the last "0" after the point
  bool HasPoint = false;
  bool HasExponent = false;
  bool Group = false;
};

// Splits at ";" outside quoted text; at most three sections count.
std::vector<std::string_view> SplitSections(std::string_view P) {
  std::vector<std::string_view> R;
  size_t Start = 0;
  char Quote = 0;
  for (size_t I = 0; I < P.size(); ++I) {
    const char C = P[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == ';') {
      R.push_back(P.substr(Start, I - Start));
      Start = I + 1;
      if (R.size() == 3) return R;
    }
  }
  R.push_back(P.substr(Start));
  if (R.size() > 3) R.resize(3);
  return R;
}

TPattern ParsePattern(std::string_view S) {
  TPattern P;
  auto AddLiteral = [&P](std::string_view Text) {
    if (Text.empty()) return;
    if (!P.Tokens.empty() && P.Tokens.back().Kind == TPatKind::Literal)
      P.Tokens.back().Text += Text;
    else
      P.Tokens.push_back({TPatKind::Literal, std::string(Text)});
  };
  for (size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '\'' || C == '"') {
      size_t End = S.find(C, I + 1);
      if (End == std::string_view::npos) End = S.size();
      AddLiteral(S.substr(I + 1, End - I - 1));
      I = End;
      continue;
    }
    if ((C == '0' || C == '#') && !P.HasExponent) {
      TPatToken T{TPatKind::Digit, {}};
      T.Zero = C == '0';
      if (!P.HasPoint) {
        if (T.Zero && P.FirstIntZero < 0) P.FirstIntZero = P.IntPlaces;
        ++P.IntPlaces;
      } else {
        ++P.FracPlaces;
        if (T.Zero) P.MinFrac = P.FracPlaces;
      }
      P.Tokens.push_back(std::move(T));
      continue;
    }
    if (C == '.' && !P.HasExponent) {
      if (!P.HasPoint) P.Tokens.push_back({TPatKind::Point, {}});
      P.HasPoint = true;
      continue;
    }
    if (C == ',' && !P.HasExponent) {
      P.Group = true;
      continue;
    }
    if ((C == 'E' || C == 'e') && !P.HasExponent && I + 2 < S.size() &&
        (S[I + 1] == '+' || S[I + 1] == '-') && S[I + 2] == '0') {
      TPatToken T{TPatKind::Exponent, std::string(1, C)};
      T.PlusSign = S[I + 1] == '+';
      size_t J = I + 2;
      while (J < S.size() && S[J] == '0')
        ++J;
      T.ExpDigits = int(J - I - 2);
      P.Tokens.push_back(std::move(T));
      P.HasExponent = true;
      I = J - 1;
      continue;
    }
    AddLiteral(S.substr(I, 1));
  }
  return P;
}

// Writes the pattern's tokens with the integer digits Int (already padded to
// the required places), the fraction digits Frac and the exponent E.
std::string RenderPattern(const TPattern& P, const std::string& Int, const std::string& Frac, int E,
                          bool Group, const TFormatSettings& FS) {
  std::string R;
  const int L = int(Int.size());
  auto EmitInt = [&](int I) {
    R += Int[size_t(I)];
    const int Right = L - 1 - I;
    if (Group && Right > 0 && Right % 3 == 0) R += FS.ThousandSeparator;
  };
  int IntIndex = 0;
  int FracIndex = 0;
  bool PointSeen = false;
  for (const TPatToken& T : P.Tokens) {
    switch (T.Kind) {
    case TPatKind::Literal:
      R += T.Text;
      break;
    case TPatKind::Digit:
      if (!PointSeen) {
        // The first placeholder takes every digit the places to its right cannot hold.
        const int First = L - P.IntPlaces + IntIndex;
        if (IntIndex == 0)
          for (int I = 0; I <= First && I < L; ++I)
            EmitInt(I);
        else if (First >= 0)
          EmitInt(First);
        ++IntIndex;
      } else {
        if (FracIndex < int(Frac.size())) R += Frac[size_t(FracIndex)];
        ++FracIndex;
      }
      break;
    case TPatKind::Point:
      PointSeen = true;
      if (P.IntPlaces == 0)
        for (int I = 0; I < L; ++I)
          EmitInt(I);
      if (!Frac.empty()) R += FS.DecimalSeparator;
      break;
    case TPatKind::Exponent: {
      R += T.Text;
      if (E < 0)
        R += '-';
      else if (T.PlusSign)
        R += '+';
      const std::string ET = std::to_string(E < 0 ? -E : E);
      if (int(ET.size()) < T.ExpDigits) R.append(size_t(T.ExpDigits) - ET.size(), '0');
      R += ET;
      break;
    }
    }
  }
  return R;
}

std::string FormatSection(const TPattern& P, double AbsV, const TFormatSettings& FS) {
  // Patterns round the 17-digit form, so 2.675 (really 2.67499999...) gives
  // 2.67 under "0.00" and 1.115 (1.11499999999999999) gives 1.12, as the
  // platform's FormatFloat does.
  TDecimal D = ToDecimal(AbsV, 17, true);
  std::string Int, Frac;
  if (P.HasExponent) {
    const int N = std::max(1, P.IntPlaces + P.FracPlaces);
    RoundToDigits(D, N);
    std::string Digs = D.Digits;
    Digs.resize(size_t(N), '0');
    const int E = D.Digits.empty() ? 0 : D.Exp - P.IntPlaces;
    Int = Digs.substr(0, size_t(P.IntPlaces));
    Frac = Digs.substr(size_t(P.IntPlaces), size_t(P.FracPlaces));
    const int MinInt =
        std::max(P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero, P.IntPlaces > 0 ? 1 : 0);
    size_t Lead = 0;
    while (Lead < Int.size() && int(Int.size() - Lead) > MinInt && Int[Lead] == '0')
      ++Lead;
    Int.erase(0, Lead);
    while (int(Frac.size()) > P.MinFrac && Frac.back() == '0')
      Frac.pop_back();
    return RenderPattern(P, Int, Frac, E, false, FS);
  }
  RoundToDigits(D, D.Exp + P.FracPlaces);
  FixedParts(D, P.FracPlaces, Int, Frac);
  while (int(Frac.size()) > P.MinFrac && Frac.back() == '0')
    Frac.pop_back();
  const int MinInt = P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero;
  if (int(Int.size()) < MinInt) Int.insert(0, size_t(MinInt) - Int.size(), '0');
  return RenderPattern(P, Int, Frac, 0, P.Group, FS);
}

// ============================================================================
// Text helpers
// ============================================================================

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

char AsciiLower(char C) {
  return C >= 'A' && C <= 'Z' ? char(C + 32) : C;
}

bool StartsWithNoCase(std::string_view S, size_t Pos, std::string_view Word) {
  if (Word.empty() || Pos + Word.size() > S.size()) return false;
  for (size_t I = 0; I < Word.size(); ++I)
    if (AsciiLower(S[Pos + I]) != AsciiLower(Word[I])) return false;
  return true;
}

// Conversion errors quote the text as the platform's runtime does: "abc".
std::string Quoted(std::string_view S) {
  return "\"" + std::string(S) + "\"";
}

} // namespace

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
  while (I < S.size() && IsBlank(S[I]))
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
  if (!TryStrToInt(S, V)) throw EConvertError(Quoted(S) + " is an invalid integer");
  return V;
}

int64_t StrToInt64(std::string_view S) {
  int64_t V = 0;
  if (!TryStrToInt64(S, V)) throw EConvertError(Quoted(S) + " is an invalid integer");
  return V;
}

int32_t StrToIntDef(std::string_view S, int32_t Def) {
  int32_t V = 0;
  return TryStrToInt(S, V) ? V : Def;
}

// ============================================================================
// Floats
// ============================================================================

std::string FloatToStr(double V) {
  return FloatToStr(V, *DefaultFormatSettings());
}

std::string FloatToStr(double V, const TFormatSettings& FS) {
  std::string Special;
  if (SpecialFloatText(V, Special)) return Special;
  return FormatGeneral(ShownDouble(V, 17), 15, FS);
}

std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(V, Format, Precision, Digits, *DefaultFormatSettings());
}

std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& FS) {
  std::string Special;
  if (SpecialFloatText(V, Special)) return Special;
  return ShownFloatText(ShownDouble(V, 17), Format, Precision, Digits, FS);
}

namespace {

// A pattern split into its sections, each parsed when first used: a grid
// formats every cell of a column with the same pattern.
struct TCompiledFormat {
  std::string Pattern;
  std::vector<std::string> Sections;
  std::optional<TPattern> Parsed[3];
};

// The last few patterns of this thread (no lock: each thread its own).
TCompiledFormat& CompiledFormat(std::string_view Pattern) {
  constexpr size_t Kept = 16;
  thread_local std::vector<TCompiledFormat> Cache;
  thread_local size_t Next = 0;
  for (TCompiledFormat& C : Cache)
    if (C.Pattern == Pattern) return C;
  TCompiledFormat C;
  C.Pattern = std::string(Pattern);
  for (std::string_view S : SplitSections(Pattern))
    C.Sections.emplace_back(S);
  if (Cache.size() < Kept) {
    Cache.reserve(Kept);
    Cache.push_back(std::move(C));
    return Cache.back();
  }
  const size_t At = Next;
  Next = (Next + 1) % Kept;
  Cache[At] = std::move(C);
  return Cache[At];
}

} // namespace

std::string FormatFloat(std::string_view Pattern, double V) {
  return FormatFloat(Pattern, V, *DefaultFormatSettings());
}

std::string FormatFloat(std::string_view Pattern, double V, const TFormatSettings& FS) {
  std::string Special;
  if (SpecialFloatText(V, Special)) return Special;
  TCompiledFormat& C = CompiledFormat(Pattern);
  const size_t Count = C.Sections.size();
  size_t Index = 0;
  bool Minus = false;
  if (V == 0) {
    Index = Count >= 3 ? 2 : 0;
  } else if (V < 0) {
    Index = Count >= 2 ? 1 : 0;
    Minus = Index == 0;
  }
  // An empty section shows the value as FloatToStr does, sign included.
  if (C.Sections[Index].empty()) return FloatToStr(V, FS);
  if (!C.Parsed[Index]) C.Parsed[Index] = ParsePattern(C.Sections[Index]);
  const TPattern& P = *C.Parsed[Index];
  // Fixed notation stops where a double has no more integer digits to show.
  if (!P.HasExponent && std::fabs(V) >= 1e17) return FloatToStr(V, FS);
  const std::string Body = FormatSection(P, std::fabs(V), FS);
  // A negative value that rounds to nothing under its section prints as a
  // zero (the zero section, else the first) and carries no sign: "#.#;-#.#"
  // of -0.04 is no lone "-", "0.0" of -0.04 no "-0,0".
  if (V < 0 && P.IntPlaces + P.FracPlaces > 0 &&
      Body.find_first_of("123456789") == std::string::npos)
    return FormatFloat(Pattern, 0.0, FS);
  return Minus ? "-" + Body : Body;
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
  S = TrimBlanks(S);
  size_t I = 0;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) N.Negative = S[I++] == '-';
  bool Point = false;
  N.PointPos = -1;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    if (IsDigit(C)) {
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
    if (I >= S.size() || !IsDigit(S[I])) return false;
    int64_t E = 0;
    for (; I < S.size() && IsDigit(S[I]); ++I)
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
  if (!TryStrToFloat(S, V)) throw EConvertError(Quoted(S) + " is an invalid float");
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

// ============================================================================
// FormatDateTime
// ============================================================================

namespace {

struct TDateParts {
  int Year, Month, Day, Hour, Min, Sec, MSec, WeekDay;
  // "c" leaves out a time that shows as midnight: milliseconds do not count.
  bool HasTime() const { return Hour != 0 || Min != 0 || Sec != 0; }
};

TDateParts DecodeParts(TDateTime D) {
  TDateParts P{};
  DecodeDateTime(D, P.Year, P.Month, P.Day, P.Hour, P.Min, P.Sec, P.MSec);
  P.WeekDay = DayOfWeek(D);
  return P;
}

void AppendNumber(std::string& Out, int V, int Width) {
  const std::string T = std::to_string(V);
  if (int(T.size()) < Width) Out.append(size_t(Width) - T.size(), '0');
  Out += T;
}

// Length of the run of the same letter (either case) at Pos.
size_t RunLength(std::string_view S, size_t Pos) {
  const char C = AsciiLower(S[Pos]);
  size_t N = 1;
  while (Pos + N < S.size() && AsciiLower(S[Pos + N]) == C)
    ++N;
  return N;
}

// The am/pm marker that starts at Pos: its length, or 0.
size_t AmPmLength(std::string_view S, size_t Pos) {
  if (StartsWithNoCase(S, Pos, "am/pm")) return 5;
  if (StartsWithNoCase(S, Pos, "a/p")) return 3;
  if (StartsWithNoCase(S, Pos, "ampm")) return 4;
  return 0;
}

// An hour token uses the 12-hour clock when an am/pm marker follows it.
bool AmPmFollows(std::string_view S, size_t Pos) {
  for (size_t I = Pos; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '\'' || C == '"') {
      const size_t End = S.find(C, I + 1);
      if (End == std::string_view::npos) return false;
      I = End;
      continue;
    }
    if (AmPmLength(S, I) > 0) return true;
  }
  return false;
}

// Nested formats (c, ddddd, t, ...) may name each other; this depth stops a
// settings text that names itself.
constexpr int MaxFormatDepth = 3;

// An "m" means minutes right after an hour, and everywhere in a time format
// (TimeOnly: the formats "t", "tt" and "c" name). Only a blank or another
// format letter ends an hour's context: quoted text, separators, other
// characters and am/pm markers leave it, so "hh.mm", "hh-mm" and
// 'hh"h"mm' show minutes while "hh mm" shows the month.
void FormatDateParts(std::string& Out, std::string_view F, const TDateParts& P,
                     const TFormatSettings& FS, int Depth, bool TimeOnly = false) {
  if (Depth > MaxFormatDepth) return;
  bool AfterHour = false;
  for (size_t I = 0; I < F.size();) {
    const char C = F[I];
    const char L = AsciiLower(C);
    if (C == '\'' || C == '"') {
      size_t End = F.find(C, I + 1);
      if (End == std::string_view::npos) End = F.size();
      Out.append(F.substr(I + 1, End - I - 1));
      I = End + 1;
      continue;
    }
    if (const size_t A = AmPmLength(F, I)) {
      const bool Pm = P.Hour >= 12;
      if (A == 4)
        Out += Pm ? FS.TimePMString : FS.TimeAMString;
      else if (A == 5)
        Out.append(F.substr(Pm ? I + 3 : I, 2)); // the case as written
      else
        Out += F[Pm ? I + 2 : I];
      I += A;
      continue;
    }
    if (C == '/' || C == ':') {
      Out += C == '/' ? FS.DateSeparator : FS.TimeSeparator;
      ++I;
      continue;
    }
    const size_t N = (L == 'd' || L == 'm' || L == 'y' || L == 'h' || L == 'n' || L == 's' ||
                      L == 'z' || L == 't' || L == 'c')
                         ? RunLength(F, I)
                         : 0;
    if (N == 0) {
      if (C == ' ') AfterHour = false;
      Out += C;
      ++I;
      continue;
    }
    switch (L) {
    case 'c':
      FormatDateParts(Out, FS.ShortDateFormat, P, FS, Depth + 1);
      if (P.HasTime()) {
        Out += ' ';
        FormatDateParts(Out, FS.LongTimeFormat, P, FS, Depth + 1, true);
      }
      AfterHour = false;
      I += N; // "cc" is one field, as the platform reads it
      continue;
    case 'd':
      if (N == 1 || N == 2)
        AppendNumber(Out, P.Day, int(N));
      else if (N == 3)
        Out += FS.ShortDayNames[P.WeekDay - 1];
      else if (N == 4)
        Out += FS.LongDayNames[P.WeekDay - 1];
      else if (N == 5)
        FormatDateParts(Out, FS.ShortDateFormat, P, FS, Depth + 1);
      else
        FormatDateParts(Out, FS.LongDateFormat, P, FS, Depth + 1);
      break;
    case 'm':
      if (AfterHour || TimeOnly)
        AppendNumber(Out, P.Min, N >= 2 ? 2 : 1);
      else if (N <= 2)
        AppendNumber(Out, P.Month, int(N));
      else if (N == 3)
        Out += FS.ShortMonthNames[P.Month - 1];
      else
        Out += FS.LongMonthNames[P.Month - 1];
      break;
    case 'y':
      if (N <= 2)
        AppendNumber(Out, P.Year % 100, 2);
      else
        AppendNumber(Out, P.Year, 4);
      break;
    case 'h': {
      int H = P.Hour;
      if (AmPmFollows(F, I + N)) {
        H %= 12;
        if (H == 0) H = 12;
      }
      AppendNumber(Out, H, N >= 2 ? 2 : 1);
      break;
    }
    case 'n':
      AppendNumber(Out, P.Min, N >= 2 ? 2 : 1);
      break;
    case 's':
      AppendNumber(Out, P.Sec, N >= 2 ? 2 : 1);
      break;
    case 'z':
      AppendNumber(Out, P.MSec, N >= 2 ? 3 : 1);
      break;
    case 't':
      FormatDateParts(Out, N >= 2 ? FS.LongTimeFormat : FS.ShortTimeFormat, P, FS, Depth + 1, true);
      break;
    }
    AfterHour = L == 'h';
    I += N;
  }
}

} // namespace

std::string FormatDateTime(std::string_view Pattern, TDateTime D) {
  return FormatDateTime(Pattern, D, *DefaultFormatSettings());
}

std::string FormatDateTime(std::string_view Pattern, TDateTime D, const TFormatSettings& FS) {
  const TDateParts P = DecodeParts(D);
  std::string Out;
  FormatDateParts(Out, Pattern.empty() ? std::string_view("c") : Pattern, P, FS, 0);
  return Out;
}

std::string DateToStr(TDateTime D) {
  return DateToStr(D, *DefaultFormatSettings());
}
std::string TimeToStr(TDateTime D) {
  return TimeToStr(D, *DefaultFormatSettings());
}
std::string DateTimeToStr(TDateTime D) {
  return DateTimeToStr(D, *DefaultFormatSettings());
}

std::string DateToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("ddddd", D, FS);
}

std::string TimeToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("tt", D, FS);
}

std::string DateTimeToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("c", D, FS);
}

// ============================================================================
// Reading dates and times
// ============================================================================

namespace {

// Reads up to MaxDigits decimal digits at Pos.
bool ScanInt(std::string_view S, size_t& Pos, int& V, size_t& Len, size_t MaxDigits = 9) {
  const size_t Start = Pos;
  V = 0;
  while (Pos < S.size() && IsDigit(S[Pos]) && Pos - Start < MaxDigits) {
    V = V * 10 + (S[Pos] - '0');
    ++Pos;
  }
  Len = Pos - Start;
  return Len > 0 && (Pos >= S.size() || !IsDigit(S[Pos]));
}

int CurrentYear(int& Month) {
  int Y, D;
  DecodeDate(Date(), Y, Month, D);
  return Y;
}

// The order of day, month and year in a short date format, e.g. "dmy".
std::string DateOrder(std::string_view F) {
  std::string Order;
  for (size_t I = 0; I < F.size(); ++I) {
    const char C = F[I];
    if (C == '\'' || C == '"') {
      const size_t End = F.find(C, I + 1);
      if (End == std::string_view::npos) break;
      I = End;
      continue;
    }
    const char L = AsciiLower(C);
    if ((L == 'd' || L == 'm' || L == 'y') && Order.find(L) == std::string::npos) Order += L;
  }
  for (char L : std::string_view("dmy"))
    if (Order.find(L) == std::string::npos) Order += L;
  return Order;
}

// The platform reads a date ignoring every blank unless the date separator is
// a blank: "01. 02. 2024" is 1 February 2024, and "1 2.3.2024" the 12th.
bool ScanDate(std::string_view Text, const TFormatSettings& FS, TDateTime& D) {
  std::string Packed;
  if (FS.DateSeparator != ' ') {
    Packed.reserve(Text.size());
    for (char C : Text)
      if (C != ' ') Packed += C;
    Text = Packed;
  }
  const std::string_view S = TrimBlanks(Text);
  int Values[3];
  size_t Lens[3];
  int Count = 0;
  size_t Pos = 0;
  while (Count < 3) {
    if (!ScanInt(S, Pos, Values[Count], Lens[Count])) return false;
    ++Count;
    if (Pos >= S.size()) break;
    if (S[Pos] != FS.DateSeparator) return false;
    ++Pos; // a separator after the last number is allowed
    if (Pos >= S.size()) break;
  }
  if (Pos != S.size()) return false;
  int CurMonth = 0;
  const int CurYear = CurrentYear(CurMonth);
  int Year = CurYear, Month = CurMonth, Day = 0;
  size_t YearLen = 4;
  const std::string Order = DateOrder(FS.ShortDateFormat);
  if (Count == 1) {
    Day = Values[0];
  } else if (Count == 2) {
    const bool DayFirst = Order.find('d') < Order.find('m');
    Day = Values[DayFirst ? 0 : 1];
    Month = Values[DayFirst ? 1 : 0];
  } else {
    for (int I = 0; I < 3; ++I) {
      switch (Order[size_t(I)]) {
      case 'd':
        Day = Values[I];
        break;
      case 'm':
        Month = Values[I];
        break;
      default:
        Year = Values[I];
        YearLen = Lens[I];
      }
    }
  }
  if (YearLen <= 2) {
    // Two-digit years fall in the window of years around the current one.
    const int Window = FS.TwoDigitYearCenturyWindow;
    const int Base = CurYear - Window;
    Year += Base / 100 * 100;
    if (Window > 0 && Year < Base) Year += 100;
  }
  return TryEncodeDate(Year, Month, Day, D);
}

// Blanks may stand before and after each number and separator of a time
// ("1: 02", "01 : 02"), as the platform reads it, but not inside a number.
bool ScanTime(std::string_view S, const TFormatSettings& FS, TDateTime& T) {
  S = TrimBlanks(S);
  size_t Pos = 0, Len = 0;
  auto SkipBlanks = [&S, &Pos] {
    while (Pos < S.size() && S[Pos] == ' ')
      ++Pos;
  };
  // The separator Sep (or Alt) after blanks, and the blanks after it.
  auto Separator = [&](char Sep, char Alt) {
    const size_t Start = Pos;
    SkipBlanks();
    if (Pos < S.size() && (S[Pos] == Sep || S[Pos] == Alt)) {
      ++Pos;
      SkipBlanks();
      return true;
    }
    Pos = Start;
    return false;
  };
  int Hour = 0, Min = 0, Sec = 0, MSec = 0;
  if (!ScanInt(S, Pos, Hour, Len, 4)) return false;
  if (Separator(FS.TimeSeparator, FS.TimeSeparator)) {
    if (!ScanInt(S, Pos, Min, Len, 4)) return false;
    if (Separator(FS.TimeSeparator, FS.TimeSeparator)) {
      if (!ScanInt(S, Pos, Sec, Len, 4)) return false;
      if (Separator(FS.DecimalSeparator, '.')) {
        // The milliseconds as the number written, as "z" prints them.
        if (!ScanInt(S, Pos, MSec, Len, 3)) return false;
      }
    }
  }
  while (Pos < S.size() && IsBlank(S[Pos]))
    ++Pos;
  if (Pos < S.size()) {
    const std::string_view Rest = S.substr(Pos);
    auto Is = [&Rest](std::string_view W) {
      return !W.empty() && Rest.size() == W.size() && StartsWithNoCase(Rest, 0, W);
    };
    const bool Am = Is(FS.TimeAMString) || Is("AM");
    const bool Pm = !Am && (Is(FS.TimePMString) || Is("PM"));
    if (!Am && !Pm) return false;
    if (Hour > 12) return false;
    if (Pm && Hour < 12) Hour += 12;
    if (Am && Hour == 12) Hour = 0;
  }
  return TryEncodeTime(Hour, Min, Sec, MSec, T);
}

TDateTime JoinDateTime(TDateTime D, TDateTime T) {
  return D >= 0 ? D + T : D - T;
}

} // namespace

bool TryStrToDate(std::string_view S, TDateTime& D) {
  return ScanDate(S, *DefaultFormatSettings(), D);
}

bool TryStrToDate(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  return ScanDate(S, FS, D);
}

bool TryStrToTime(std::string_view S, TDateTime& D) {
  return ScanTime(S, *DefaultFormatSettings(), D);
}

bool TryStrToTime(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  return ScanTime(S, FS, D);
}

bool TryStrToDateTime(std::string_view S, TDateTime& D) {
  return TryStrToDateTime(S, D, *DefaultFormatSettings());
}

bool TryStrToDateTime(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  S = TrimBlanks(S);
  // Within a date and time the time needs its separator: "5 6" is no 5th at
  // 06:00, and "13" alone is a date.
  auto ScanTimePart = [&FS](std::string_view T, TDateTime& Out) {
    return T.find(FS.TimeSeparator) != std::string_view::npos && ScanTime(T, FS, Out);
  };
  const size_t Blank = S.find_first_of(" \t");
  if (Blank == std::string_view::npos) return ScanDate(S, FS, D) || ScanTimePart(S, D);
  TDateTime Day = 0, Time = 0;
  if (!ScanDate(S.substr(0, Blank), FS, Day)) return ScanTimePart(S, D);
  if (!ScanTimePart(S.substr(Blank), Time)) return false;
  D = JoinDateTime(Day, Time);
  return true;
}

TDateTime StrToDate(std::string_view S) {
  TDateTime D = 0;
  if (!TryStrToDate(S, D)) throw EConvertError(Quoted(S) + " is not a valid date format");
  return D;
}

TDateTime StrToTime(std::string_view S) {
  TDateTime D = 0;
  if (!TryStrToTime(S, D)) throw EConvertError(Quoted(S) + " is not a valid time");
  return D;
}

// The error names the part that failed, as the platform's does: the date
// before the first blank, else the time after it; a text without a blank is
// a time when it holds the time separator.
TDateTime StrToDateTime(std::string_view S) {
  TDateTime D = 0;
  if (TryStrToDateTime(S, D)) return D;
  const TFormatSettings& FS = *DefaultFormatSettings();
  const std::string_view T = TrimBlanks(S);
  const size_t Blank = T.find_first_of(" \t");
  if (Blank == std::string_view::npos) {
    if (T.find(FS.TimeSeparator) != std::string_view::npos) StrToTime(T);
    StrToDate(T);
    throw EConvertError(Quoted(S) + " is not a valid date format");
  }
  const std::string_view Day = T.substr(0, Blank);
  if (!TryStrToDate(Day, D) && Day.find(FS.TimeSeparator) == std::string_view::npos) StrToDate(Day);
  StrToTime(TrimBlanks(T.substr(Blank)));
  throw EConvertError(Quoted(S) + " is not a valid date format");
}

// ============================================================================
// Format
// ============================================================================

namespace {

// Widths and precisions beyond this are a faulty format, not a wish for
// megabytes of blanks.
constexpr int64_t MaxFormatWidth = 1 << 20;

class TFormatter {
public:
  TFormatter(std::string_view Fmt, const Variant* Args, size_t Count, const TFormatSettings& FS,
             const std::vector<bool>* Int32 = nullptr)
      : FFmt(Fmt), FArgs(Args), FCount(Count), FFS(FS), FInt32(Int32) {}

  std::string Run() {
    for (size_t I = 0; I < FFmt.size();) {
      const size_t Pct = FFmt.find('%', I);
      if (Pct == std::string_view::npos) {
        FOut.append(FFmt.substr(I));
        break;
      }
      FOut.append(FFmt.substr(I, Pct - I));
      I = Pct + 1;
      if (I < FFmt.size() && FFmt[I] == '%') {
        FOut += '%';
        ++I;
        continue;
      }
      Directive(I);
    }
    return std::move(FOut);
  }

private:
  // The platform's two texts: a directive it cannot read, and an argument
  // that is missing or of the wrong kind.
  [[noreturn]] void Fail() const {
    throw EConvertError("Invalid format specifier : \"" + std::string(FFmt) + "\"");
  }
  [[noreturn]] void FailArg() const {
    throw EConvertError("Invalid argument index in format \"" + std::string(FFmt) + "\"");
  }

  const Variant& NextArg() {
    if (FArgPos >= FCount) FailArg();
    return FArgs[FArgPos++];
  }

  // A number written in the directive, or "*" taking it from the arguments;
  // false (and V = 0) when neither is there. Not an optional: GCC 12 at -Os
  // takes a reassigned optional for uninitialized.
  bool ReadCount(size_t& I, int64_t& V) {
    V = 0;
    if (I < FFmt.size() && FFmt[I] == '*') {
      ++I;
      const Variant& A = NextArg();
      if (!A.IsInteger()) FailArg();
      V = A.GetInt();
      return true;
    }
    if (I >= FFmt.size() || !IsDigit(FFmt[I])) return false;
    while (I < FFmt.size() && IsDigit(FFmt[I])) {
      V = V * 10 + (FFmt[I] - '0');
      if (V > MaxFormatWidth) Fail();
      ++I;
    }
    return true;
  }

  // "%" [index ":"] ["-"] [width] ["." precision] type
  void Directive(size_t& I) {
    int64_t Width = 0;
    bool HasWidth = ReadCount(I, Width);
    bool Left = false;
    if (HasWidth && I < FFmt.size() && FFmt[I] == ':') {
      ++I;
      if (Width < 0 || uint64_t(Width) >= FCount) FailArg();
      FArgPos = size_t(Width);
      HasWidth = false;
    }
    if (!HasWidth) {
      if (I < FFmt.size() && FFmt[I] == '-') {
        Left = true;
        ++I;
      }
      ReadCount(I, Width);
    }
    // A negative width from the arguments counts by its size (checked
    // before it is negated: the most negative integer has no size).
    if (Width < -MaxFormatWidth) Fail();
    const int64_t W = Width < 0 ? -Width : Width;
    int64_t Prec = -1;
    if (I < FFmt.size() && FFmt[I] == '.') {
      ++I;
      ReadCount(I, Prec);      // none written: 0
      if (Prec < 0) Prec = -1; // a negative precision from the arguments means none
    }
    if (W > MaxFormatWidth || Prec > MaxFormatWidth) Fail();
    if (I >= FFmt.size()) Fail();
    const char Type = AsciiLower(FFmt[I++]);
    // "%5%" is a padded percent sign, as the platform writes it.
    Pad(Type == '%' ? std::string("%") : Convert(Type, int(Prec)), W, Left);
  }

  static bool IsFloatArg(const Variant& A) { return A.IsDouble() || A.IsCurrency() || A.IsDate(); }

  // The platform hands Format its floats as extended numbers, so a double
  // is written from its exact binary value (21 digits): %.2f of 2.675
  // (2.67499999999999982) gives 2,67. A currency is written from its exact
  // decimals (2,68).
  static TShownFloat FloatArg(const Variant& A) {
    if (A.IsCurrency()) return ShownCurrency(A.GetCurrency());
    return ShownDouble(A.IsDate() ? A.GetDate() : A.GetDouble(), 21);
  }

  // %s of any value prints its text, as a variant turned into a string.
  std::string ArgText(const Variant& A) const {
    switch (A.VarType()) {
    case TVarType::vtUnassigned:
    case TVarType::vtNull:
      return {};
    case TVarType::vtBoolean:
      return A.GetBool() ? "True" : "False";
    case TVarType::vtInteger:
      return IntToStr(A.GetInt());
    case TVarType::vtDouble:
      return FloatToStr(A.GetDouble(), FFS);
    case TVarType::vtCurrency:
      return CurrToStr(A.GetCurrency(), FFS);
    case TVarType::vtDate:
      return DateTimeToStr(A.GetDate(), FFS);
    case TVarType::vtString:
      return A.GetString();
    case TVarType::vtArray:
      break;
    }
    FailArg();
  }

  static std::string ZeroPad(std::string Digits, int Prec) {
    const bool Neg = !Digits.empty() && Digits[0] == '-';
    const size_t Len = Digits.size() - (Neg ? 1 : 0);
    if (Prec > 0 && Len < size_t(Prec)) Digits.insert(Neg ? 1 : 0, size_t(Prec) - Len, '0');
    return Digits;
  }

  std::string Convert(char Type, int Prec) {
    switch (Type) {
    case 's': {
      std::string T = ArgText(NextArg());
      if (Prec >= 0) T = std::string(CutChars(T, size_t(Prec)));
      return T;
    }
    case 'd':
    case 'u':
    case 'x': {
      const Variant& A = NextArg();
      if (!A.IsInteger()) FailArg();
      const int64_t V = A.GetInt();
      if (Type == 'd') return ZeroPad(IntToStr(V), Prec);
      // An Integer shows its 32 bits (-5 is FFFFFFFB); the platform writes
      // at most 16 hexadecimal digits of one, 31 of an Int64.
      const bool Int32 = FInt32 && FArgPos - 1 < FInt32->size() && (*FInt32)[FArgPos - 1];
      const uint64_t U = Int32 ? uint64_t(uint32_t(V)) : uint64_t(V);
      if (Type == 'u') return ZeroPad(std::to_string(U), Prec);
      return IntToHex(U, std::min(Prec, Int32 ? 16 : 31));
    }
    case 'p': {
      const Variant& A = NextArg();
      if (A.IsEmptyOrNull()) return IntToHex(0, 16);
      if (!A.IsInteger()) FailArg();
      return IntToHex(uint64_t(A.GetInt()), 16);
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': {
      const Variant& A = NextArg();
      if (!IsFloatArg(A)) FailArg();
      if (!A.IsCurrency()) {
        std::string Special;
        if (SpecialFloatText(A.IsDate() ? A.GetDate() : A.GetDouble(), Special)) return Special;
      }
      const TShownFloat F = FloatArg(A);
      switch (Type) {
      case 'e':
        return ShownFloatText(F, TFloatFormat::ffExponent, Prec < 0 ? 15 : Prec, 3, FFS);
      case 'f':
        return ShownFloatText(F, TFloatFormat::ffFixed, 18, Prec, FFS);
      case 'g':
        return ShownFloatText(F, TFloatFormat::ffGeneral, Prec < 0 ? 15 : Prec, 3, FFS);
      case 'n':
        return ShownFloatText(F, TFloatFormat::ffNumber, 18, Prec, FFS);
      default:
        return ShownFloatText(F, TFloatFormat::ffCurrency, 18, Prec, FFS);
      }
    }
    default:
      Fail();
    }
  }

  // The first Count characters of UTF-8 text (a cut never splits a character).
  static std::string_view CutChars(std::string_view S, size_t Count) {
    size_t Pos = 0;
    for (size_t N = 0; N < Count && Pos < S.size(); ++N) {
      ++Pos;
      while (Pos < S.size() && (static_cast<unsigned char>(S[Pos]) & 0xC0) == 0x80)
        ++Pos;
    }
    return S.substr(0, Pos);
  }

  static size_t CharCount(std::string_view S) {
    size_t N = 0;
    for (unsigned char C : S)
      if ((C & 0xC0) != 0x80) ++N;
    return N;
  }

  void Pad(const std::string& Text, int64_t Width, bool Left) {
    const size_t Chars = CharCount(Text);
    const size_t Fill = Width > 0 && size_t(Width) > Chars ? size_t(Width) - Chars : 0;
    if (!Left) FOut.append(Fill, ' ');
    FOut += Text;
    if (Left) FOut.append(Fill, ' ');
  }

  std::string_view FFmt;
  const Variant* FArgs;
  size_t FCount;
  const TFormatSettings& FFS;
  const std::vector<bool>* FInt32;
  size_t FArgPos = 0;
  std::string FOut;
};

} // namespace

std::string Format(std::string_view Fmt, std::initializer_list<Variant> Args) {
  return TFormatter(Fmt, Args.begin(), Args.size(), *DefaultFormatSettings()).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args) {
  return TFormatter(Fmt, Args.data(), Args.size(), *DefaultFormatSettings()).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args, const TFormatSettings& FS) {
  return TFormatter(Fmt, Args.data(), Args.size(), FS).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args,
                   const std::vector<bool>& Int32Args) {
  return TFormatter(Fmt, Args.data(), Args.size(), *DefaultFormatSettings(), &Int32Args).Run();
}

} // namespace kx
