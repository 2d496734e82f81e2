// The nodes of the arithmetic and comparison operators on integers and reals.
// Each operator has a node class for every way its two operands can be read
// (a slot, a constant, a node), several hundred classes in all: they are
// made in files of their own, one per family, which compile side by side.
#pragma once

#include "pascal/ExprNodes.h"
#include "pascal/Token.h"

namespace kx::pascal {

// + - * div mod and or xor of integers (and of Booleans for xor). Wrap32: both operands have 32
// bits or less, and the result wraps to 32 bits as Pascal computes it (+ - * only).
ExprPtr IntArithNode(Tok Op, bool Wrap32, ExprPtr L, ExprPtr R);
// + - of Currencies and * of a Currency and an integer, on the scaled values;
// a result out of range raises.
ExprPtr CurrencyArithNode(Tok Op, ExprPtr L, ExprPtr R);
// L shl R in the width W of L's type.
ExprPtr ShlNode(ShiftWidth W, ExprPtr L, ExprPtr R);
// + - * / of reals.
ExprPtr RealArithNode(Tok Op, ExprPtr L, ExprPtr R);
// = <> < <= > >= of ordinals and currencies, a Boolean.
ExprPtr IntCompareNode(Tok Op, ExprPtr L, ExprPtr R);
// = <> < <= > >= of reals, a Boolean.
ExprPtr RealCompareNode(Tok Op, ExprPtr L, ExprPtr R);

// The comparison Op of node family N, for IntCompareNode and RealCompareNode.
template <template <class, In, In> class N>
ExprPtr CompareNode(Tok Op, ExprPtr L, ExprPtr R) {
  switch (Op) {
  case Tok::Eq:
    return MakeBinaryNode<N, OpEq>(std::move(L), std::move(R));
  case Tok::Ne:
    return MakeBinaryNode<N, OpNe>(std::move(L), std::move(R));
  case Tok::Lt:
    return MakeBinaryNode<N, OpLt>(std::move(L), std::move(R));
  case Tok::Le:
    return MakeBinaryNode<N, OpLe>(std::move(L), std::move(R));
  case Tok::Gt:
    return MakeBinaryNode<N, OpGt>(std::move(L), std::move(R));
  default:
    return MakeBinaryNode<N, OpGe>(std::move(L), std::move(R));
  }
}

} // namespace kx::pascal
