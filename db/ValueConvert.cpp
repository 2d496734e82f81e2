/*
 * Turns variants into the value a dataset column can hold, writes them as plain text and compares
 * them. ConvertToFieldType settles Null and arrays first, then hands the value to one converter
 * per kind of column; texts go through the TryTextTo readers, which report failure by their
 * result, while the converters turn a failure into an EDatabaseError naming the field. SameValue
 * and CompareValues look at the stored variants directly and never parse text. Nothing is kept
 * between calls apart from constant tables.
 */
#include "db/ValueConvert.h"

#include "base/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// The noreturn mark matters: ToDateTime ends in this call without returning a value, and ToInteger
// relies on it to stop before its range check.
[[noreturn]] void RaiseInvalid(const std::string& FieldName, const std::string& Why) {
  throw EDatabaseError("Invalid value for field '" + FieldName + "': " + Why);
}

// The Pascal type names of Variant::TypeName, kept here so this layer does not
// depend on the base conversions.
const char* TypeNameOf(const Variant& V) {
  static const char* Names[] = {"Empty",    "Null", "Boolean", "Int64", "Double",
                                "Currency", "Date", "String",  "Array"};
  // The enum value is the index, so the names must stay in the order of TVarType and grow with it.
  return Names[int(V.VarType())];
}

