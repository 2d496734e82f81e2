// FormatFloat: Delphi's format patterns ("#,##0.00", "0.00E+00", quoted
// text, ";" sections) over the digits the platform rounds a double to.
#include "base/FloatTexts.h"
#include "base/SysUtils.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

namespace {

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
  // Digit places, a point and group marks alone ("0.00", "#,##0", "#0.###"),
  // with at most MaxPlainFrac places after the point and a text of at most
  // MaxPlainInt integer digits: PlainSection writes it.
  bool Plain = false;
};

// The fraction places a plain section may have: their digits, as an integer,
// stay below 10^15.
constexpr int MaxPlainFrac = 15;
// The integer digits a plain section may write: a double below 1e17 has 17,
// and "0" places may ask for more.
constexpr int MaxPlainInt = 24;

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
  const int MinInt = P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero;
  P.Plain = !P.HasExponent && P.IntPlaces + P.FracPlaces > 0 && P.FracPlaces <= MaxPlainFrac &&
            MinInt <= MaxPlainInt;
  for (const TPatToken& T : P.Tokens)
    if (T.Kind != TPatKind::Digit && T.Kind != TPatKind::Point) P.Plain = false;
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

// ============================================================================
// Plain sections in integers
// ============================================================================

// Most patterns are digit places alone ("#,##0.00", "0.00", "0"), and most
// numbers a page shows lie well inside a double's integer range. For those,
// the two roundings of FormatSection (to 17 significant digits half up, then
// to the section's decimals half up) are done exactly in integers, without
// the long decimal expansion ToDecimal makes.

constexpr uint64_t Pow10[] = {1ULL,
                              10ULL,
                              100ULL,
                              1000ULL,
                              10000ULL,
                              100000ULL,
                              1000000ULL,
                              10000000ULL,
                              100000000ULL,
                              1000000000ULL,
                              10000000000ULL,
                              100000000000ULL,
                              1000000000000ULL,
                              10000000000000ULL,
                              100000000000000ULL,
                              1000000000000000ULL,
                              10000000000000000ULL,
                              100000000000000000ULL,
                              1000000000000000000ULL,
                              10000000000000000000ULL};

unsigned __int128 Pow10Wide(int K) {
  return K <= 19 ? Pow10[K] : (unsigned __int128)Pow10[19] * Pow10[K - 19];
}

// The integer part of AbsV and its first Frac decimals (as an integer below
// 10^Frac), rounded as FormatSection rounds them; false when AbsV is outside
// the range where the integers hold it exactly (1e-6 to 1e17), and the
// general code decides. Frac is 0 to MaxPlainFrac.
bool PlainDigits(double AbsV, int Frac, uint64_t& Int, uint64_t& FracDigits) {
  Int = 0;
  FracDigits = 0;
  if (AbsV == 0) return true;
  if (!(AbsV >= 1e-6 && AbsV < 1e17)) return false;
  uint64_t Bits;
  std::memcpy(&Bits, &AbsV, sizeof Bits);
  const uint64_t M = (Bits & ((1ULL << 52) - 1)) | (1ULL << 52); // normal: AbsV >= 1e-6
  const int E = int(Bits >> 52) - 1075;                          // AbsV = M * 2^E
  if (E >= 0) {
    // An integer of at most 17 digits: its own 17-digit form, no fraction.
    Int = M << E;
    return true;
  }
  // N17 = AbsV * 10^K rounded half up to an integer of 17 digits. A double's
  // fraction there is a multiple of 2^-72 at the least (AbsV >= 1e-6), so it
  // is never so near a half that the 48 digits ToDecimal rounds from would
  // take it for one: half up on the exact value is what ToDecimal does.
  const int S = -E; // 1 to 72
  const int Log2 = E + 52;
  // 17 less the digits before the point, or one less than that: floor(Log2
  // * log10(2)) by an arithmetic shift, which floors negative values too.
  int K = 16 - ((Log2 * 1233) >> 12);
  uint64_t N17 = 0;
  for (int Try = 0; Try < 2; ++Try) {
    if (K < 0 || K > 22) return false;
    const unsigned __int128 P = (unsigned __int128)M * Pow10Wide(K); // below 2^126
    const unsigned __int128 Q = P >> S;
    if (Q < Pow10[16]) {
      ++K;
      continue;
    }
    if (Q >= Pow10[17]) {
      --K;
      continue;
    }
    const unsigned __int128 Rem = P & ((((unsigned __int128)1) << S) - 1);
    N17 = uint64_t(Q) + (Rem >= (((unsigned __int128)1) << (S - 1)) ? 1 : 0);
    break;
  }
  if (N17 == 0) return false;
  // N17 * 10^-K rounded half up to Frac decimals.
  if (Frac >= K) {
    Int = N17 / Pow10[K];
    FracDigits = N17 % Pow10[K] * Pow10[Frac - K];
    return true;
  }
  const int Cut = K - Frac;
  uint64_t R = 0; // the value in units of 10^-Frac
  if (Cut <= 17) {
    const uint64_t Unit = Pow10[Cut];
    R = N17 / Unit + (N17 % Unit >= Unit / 2 ? 1 : 0);
  } // else N17 (at most 10^17) is below half a unit: R = 0
  Int = R / Pow10[Frac];
  FracDigits = R % Pow10[Frac];
  return true;
}

