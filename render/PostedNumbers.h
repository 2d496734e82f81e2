// The numbers the page commands post ("fresh", "id", "row", "skip", "rec",
// "index"): decimal digits with an optional minus sign, nothing before or
// after them, within 64 bits. A hexadecimal or padded text is no number
// here: it names no row, record or token the page showed.
#pragma once

#include "base/StringList.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace kx {

inline bool ParsePostedNumber(std::string_view S, int64_t& V) {
  if (S.empty()) return false;
  const char* B = S.data();
  const char* E = B + S.size();
  auto [Ptr, Ec] = std::from_chars(B, E, V);
  return Ec == std::errc() && Ptr == E;
}

inline bool PostedNumber(const TStringList& Fields, std::string_view Name, int64_t& V) {
  return ParsePostedNumber(Fields.Values(Name), V);
}

} // namespace kx