std::string Quoted(const Variant& V) {
  std::string R = "'";
  R.append(ValueToText(V));
  R.push_back('\'');
  return R;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

std::string_view TrimView(std::string_view S) {
  while (!S.empty() && IsBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

// Takes digits off the front of S and stops at MaxDigits, leaving further digits for the caller to
// refuse. With too few digits it returns false and changes neither S nor Out. The callers ask for
// at most 4 digits, so V cannot overflow.
bool ReadInt(std::string_view& S, int& Out, size_t MinDigits, size_t MaxDigits) {
  size_t N = 0;
  int V = 0;
  while (N < S.size() && N < MaxDigits && S[N] >= '0' && S[N] <= '9')
    V = V * 10 + (S[N++] - '0');
  if (N < MinDigits) return false;
  Out = V;
  S.remove_prefix(N);
  return true;
}

// Reads h:mm or hh:mm with optional seconds and fraction as a part of a day: "06:00" gives 0.25.
// Frac is written only on success.
bool ReadTime(std::string_view S, double& Frac) {
  int H = 0, Mi = 0, Sec = 0, Ms = 0;
  if (!ReadInt(S, H, 1, 2) || S.empty() || S[0] != ':') return false;
  S.remove_prefix(1);
  if (!ReadInt(S, Mi, 2, 2)) return false;
  if (!S.empty() && S[0] == ':') {
    S.remove_prefix(1);
    if (!ReadInt(S, Sec, 2, 2)) return false;
    if (!S.empty() && (S[0] == '.' || S[0] == ',')) {
      S.remove_prefix(1);
      size_t Before = S.size();
      int Digits = 0;
      if (!ReadInt(S, Digits, 1, 4)) return false;
      // The digits used up tell what the number is worth: ".5" reads 5 with Count 1 and is scaled
      // to 500 ms, while four digits are rounded to three, so ".1236" gives 124.
      size_t Count = Before - S.size();
      for (size_t I = Count; I < 3; ++I)
        Digits *= 10;
      Ms = Count == 4 ? (Digits + 5) / 10 : Digits;
    }
  }
  // Text left over after the time makes the whole reading fail, and "24:00" is not accepted as
  // midnight.
  if (!S.empty() || H > 23 || Mi > 59 || Sec > 59 || Ms > 999) return false;
  Frac = (H * 3600000.0 + Mi * 60000.0 + Sec * 1000.0 + Ms) / MSecsPerDay;
  return true;
}

// The month is checked before it indexes Days. Leap years follow the Gregorian rule: 2000 has a 29
// February, 1900 has none.
bool ValidDate(int Y, int M, int D) {
  if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1) return false;
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  return D <= Days[M - 1] + (M == 2 && Leap ? 1 : 0);
}

// Texts, Nulls and arrays come out as 0 here, which looks like a real number, so callers must
// first make sure that the value is number-like.
double AsNumber(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtInteger:
    return double(V.GetInt());
  case TVarType::vtDouble:
    return V.GetDouble();
  case TVarType::vtCurrency:
    return V.GetCurrency().ToDouble();
  case TVarType::vtDate:
    return V.GetDate();
  case TVarType::vtBoolean:
    return V.GetBool() ? 1 : 0;
  default:
    return 0;
  }
}

bool IsNumberLike(const Variant& V) {
  return V.IsInteger() || V.IsDouble() || V.IsCurrency() || V.IsDate() || V.IsBoolean();
}

// Texts must already be whole ("12,0" gives 12, "12.5" raises), whereas numeric variants are
// rounded. The column's own range is checked at the end, on the 64-bit result.
Variant ToInteger(const Variant& V, TFieldType T, const std::string& Name) {
  int64_t I = 0;
  if (V.IsInteger()) {
    I = V.GetInt();
  } else if (V.IsString()) {
    double D = 0;
    // The integer reading comes first because a double would lose digits of values beyond 2^53;
    // the double reading then admits forms such as "1e3".
    if (TryTextToInt64(V.GetString(), I)) {
    } else if (TryTextToDouble(V.GetString(), D) && std::nearbyint(D) == D &&
               std::fabs(D) < 9.2e18) {
      I = int64_t(D);
    } else {
      RaiseInvalid(Name, Quoted(V) + " is not a valid integer");
    }
  } else if (V.IsCurrency()) {
    // Works on the scaled integer to stay exact. The remainder has the sign of the amount, so at
    // most one of the two corrections applies: 2.5 leaves I = 2 with a tie and stays 2, 3.5 leaves
    // an odd 3 and becomes 4, and -3.5 becomes -4.
    int64_t S = V.GetCurrency().Scaled;
    I = S / Currency::Scale;
    int64_t R = S % Currency::Scale;
    // Banker's rounding, as Pascal's Round.
    if (R * 2 > Currency::Scale || (R * 2 == Currency::Scale && (I & 1))) ++I;
    if (R * 2 < -Currency::Scale || (R * 2 == -Currency::Scale && (I & 1))) --I;
  } else if (IsNumberLike(V)) {
    // Ties go to the even neighbour in the default rounding mode. The limit of 9.2e18 lies just
    // below 2^63, so the cast that follows is always defined.
    double D = std::nearbyint(AsNumber(V));
    if (!std::isfinite(D) || std::fabs(D) >= 9.2e18)
      RaiseInvalid(Name, Quoted(V) + " is out of the integer range");
    I = int64_t(D);
  } else {
    RaiseInvalid(Name, std::string("a value of type ") + TypeNameOf(V) + " is not an integer");
  }
  int64_t Lo = std::numeric_limits<int64_t>::min(), Hi = std::numeric_limits<int64_t>::max();
  if (T == TFieldType::ftSmallint) Lo = -32768, Hi = 32767;
  if (T == TFieldType::ftInteger) Lo = -2147483648LL, Hi = 2147483647LL;
  if (I < Lo || I > Hi)
    RaiseInvalid(Name, std::to_string(I) + " is not between " + std::to_string(Lo) + " and " +
                           std::to_string(Hi));
  return Variant(I);
}

// Dates give their day number and Booleans 1 or 0; a text must read completely as a number.
double ToDouble(const Variant& V, const std::string& Name) {
  if (V.IsString()) {
    double D = 0;
    if (!TryTextToDouble(V.GetString(), D))
      RaiseInvalid(Name, Quoted(V) + " is not a valid number");
    return D;
  }
  if (!IsNumberLike(V))
    RaiseInvalid(Name, std::string("a value of type ") + TypeNameOf(V) + " is not a number");
  return AsNumber(V);
}

Variant ToCurrency(const Variant& V, const std::string& Name) {
  if (V.IsCurrency()) return V;
  if (V.IsInteger()) {
    int64_t I = V.GetInt();
    if (I > INT64_MAX / Currency::Scale || I < INT64_MIN / Currency::Scale)
      RaiseInvalid(Name, std::to_string(I) + " is out of the currency range");
    return Variant(Currency{I * Currency::Scale});
  }
  // Rounds at the fourth decimal with ties away from zero, unlike ToInteger: 0.03125 scales to
  // 312.5 and is stored as 313, and -0.03125 as -313.
  double D = ToDouble(V, Name) * Currency::Scale;
  D = D < 0 ? -std::floor(-D + 0.5) : std::floor(D + 0.5);
  if (!std::isfinite(D) || std::fabs(D) >= 9.2e18)
    RaiseInvalid(Name, Quoted(V) + " is out of the currency range");
  return Variant(Currency{int64_t(D)});
}

TDateTime ToDateTime(const Variant& V, const std::string& Name) {
  if (V.IsDate()) return V.GetDate();
  if (V.IsString()) {
    TDateTime D = 0;
    if (!TryTextToDateTime(V.GetString(), D))
      RaiseInvalid(Name, Quoted(V) + " is not a valid date");
    return D;
  }
  if (V.IsInteger() || V.IsDouble() || V.IsCurrency()) {
    double D = AsNumber(V);
    // Plain numbers count as days, both bounds included. NaN would pass the two comparisons, so
    // the finite test is needed as well.
    if (!std::isfinite(D) || D < -693594 || D > 2958466)
      RaiseInvalid(Name, ValueToText(V) + " is not a valid date");
    return D;
  }
  RaiseInvalid(Name, std::string("a value of type ") + TypeNameOf(V) + " is not a date");
}

} // namespace

