/*
 * Instantiates the ordinal comparison nodes by running CompareNode over BinInt.
 */
#include "pascal/OperatorNodes.h"

namespace kx::pascal {

ExprPtr IntCompareNode(Tok Op, ExprPtr L, ExprPtr R) {
  return CompareNode<BinInt>(Op, std::move(L), std::move(R));
}

} // namespace kx::pascal
