/*
 * Finds a start tag's attribute by name and converts its text. The getters share FindAttr, and
 * GetInt adds ParseInt32. They keep no state and report no error: a missing attribute reads as
 * empty, 0 or false, so only AttrExists tells it from one that holds such a value.
 */
#include "base/SAXBaseReader.h"

#include "base/Utf8.h"

#include <limits>

namespace kx {

namespace {

const TXmlAttribute* FindAttr(const TXmlAttributes& Atts, std::string_view Name) {
  for (const auto& A : Atts)
    if (SameText(A.LocalName, Name)) return &A;
  return nullptr;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The class library's integer syntax as the stored designs use it. Hexadecimal
// values are bit patterns of up to 32 bits ("$FFFFFFFF" is -1), decimal values
// must fit the signed range.
bool ParseInt32(std::string_view S, int32_t& V) {
  size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  if (I < S.size() && S[I] == '$') {
    ++I;
    if (I >= S.size()) return false;
    uint64_t U = 0;
    for (; I < S.size(); ++I) {
      int D = HexDigit(S[I]);
      if (D < 0) return false;
      U = U * 16 + static_cast<uint64_t>(D);
      // Checked after each digit, so U * 16 cannot overflow 64 bits, and leading zeros may be as
      // many as they like.
      if (U > 0xFFFFFFFFu) return false;
    }
    auto Bits = static_cast<uint32_t>(U);
    // Negated modulo 2^32: "-$1" becomes 0xFFFFFFFF, which is -1.
    if (Negative) Bits = 0u - Bits;
    V = static_cast<int32_t>(Bits);
    return true;
  }
  // Refuses an empty text and a sign alone.
  if (I >= S.size()) return false;
  int64_t Acc = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9') return false;
    Acc = Acc * 10 + (S[I] - '0');
    // One above the maximum passes here because the sign is applied later: "-2147483648" is valid,
    // while "2147483648" fails the check after the negation.
    if (Acc > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (Negative) Acc = -Acc;
  if (Acc > std::numeric_limits<int32_t>::max()) return false;
  V = static_cast<int32_t>(Acc);
  return true;
}

} // namespace

std::string TSAXBaseReader::GetStr(const TXmlAttributes& Atts, std::string_view Name) {
  const TXmlAttribute* A = FindAttr(Atts, Name);
  return A ? A->Value : std::string();
}

int32_t TSAXBaseReader::GetInt(const TXmlAttributes& Atts, std::string_view Name) {
  const TXmlAttribute* A = FindAttr(Atts, Name);
  int32_t V = 0;
  if (!A || !ParseInt32(A->Value, V)) return 0;
  return V;
}

bool TSAXBaseReader::GetBool(const TXmlAttributes& Atts, std::string_view Name) {
  const TXmlAttribute* A = FindAttr(Atts, Name);
  return A && A->Value == "1";
}

bool TSAXBaseReader::AttrExists(const TXmlAttributes& Atts, std::string_view Name) {
  return FindAttr(Atts, Name) != nullptr;
}

} // namespace kx
