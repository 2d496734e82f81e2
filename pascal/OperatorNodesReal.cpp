/*
 * Builds the real arithmetic nodes on BinFlt; every token other than plus, minus and star becomes
 * a division, so callers pass only these four.
 */
#include "pascal/OperatorNodes.h"

namespace kx::pascal {

ExprPtr RealArithNode(Tok Op, ExprPtr L, ExprPtr R) {
  switch (Op) {
  case Tok::Plus:
    return MakeBinaryNode<BinFlt, OpAdd>(std::move(L), std::move(R));
  case Tok::Minus:
    return MakeBinaryNode<BinFlt, OpSub>(std::move(L), std::move(R));
  case Tok::Star:
    return MakeBinaryNode<BinFlt, OpMul>(std::move(L), std::move(R));
  default:
    return MakeBinaryNode<BinFlt, OpFDiv>(std::move(L), std::move(R));
  }
}

} // namespace kx::pascal
