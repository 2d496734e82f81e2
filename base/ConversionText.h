// Small text helpers of the Pascal conversions (numbers, dates, Format):
// blanks as the platform's readers take them, ASCII-only case, and the
// quoting of a text in a conversion error. Internal to base/.
#pragma once

#include <string>
#include <string_view>

namespace kx::convtext {

inline bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

inline std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

inline bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

inline char AsciiLower(char C) {
  return C >= 'A' && C <= 'Z' ? char(C + 32) : C;
}

inline bool StartsWithNoCase(std::string_view S, size_t Pos, std::string_view Word) {
  if (Word.empty() || Pos + Word.size() > S.size()) return false;
  for (size_t I = 0; I < Word.size(); ++I)
    if (AsciiLower(S[Pos + I]) != AsciiLower(Word[I])) return false;
  return true;
}

// The text between two marks, appended in place rather than "'" + text: GCC 12
// at -O3 warns falsely (-Wrestrict) on the concatenation.
inline std::string Enclosed(std::string_view S, char Mark) {
  std::string R;
  R.reserve(S.size() + 2);
  R += Mark;
  R += S;
  R += Mark;
  return R;
}

// Conversion errors quote the text as the platform's runtime does: "abc".
inline std::string Quoted(std::string_view S) {
  return Enclosed(S, '"');
}

} // namespace kx::convtext