bool TryTextToInt64(std::string_view S, int64_t& I) {
  S = TrimView(S);
  if (!S.empty() && S[0] == '+') S.remove_prefix(1);
  if (S.empty()) return false;
  auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), I);
  return Ec == std::errc() && P == S.data() + S.size();
}

// The length limit keeps the copy and its closing zero within Buf. A comma always means the
// decimal point: "1,234" is 1.234, and "1,234.5" fails at its second point.
bool TryTextToDouble(std::string_view S, double& D) {
  S = TrimView(S);
  if (S.empty() || S.size() > 64) return false;
  char Buf[72];
  size_t N = 0;
  for (char C : S) {
    if (C == ',') C = '.';
    // Keeps out words such as "inf" and "nan", which from_chars would read as numbers.
    if (!((C >= '0' && C <= '9') || C == '.' || C == '-' || C == '+' || C == 'e' || C == 'E'))
      return false;
    Buf[N++] = C;
  }
  Buf[N] = 0;
  const char* Start = Buf[0] == '+' ? Buf + 1 : Buf;
  auto [P, Ec] = std::from_chars(Start, Buf + N, D);
  return Ec == std::errc() && P == Buf + N && std::isfinite(D);
}

bool TryTextToDateTime(std::string_view S, TDateTime& D) {
  S = TrimView(S);
  if (S.empty()) return false;
  int Y = 0, M = 0, Dd = 0;
  std::string_view Rest = S;
  // A time alone.
  size_t Colon = S.find(':'), Sep = S.find_first_of("-./");
  // A colon ahead of any date separator marks a time without a date; in "12:30:15.250" the point
  // comes later and belongs to the seconds.
  if (Colon != std::string_view::npos && (Sep == std::string_view::npos || Sep > Colon)) {
    double F = 0;
    if (!ReadTime(S, F)) return false;
    D = F;
    return true;
  }
  int A = 0, B = 0, C = 0;
  if (!ReadInt(Rest, A, 1, 4) || Rest.empty()) return false;
  // The first separator decides the order of the parts and must appear again between the second
  // and third: "2024-01-05" and "05.01.2024" are the same day. Years are taken literally, so
  // "05.01.24" lies in the year 24.
  char S1 = Rest[0];
  if (S1 != '-' && S1 != '.' && S1 != '/') return false;
  Rest.remove_prefix(1);
  if (!ReadInt(Rest, B, 1, 2) || Rest.empty() || Rest[0] != S1) return false;
  Rest.remove_prefix(1);
  if (!ReadInt(Rest, C, 1, 4)) return false;
  if (S1 == '-')
    Y = A, M = B, Dd = C;
  else
    Dd = A, M = B, Y = C;
  if (!ValidDate(Y, M, Dd)) return false;
  double F = 0;
  if (!Rest.empty()) {
    if (Rest[0] != ' ' && Rest[0] != 'T') return false;
    if (!ReadTime(TrimView(Rest.substr(1)), F)) return false;
  }
  double Days = EncodeDateTime(Y, M, Dd);
  // Before day zero the time is counted away from zero: 06:00 on day -1 is -1.25, not -0.75.
  // DatePart and TimePart take values apart by the same rule.
  D = Days < 0 ? Days - F : Days + F;
  return true;
}