// A plain section's text of AbsV, as FormatSection writes it; false when
// PlainDigits leaves the value to the general code.
bool PlainSection(const TPattern& P, double AbsV, const TFormatSettings& FS, std::string& Out) {
  uint64_t Int, FracDigits;
  if (!PlainDigits(AbsV, P.FracPlaces, Int, FracDigits)) return false;
  // The integer's digits at the end of IntText, padded with zeros to the
  // "0" places from the first one on.
  char IntText[MaxPlainInt];
  char* const IntEnd = IntText + MaxPlainInt;
  char* First = IntEnd;
  for (; Int != 0; Int /= 10)
    *--First = char('0' + Int % 10);
  const int MinInt = P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero;
  while (IntEnd - First < MinInt)
    *--First = '0';
  const int L = int(IntEnd - First);
  // The text in one piece: the digits with their group marks, the separator
  // and the fraction, its trailing zeros dropped down to the "0" places.
  char Text[MaxPlainInt + MaxPlainInt / 3 + 1 + MaxPlainFrac];
  char* T = Text;
  for (int I = 0; I < L; ++I) {
    *T++ = First[I];
    const int Right = L - 1 - I;
    if (P.Group && Right > 0 && Right % 3 == 0) *T++ = FS.ThousandSeparator;
  }
  char* const Point = T;
  *T++ = FS.DecimalSeparator;
  for (int I = P.FracPlaces - 1; I >= 0; --I) {
    T[I] = char('0' + FracDigits % 10);
    FracDigits /= 10;
  }
  int FracLen = P.FracPlaces;
  while (FracLen > P.MinFrac && T[FracLen - 1] == '0')
    --FracLen;
  T = FracLen > 0 ? T + FracLen : Point;
  Out.assign(Text, size_t(T - Text));
  return true;
}

std::string FormatSection(const TPattern& P, double AbsV, const TFormatSettings& FS) {
  // Patterns round the 17-digit form, so 2.675 (really 2.67499999...) gives
  // 2.67 under "0.00" and 1.115 (1.11499999999999999) gives 1.12, as the
  // platform's FormatFloat does.
  floattext::TDecimal D = floattext::ToDecimal(AbsV, 17, true);
  std::string Int, Frac;
  if (P.HasExponent) {
    const int N = std::max(1, P.IntPlaces + P.FracPlaces);
    floattext::RoundToDigits(D, N);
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
  floattext::RoundToDigits(D, D.Exp + P.FracPlaces);
  floattext::FixedParts(D, P.FracPlaces, Int, Frac);
  while (int(Frac.size()) > P.MinFrac && Frac.back() == '0')
    Frac.pop_back();
  const int MinInt = P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero;
  if (int(Int.size()) < MinInt) Int.insert(0, size_t(MinInt) - Int.size(), '0');
  return RenderPattern(P, Int, Frac, 0, P.Group, FS);
}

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
  if (floattext::SpecialFloatText(V, Special)) return Special;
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
  std::string Body;
  if (!P.Plain || !PlainSection(P, std::fabs(V), FS, Body))
    Body = FormatSection(P, std::fabs(V), FS);
  // A negative value that rounds to nothing under its section prints as a
  // zero (the zero section, else the first) and carries no sign: "#.#;-#.#"
  // of -0.04 is no lone "-", "0.0" of -0.04 no "-0,0".
  if (V < 0 && P.IntPlaces + P.FracPlaces > 0 &&
      Body.find_first_of("123456789") == std::string::npos)
    return FormatFloat(Pattern, 0.0, FS);
  if (Minus) Body.insert(Body.begin(), '-');
  return Body;
}

} // namespace kx
