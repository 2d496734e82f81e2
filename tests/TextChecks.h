// Small checks on the texts the tests read back (pages, replies, logs),
// shared so that test files compiled into one unit do not each define them.
#pragma once

#include <string_view>

namespace kxtest {

// True when Part occurs anywhere in Text.
inline bool Has(std::string_view Text, std::string_view Part) {
  return Text.find(Part) != std::string_view::npos;
}

} // namespace kxtest