double DatePart(TDateTime D) {
  return std::trunc(D);
}
// The absolute value keeps the time positive for days before zero: -1.25 gives 0.25.
double TimePart(TDateTime D) {
  return std::fabs(D - std::trunc(D));
}

// An empty text is not Null: it raises for number, Boolean and date columns and stays an empty
// text in text columns.
Variant ConvertToFieldType(const Variant& V, TFieldType T, const std::string& FieldName) {
  if (V.IsEmptyOrNull()) return Variant::Null();
  if (V.IsArray()) RaiseInvalid(FieldName, "an array is not a column value");
  switch (T) {
  case TFieldType::ftUnknown:
    return V;
  case TFieldType::ftSmallint:
  case TFieldType::ftInteger:
  case TFieldType::ftLargeint:
    return ToInteger(V, T, FieldName);
  case TFieldType::ftFloat:
  case TFieldType::ftFMTBcd:
    return Variant(ToDouble(V, FieldName));
  case TFieldType::ftBCD:
    return ToCurrency(V, FieldName);
  case TFieldType::ftBoolean:
    if (V.IsBoolean()) return V;
    if (V.IsString()) {
      const std::string& S = V.GetString();
      // Only these spellings count, without trimming or other letter cases; number-like values are
      // true when not zero.
      if (S == "1" || S == "True" || S == "true" || S == "TRUE") return Variant(true);
      if (S == "0" || S == "False" || S == "false" || S == "FALSE") return Variant(false);
      RaiseInvalid(FieldName, Quoted(V) + " is not a valid Boolean");
    }
    return Variant(ToDouble(V, FieldName) != 0);
  case TFieldType::ftDate:
    // A date column drops the time of day, and a time column below drops the day, so neither
    // stores a part it cannot show.
    return Variant::FromDateTime(DatePart(ToDateTime(V, FieldName)));
  case TFieldType::ftTime:
    return Variant::FromDateTime(TimePart(ToDateTime(V, FieldName)));
  case TFieldType::ftDateTime:
    return Variant::FromDateTime(ToDateTime(V, FieldName));
  case TFieldType::ftString:
  case TFieldType::ftFixedChar:
  case TFieldType::ftMemo:
  case TFieldType::ftBlob:
  case TFieldType::ftBytes:
    return V.IsString() ? V : Variant(ValueToText(V));
  }
  return V;
}

std::string ValueToText(const Variant& V) {
  char Buf[64];
  switch (V.VarType()) {
  case TVarType::vtUnassigned:
  case TVarType::vtNull:
    return "";
  case TVarType::vtBoolean:
    return V.GetBool() ? "True" : "False";
  case TVarType::vtInteger:
    return std::to_string(V.GetInt());
  case TVarType::vtDouble: {
    double D = V.GetDouble();
    // Fifteen digits hide binary noise, so 0.1 + 0.2 reads "0.3", but the text may not give back
    // the identical double.
    std::snprintf(Buf, sizeof Buf, "%.15g", D);
    return Buf;
  }
  case TVarType::vtCurrency: {
    int64_t S = V.GetCurrency().Scaled;
    bool Neg = S < 0;
    // Negating as unsigned also works for the lowest int64, whose positive counterpart does not
    // fit in int64_t.
    uint64_t U = Neg ? uint64_t(0) - uint64_t(S) : uint64_t(S);
    std::string R = std::to_string(U / 10000);
    unsigned F = unsigned(U % 10000);
    // A scaled 125000 splits into 12 and 5000, and ".5000" is cut to ".5". F is not zero here, so
    // the loop stops at a digit before it reaches the point.
    if (F) {
      std::snprintf(Buf, sizeof Buf, ".%04u", F);
      std::string Frac = Buf;
      while (Frac.back() == '0')
        Frac.pop_back();
      R += Frac;
    }
    // The sign is added last because the whole part of -0.5 is 0 and could not carry it.
    if (Neg) R.insert(R.begin(), '-');
    return R;
  }
  case TVarType::vtDate: {
    int Y, M, D, H, Mi, S, Ms;
    DecodeDateTime(V.GetDate(), Y, M, D, H, Mi, S, Ms);
    if (H || Mi || S || Ms)
      std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d", Y, M, D, H, Mi, S);
    else
      std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d", Y, M, D);
    return Buf;
  }
  case TVarType::vtString:
    return V.GetString();
  case TVarType::vtArray: {
    std::string R;
    for (const Variant& E : V.GetArray()) {
      if (!R.empty()) R.push_back(';');
      R.append(ValueToText(E));
    }
    return R;
  }
  }
  return "";
}

