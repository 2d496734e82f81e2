/*
 * Turns an operator token or a shift width into an executable node for integer, Currency and shift
 * arithmetic. Each case instantiates MakeBinaryNode with the BinInt family and one operation
 * struct, and hands both operands over to it. The default branch of each switch takes whatever is
 * left, so a caller must have ruled out other operators first: an unexpected token would quietly
 * become xor or a Currency multiplication.
 */
#include "pascal/OperatorNodes.h"

namespace kx::pascal {

namespace {

// Integer arithmetic of operands up to 32 bits wraps to 32 bits, as Pascal
// computes it; Int64 and Cardinal operands compute in 64 bits.
template <class Op>
struct Wrap32 {
  // The operation runs in 64 bits and the cast keeps the low 32, sign-extended: 2147483647 + 1
  // gives 2147483648, which comes out as -2147483648.
  static int64_t Do(int64_t A, int64_t B) { return int32_t(Op::Do(A, B)); }
};

template <class Op>
ExprPtr Wrapped(bool Wrap, ExprPtr L, ExprPtr R) {
  if (Wrap) return MakeBinaryNode<BinInt, Wrap32<Op>>(std::move(L), std::move(R));
  return MakeBinaryNode<BinInt, Op>(std::move(L), std::move(R));
}

} // namespace

ExprPtr IntArithNode(Tok Op, bool Wrap, ExprPtr L, ExprPtr R) {
  switch (Op) {
  case Tok::Plus:
    return Wrapped<OpAdd>(Wrap, std::move(L), std::move(R));
  case Tok::Minus:
    return Wrapped<OpSub>(Wrap, std::move(L), std::move(R));
  case Tok::Star:
    return Wrapped<OpMul>(Wrap, std::move(L), std::move(R));
  case Tok::KwDiv:
    // Low(Integer) div -1 is the one quotient beyond 32 bits: it wraps.
    return Wrapped<OpDiv>(Wrap, std::move(L), std::move(R));
  // From here on Wrap is ignored: mod, and, or and xor of two sign-extended 32-bit values cannot
  // leave the 32-bit range.
  case Tok::KwMod:
    return MakeBinaryNode<BinInt, OpMod>(std::move(L), std::move(R));
  case Tok::KwAnd:
    return MakeBinaryNode<BinInt, OpAnd>(std::move(L), std::move(R));
  case Tok::KwOr:
    return MakeBinaryNode<BinInt, OpOr>(std::move(L), std::move(R));
  default:
    return MakeBinaryNode<BinInt, OpXor>(std::move(L), std::move(R));
  }
}

ExprPtr CurrencyArithNode(Tok Op, ExprPtr L, ExprPtr R) {
  switch (Op) {
  case Tok::Plus:
    return MakeBinaryNode<BinInt, OpCurAdd>(std::move(L), std::move(R));
  case Tok::Minus:
    return MakeBinaryNode<BinInt, OpCurSub>(std::move(L), std::move(R));
  default:
    return MakeBinaryNode<BinInt, OpCurMul>(std::move(L), std::move(R));
  }
}

ExprPtr ShlNode(ShiftWidth W, ExprPtr L, ExprPtr R) {
  switch (W) {
  case ShiftWidth::S32:
    return MakeBinaryNode<BinInt, OpShl32>(std::move(L), std::move(R));
  case ShiftWidth::U32:
    return MakeBinaryNode<BinInt, OpShlU32>(std::move(L), std::move(R));
  default:
    return MakeBinaryNode<BinInt, OpShl>(std::move(L), std::move(R));
  }
}

} // namespace kx::pascal
