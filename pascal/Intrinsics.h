// The routines the compiler implements itself, in one table: they are generic
// over their argument types (Length, High, Inc, Copy, Min...), change their
// arguments in place (SetLength, Delete, Insert), or are statements (Write,
// Exit, Break). Each row names the routine (its id is "In" + the name), the
// range of its argument count, its check (IntrinsicChecks.cpp: types the
// arguments and picks the result type, or folds the call to a constant) and its
// evaluation (IntrinsicNodes.cpp). Internal to the engine.
#pragma once

#include "pascal/Interp.h"

#include <cstdint>
#include <memory>

namespace kx::pascal {

// Routines that only stand as statements; the statement parser builds them.
#define KX_PASCAL_STATEMENT_INTRINSICS(S)                                                          \
  S(Write)                                                                                         \
  S(WriteLn)                                                                                       \
  S(Exit)                                                                                          \
  S(Break)                                                                                         \
  S(Continue)

// X(name, fewest arguments, most arguments, check, evaluation): the check is
// Check<check>, the evaluation Eval<evaluation>; EvalNone for a routine whose
// check always gives a constant or another node.
#define KX_PASCAL_INTRINSICS(X)                                                                    \
  X(Length, 1, 1, Length, Length)                                                                  \
  X(SetLength, 2, 4, SetLength, SetLength)                                                         \
  X(High, 1, 1, HighLow, High)                                                                     \
  X(Low, 1, 1, HighLow, Low)                                                                       \
  X(Inc, 1, 2, IncDec, Inc)                                                                        \
  X(Dec, 1, 2, IncDec, Dec)                                                                        \
  X(Ord, 1, 1, Ord, Ord)                                                                           \
  X(Chr, 1, 1, Chr, Chr)                                                                           \
  X(Succ, 1, 1, SuccPred, Succ)                                                                    \
  X(Pred, 1, 1, SuccPred, Pred)                                                                    \
  X(SizeOf, 1, 1, SizeOf, None)                                                                    \
  X(Assigned, 1, 1, Assigned, Assigned)                                                            \
  X(Copy, 1, 3, Copy, Copy)                                                                        \
  X(Delete, 3, 3, Delete, Delete)                                                                  \
  X(Insert, 3, 3, Insert, Insert)                                                                  \
  X(Abs, 1, 1, AbsSqr, Abs)                                                                        \
  X(Sqr, 1, 1, AbsSqr, Sqr)                                                                        \
  X(Odd, 1, 1, Odd, Odd)                                                                           \
  X(Trunc, 1, 1, TruncRound, Trunc)                                                                \
  X(Round, 1, 1, TruncRound, Round)                                                                \
  X(Int, 1, 1, RealFunction, Int)                                                                  \
  X(Frac, 1, 1, RealFunction, Frac)                                                                \
  X(Sqrt, 1, 1, RealFunction, Sqrt)                                                                \
  X(Sin, 1, 1, RealFunction, Sin)                                                                  \
  X(Cos, 1, 1, RealFunction, Cos)                                                                  \
  X(ArcTan, 1, 1, RealFunction, ArcTan)                                                            \
  X(Exp, 1, 1, RealFunction, Exp)                                                                  \
  X(Ln, 1, 1, RealFunction, Ln)                                                                    \
  X(Pi, 0, 0, Pi, None)                                                                            \
  X(IntToStr, 1, 1, IntToStr, IntToStr)                                                            \
  X(StrToInt, 1, 1, StrToInt, StrToInt)                                                            \
  X(StrToIntDef, 2, 2, StrToInt, StrToIntDef)                                                      \
  X(Pos, 2, 2, Pos, Pos)                                                                           \
  X(UpperCase, 1, 1, StringFunction, UpperCase)                                                    \
  X(LowerCase, 1, 1, StringFunction, LowerCase)                                                    \
  X(Trim, 1, 1, StringFunction, Trim)                                                              \
  X(StringOfChar, 2, 2, StringOfChar, StringOfChar)                                                \
  X(Include, 2, 2, IncludeExclude, Include)                                                        \
  X(Exclude, 2, 2, IncludeExclude, Exclude)                                                        \
  X(Null, 0, 0, VariantConstant, Null)                                                             \
  X(Unassigned, 0, 0, VariantConstant, Unassigned)                                                 \
  X(VarIsNull, 1, 1, VariantTest, VarIsNull)                                                       \
  X(VarIsEmpty, 1, 1, VariantTest, VarIsEmpty)                                                     \
  X(Concat, 1, 65536, Concat, None)                                                                \
  X(FloatToStr, 1, 1, FloatToStr, FloatToStr)                                                      \
  X(Min, 2, 2, MinMax, Min)                                                                        \
  X(Max, 2, 2, MinMax, Max)                                                                        \
  X(Random, 0, 1, Random, Random)

// Other names the scripts of the usual engines call some of them by.
#define KX_PASCAL_INTRINSIC_ALIASES(A)                                                             \
  A(GetArrayLength, Length)                                                                        \
  A(SetArrayLength, SetLength)                                                                     \
  A(Int64ToStr, IntToStr)                                                                          \
  A(AnsiPos, Pos)

enum Intrinsic : int {
  InNone,
#define KX_IN_STMT(Name) In##Name,
#define KX_IN_EXPR(Name, Min, Max, Chk, Ev) In##Name,
  KX_PASCAL_STATEMENT_INTRINSICS(KX_IN_STMT) KX_PASCAL_INTRINSICS(KX_IN_EXPR)
#undef KX_IN_STMT
#undef KX_IN_EXPR
};

class IntrinsicExpr;
struct IntrinsicCall;

// How a call node computes its value; the node falls back from a missing
// entry to the others as every expression node does (IntrinsicNodes.h).
struct IntrinsicEval {
  int64_t (*Int)(IntrinsicExpr& E, Frame& F) = nullptr;
  double (*Flt)(IntrinsicExpr& E, Frame& F) = nullptr;
  void (*Val)(IntrinsicExpr& E, Frame& F, Value& Out) = nullptr;
};

using IntrinsicCheck = std::unique_ptr<Expr> (*)(IntrinsicCall& C);

struct IntrinsicDef {
  Intrinsic Id;
  const char* Name;
  uint32_t MinArgs, MaxArgs;
  IntrinsicCheck Check;
  const IntrinsicEval* Eval;
};

#define KX_IN_DECLARE(Name, Min, Max, Chk, Ev)                                                     \
  std::unique_ptr<Expr> Check##Chk(IntrinsicCall& C);                                              \
  extern const IntrinsicEval Eval##Ev;
KX_PASCAL_INTRINSICS(KX_IN_DECLARE)
#undef KX_IN_DECLARE

// The row of an expression intrinsic; null for the statement ones.
const IntrinsicDef* FindIntrinsic(int Id);

} // namespace kx::pascal
