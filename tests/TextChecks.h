// Small checks on the texts the tests read back (pages, replies, logs),
// shared so that test files compiled into one unit do not each define them.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kxtest {

// True when Part occurs anywhere in Text.
inline bool Has(std::string_view Text, std::string_view Part) {
  return Text.find(Part) != std::string_view::npos;
}

// How many times Part occurs in Text (overlapping occurrences counted).
inline size_t Occurrences(std::string_view Text, std::string_view Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string_view::npos; At = Text.find(Part, At + 1))
    ++N;
  return N;
}

// The fields of one line of a tab-separated table; a trailing tab ends an
// empty last field.
inline std::vector<std::string> TabFields(const std::string& Line) {
  std::vector<std::string> F;
  std::string Cur;
  std::istringstream In(Line);
  while (std::getline(In, Cur, '\t'))
    F.push_back(Cur);
  if (!Line.empty() && Line.back() == '\t') F.emplace_back();
  return F;
}

} // namespace kxtest