bool SameValue(const Variant& A, const Variant& B) {
  if (A.IsEmptyOrNull() || B.IsEmptyOrNull()) return A.IsEmptyOrNull() && B.IsEmptyOrNull();
  // Values of one type are compared in that type, so large integers and currency amounts do not
  // lose digits through a double.
  if (A.VarType() == B.VarType()) {
    switch (A.VarType()) {
    case TVarType::vtBoolean:
      return A.GetBool() == B.GetBool();
    case TVarType::vtInteger:
      return A.GetInt() == B.GetInt();
    case TVarType::vtDouble:
      return A.GetDouble() == B.GetDouble();
    case TVarType::vtCurrency:
      return A.GetCurrency() == B.GetCurrency();
    case TVarType::vtDate:
      return A.GetDate() == B.GetDate();
    case TVarType::vtString:
      return A.GetString() == B.GetString();
    case TVarType::vtArray: {
      const TVariantArray &X = A.GetArray(), &Y = B.GetArray();
      if (X.size() != Y.size()) return false;
      for (size_t I = 0; I < X.size(); ++I)
        if (!SameValue(X[I], Y[I])) return false;
      return true;
    }
    default:
      return true;
    }
  }
  // Dates take part here by their day number. A Boolean equals only a Boolean, and a text never
  // equals a number.
  if (IsNumberLike(A) && IsNumberLike(B) && !A.IsBoolean() && !B.IsBoolean())
    return AsNumber(A) == AsNumber(B);
  return false;
}

// The rank orders values of different kinds and also selects the case in CompareValues, so a
// changed rank needs the matching case changed there.
static int Rank(const Variant& V) {
  if (V.IsEmptyOrNull()) return 0;
  if (V.IsBoolean()) return 3;
  if (V.IsString()) return 4;
  if (V.IsArray()) return 5;
  return 1; // numbers and dates compare as numbers
}

// Bytes above 127 stay as they are, so the parts of a UTF-8 character are never altered.
static char AsciiLower(char C) {
  return C >= 'A' && C <= 'Z' ? char(C + 32) : C;
}

// Returns exactly -1, 0 or 1. Arrays share one rank and compare as equal whatever they hold.
int CompareValues(const Variant& A, const Variant& B, bool IgnoreCase) {
  int Ra = Rank(A), Rb = Rank(B);
  if (Ra != Rb) return Ra < Rb ? -1 : 1;
  switch (Ra) {
  case 0:
    return 0;
  case 1: {
    // Two integers skip the double, in which 9007199254740993 and 9007199254740992 would become
    // equal.
    if (A.IsInteger() && B.IsInteger())
      return A.GetInt() < B.GetInt() ? -1 : A.GetInt() > B.GetInt();
    double X = AsNumber(A), Y = AsNumber(B);
    return X < Y ? -1 : X > Y;
  }
  case 3:
    return int(A.GetBool()) - int(B.GetBool());
  case 4: {
    const std::string &X = A.GetString(), &Y = B.GetString();
    if (!IgnoreCase) {
      int C = X.compare(Y);
      return C < 0 ? -1 : C > 0;
    }
    size_t N = std::min(X.size(), Y.size());
    for (size_t I = 0; I < N; ++I) {
      // Unsigned bytes put non-ASCII text after ASCII, as the case-sensitive comparison does. When
      // one text begins the other, the shorter sorts first.
      unsigned char Cx = AsciiLower(X[I]), Cy = AsciiLower(Y[I]);
      if (Cx != Cy) return Cx < Cy ? -1 : 1;
    }
    return X.size() < Y.size() ? -1 : X.size() > Y.size();
  }
  default:
    return 0;
  }
}

} // namespace kx
