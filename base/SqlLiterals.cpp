#include "base/SqlLiterals.h"

#include "base/ConversionText.h"
#include "base/Formats.h"
#include "base/Utf8.h"

#include <charconv>
#include <cmath>

namespace kx {

namespace {

// Firebird's exact numeric literals hold at most 18 digits; a longer one is
// a syntax error ("Token unknown"), not a rounded number.
constexpr size_t kMaxExactDigits = 18;

size_t CountDigits(std::string_view S) {
  size_t N = 0;
  for (char C : S)
    if (C >= '0' && C <= '9') ++N;
  return N;
}

// The text for an error message: cut, and only when it is valid UTF-8.
std::string Shown(std::string_view Text) {
  if (!IsValidUtf8(Text) || Text.find('\0') != std::string_view::npos) return "A value";
  return "'" + std::string(Utf8TruncateBytes(Text, 64)) + "'";
}

std::string ToChars(double V, std::chars_format Format) {
  char Buf[64];
  auto Res = std::to_chars(Buf, Buf + sizeof Buf, V, Format);
  return std::string(Buf, Res.ptr);
}

std::string Quoted(const std::string& Text) {
  return convtext::Enclosed(Text, '\'');
}

} // namespace

std::string SqlTextLiteral(std::string_view Text) {
  if (Text.find('\0') != std::string_view::npos)
    throw ESqlLiteralError("A text value holds a NUL character, which SQL text cannot carry.");
  if (!IsValidUtf8(Text))
    throw ESqlLiteralError("A text value is not valid UTF-8 and cannot be used in SQL.");
  std::string R;
  R.reserve(Text.size() + 2);
  R += '\'';
  for (char C : Text) {
    R += C;
    if (C == '\'') R += '\'';
  }
  R += '\'';
  return R;
}

std::string SqlIntegerLiteral(int64_t V) {
  return std::to_string(V);
}

std::string SqlNumberLiteral(double V) {
  if (!std::isfinite(V))
    throw ESqlLiteralError("The number " + ToChars(V, std::chars_format::general) +
                           " has no SQL form.");
  if (V == 0) return "0"; // also -0
  // The shortest text that reads back as V, in whichever of the fixed and
  // the exponent forms is shorter.
  char Buf[64];
  auto Res = std::to_chars(Buf, Buf + sizeof Buf, V);
  std::string S(Buf, Res.ptr);
  if (S.find('e') == std::string::npos && CountDigits(S) > kMaxExactDigits)
    S = ToChars(V, std::chars_format::scientific);
  return S;
}

bool IsSqlDecimal(std::string_view Text) {
  size_t I = 0;
  if (I < Text.size() && Text[I] == '-') ++I;
  size_t Start = I;
  while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9')
    ++I;
  if (I == Start) return false;
  if (I == Text.size()) return true;
  if (Text[I] != '.') return false;
  Start = ++I;
  while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9')
    ++I;
  return I > Start && I == Text.size();
}

std::string SqlDecimalLiteral(std::string_view Text) {
  if (!IsSqlDecimal(Text)) throw ESqlLiteralError(Shown(Text) + " is not a plain decimal number.");
  if (CountDigits(Text) <= kMaxExactDigits) return std::string(Text);
  double V = 0;
  auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), V);
  if (Res.ec != std::errc())
    throw ESqlLiteralError(Shown(Text) + " is out of the range of numbers.");
  return SqlNumberLiteral(V);
}

std::string SqlDateLiteral(TDateTime D) {
  return Quoted(DateToSqlStr(D));
}

std::string SqlTimeLiteral(TDateTime T) {
  return Quoted(TimeToSqlStr(T));
}

} // namespace kx
