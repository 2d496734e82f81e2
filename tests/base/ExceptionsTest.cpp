// Exceptions are recognised by serial: a copy (an exception rethrown by
// value, kept in a record) keeps it, a new exception never reuses one, even
// when it is built where a freed one lived.
#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(ExceptionSerial, CopiesKeepItNewOnesDiffer) {
  EConvertError A("a");
  EConvertError Copy = A;
  EXPECT_NE(A.Serial(), 0u);
  EXPECT_EQ(Copy.Serial(), A.Serial());
  auto First = std::make_unique<Exception>("first");
  const uint64_t Was = First->Serial();
  First.reset();
  auto Second = std::make_unique<Exception>("second"); // may take the freed memory
  EXPECT_NE(Second->Serial(), Was);
  EXPECT_GT(Second->Serial(), Was);
}

} // namespace
} // namespace kx
