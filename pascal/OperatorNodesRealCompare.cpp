/*
 * Instantiates CompareNode for reals with CmpFlt, not the arithmetic BinFlt.
 */
#include "pascal/OperatorNodes.h"

namespace kx::pascal {

ExprPtr RealCompareNode(Tok Op, ExprPtr L, ExprPtr R) {
  return CompareNode<CmpFlt>(Op, std::move(L), std::move(R));
}

} // namespace kx::pascal
