// Evaluation of the operator nodes: the run-time value kinds of two operands,
// what each operator does with each kind, and the Null rules.
#include "base/SysUtils.h"
#include "expr/ExprMessages.h"
#include "expr/ExprTree.h"

#include <cmath>
#include <limits>

namespace kx {

namespace {

// The kind two operands share, not the kind of one value; it picks the rule set in ApplyBinaryOp.
enum class TValueKind { Null, Boolean, Number, Text, Date };

// Two Booleans do not meet here, as GetValueKind has sorted them out before NumberOp is called.
bool IsIntLike(const Variant& V) {
  return V.IsInteger() || V.IsBoolean();
}
// Pascal's variant True is -1 as a number.
int64_t IntOf(const Variant& V) {
  return V.IsBoolean() ? (V.GetBool() ? -1 : 0) : V.GetInt();
}
// Expects a number or a Boolean. True gives -1.0 to agree with IntOf, so the integer and the
// floating-point path see the same value.
double DoubleOf(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtBoolean:
    return V.GetBool() ? -1.0 : 0.0;
  case TVarType::vtInteger:
    return double(V.GetInt());
  case TVarType::vtCurrency:
    return V.GetCurrency().ToDouble();
  default:
    return V.GetDouble();
  }
}
// Currency and integer operands only, at least one currency: the exact sum
// or difference stays a currency amount.
bool CurrencyPair(const Variant& L, const Variant& R) {
  return (L.IsCurrency() || R.IsCurrency()) && (L.IsCurrency() || IsIntLike(L)) &&
         (R.IsCurrency() || IsIntLike(R));
}
// Brings an integer to the units of a currency amount. False means it does not fit 64 bits; Out is
// then useless and the caller falls back to doubles.
bool ScaledOf(const Variant& V, int64_t& Out) {
  if (V.IsCurrency()) {
    Out = V.GetCurrency().Scaled;
    return true;
  }
  return !__builtin_mul_overflow(IntOf(V), Currency::Scale, &Out);
}

[[noreturn]] void RaiseDifferentTypes(const std::string& Operator, const Variant& L,
                                      const Variant& R, int32_t Pos) {
  throw ECalcError(
      Format(rsopnotvalidfordifoperands.Text(), {Operator, ValueTypeToStr(L), ValueTypeToStr(R)}),
      Pos);
}

// The order matters: Null is tested first, so that Null beside any type is no type error, and two
// Booleans are caught before the number test.
TValueKind GetValueKind(const std::string& Operator, const Variant& L, const Variant& R,
                        int32_t Pos) {
  if (L.IsNull() || R.IsNull()) return TValueKind::Null;
  if (L.IsBoolean() && R.IsBoolean()) return TValueKind::Boolean;
  if (IsNumberValue(L) && IsNumberValue(R)) return TValueKind::Number;
  if (L.IsString() && R.IsString()) return TValueKind::Text;
  if (L.IsDate() && R.IsDate()) return TValueKind::Date;
  RaiseDifferentTypes(Operator, L, R, Pos);
}

bool IsComparison(TBinOp Op) {
  return Op >= TBinOp::Eq && Op <= TBinOp::Gt;
}
// Cmp is negative, zero or positive.
bool CompareResult(TBinOp Op, int Cmp) {
  // The default stands for Gt; callers must have made sure that Op is a comparison.
  switch (Op) {
  case TBinOp::Eq:
    return Cmp == 0;
  case TBinOp::Ne:
    return Cmp != 0;
  case TBinOp::Le:
    return Cmp <= 0;
  case TBinOp::Lt:
    return Cmp < 0;
  case TBinOp::Ge:
    return Cmp >= 0;
  default:
    return Cmp > 0;
  }
}
template <class T>
int Cmp3(T A, T B) {
  // Compares instead of subtracting, because a difference such as the smallest int64_t minus 1
  // would overflow.
  return A < B ? -1 : (B < A ? 1 : 0);
}
// NaN compares unequal to everything, as the floating-point comparison does.
bool CompareDoubles(TBinOp Op, double A, double B) {
  switch (Op) {
  case TBinOp::Eq:
    return A == B;
  case TBinOp::Ne:
    return A != B;
  case TBinOp::Le:
    return A <= B;
  case TBinOp::Lt:
    return A < B;
  case TBinOp::Ge:
    return A >= B;
  default:
    return A > B;
  }
}

// Tries exact arithmetic first and doubles last: integers stay integers, sums with currency stay
// currency, and the rest is computed in floating point.
void NumberOp(TBinOp Op, const Variant& L, const Variant& R, int32_t Pos, Variant& Result) {
  if (IsComparison(Op)) {
    if (IsIntLike(L) && IsIntLike(R)) {
      // Comparing as integers keeps large values apart: 9007199254740993 and 9007199254740992 are
      // the same number once converted to double.
      Result = CompareResult(Op, Cmp3(IntOf(L), IntOf(R)));
    } else if (L.IsCurrency() && R.IsCurrency()) {
      Result = CompareResult(Op, Cmp3(L.GetCurrency().Scaled, R.GetCurrency().Scaled));
    } else {
      Result = CompareDoubles(Op, DoubleOf(L), DoubleOf(R));
    }
    return;
  }
  switch (Op) {
  case TBinOp::Add:
  case TBinOp::Sub:
  case TBinOp::Mul: {
    if (IsIntLike(L) && IsIntLike(R)) {
      int64_t A = IntOf(L), B = IntOf(R), C;
      bool Overflow = Op == TBinOp::Add   ? __builtin_add_overflow(A, B, &C)
                      : Op == TBinOp::Sub ? __builtin_sub_overflow(A, B, &C)
                                          : __builtin_mul_overflow(A, B, &C);
      // An integer result that does not fit 64 bits becomes a float.
      if (!Overflow) {
        Result = C;
        return;
      }
    } else if (Op != TBinOp::Mul && CurrencyPair(L, R)) {
      int64_t A, B, C;
      if (ScaledOf(L, A) && ScaledOf(R, B) &&
          !(Op == TBinOp::Add ? __builtin_add_overflow(A, B, &C)
                              : __builtin_sub_overflow(A, B, &C))) {
        Result = Currency{C};
        return;
      }
    }
    // Also reached when an exact result overflowed: 9223372036854775807 + 1 comes out as the
    // double 9223372036854775808.
    double A = DoubleOf(L), B = DoubleOf(R);
    Result = Op == TBinOp::Add ? A + B : Op == TBinOp::Sub ? A - B : A * B;
    return;
  }
  case TBinOp::Div: {
    // Division is done in doubles for all operand types, so the integers 7 / 2 give 3.5.
    double B = DoubleOf(R);
    if (B == 0) throw ECalcError(rsdivisionbyzero, Pos);
    Result = DoubleOf(L) / B;
    return;
  }
  default:
    throw ECalcError(rsillegalnumericop, Pos);
  }
}

// Text can be joined and compared, nothing else. By byte order "Z" comes before "a".
void TextOp(TBinOp Op, const Variant& L, const Variant& R, int32_t Pos, Variant& Result) {
  if (Op == TBinOp::Add) {
    Result = L.GetString() + R.GetString();
    return;
  }
  if (!IsComparison(Op)) throw ECalcError(rsillegalstringop, Pos);
  // Byte order of UTF-8 is code-point order; case-sensitive.
  int C = L.GetString().compare(R.GetString());
  Result = CompareResult(Op, C < 0 ? -1 : (C > 0 ? 1 : 0));
}

} // namespace

void TExpression::Calc(Variant& Result) {
  Result = Variant();
}

// Callers must go by the return value: on true the number is in Out and Slot means nothing, on
// false the result is in Slot.
bool TExpression::CalcDouble(double& Out, Variant& Slot) {
  Calc(Slot);
  if (!Slot.IsDouble()) return false;
  Out = Slot.GetDouble();
  return true;
}

// The text must match a whole entry, so the order of the table does not matter here, unlike in the
// parser's operator rows.
TBinOp BinOpOf(const std::string& Operator) {
  static constexpr struct {
    const char* Text;
    TBinOp Op;
  } Ops[] = {{"|", TBinOp::Or},  {"&", TBinOp::And}, {"!", TBinOp::Not}, {"=", TBinOp::Eq},
             {"<>", TBinOp::Ne}, {"<=", TBinOp::Le}, {"<", TBinOp::Lt},  {">=", TBinOp::Ge},
             {">", TBinOp::Gt},  {"+", TBinOp::Add}, {"-", TBinOp::Sub}, {"*", TBinOp::Mul},
             {"/", TBinOp::Div}};
  for (const auto& O : Ops)
    if (Operator == O.Text) return O.Op;
  throw Exception("Unknown expression operator '" + Operator + "'");
}

// Applies an operator to two values already computed; skipping the right operand is up to
// EvalOperands. That makes Null rules one-sided: False & Null is False, because the right side is
// skipped, while Null & False ends here as Null.
void ApplyBinaryOp(TBinOp Op, const std::string& Operator, const Variant& L, const Variant& R,
                   int32_t ErrorPos, Variant& Result) {
  switch (GetValueKind(Operator, L, R, ErrorPos)) {
  case TValueKind::Null:
    // Null equals only Null; every other operator gives Null.
    if (Op == TBinOp::Eq || Op == TBinOp::Ne)
      Result = (L.IsNull() && R.IsNull()) == (Op == TBinOp::Eq);
    else
      Result = Variant::Null();
    return;
  case TValueKind::Boolean:
    switch (Op) {
    case TBinOp::Eq:
      Result = L.GetBool() == R.GetBool();
      return;
    case TBinOp::Ne:
      Result = L.GetBool() != R.GetBool();
      return;
    case TBinOp::And:
      Result = L.GetBool() && R.GetBool();
      return;
    case TBinOp::Or:
      Result = L.GetBool() || R.GetBool();
      return;
    default:
      // Booleans have no order and no arithmetic: True < False ends here.
      throw ECalcError(rsillegalbooleanop, ErrorPos);
    }
  case TValueKind::Number:
    NumberOp(Op, L, R, ErrorPos, Result);
    return;
  case TValueKind::Text:
    TextOp(Op, L, R, ErrorPos, Result);
    return;
  case TValueKind::Date:
    if (!IsComparison(Op)) throw ECalcError(rsillegaldatetimeop, ErrorPos);
    Result = CompareDoubles(Op, L.GetDate(), R.GetDate());
    return;
  }
}

TEUnary::TEUnary(bool AIsNot, TExpressionPtr AOperand, int32_t APosition)
    : TExpression(APosition), IsNot(AIsNot), Operand(std::move(AOperand)) {
  // Depth is the height of the subtree, a leaf's own value plus one per operator above it; the
  // parser limits it through CheckDepth.
  if (Operand) Depth = Operand->Depth + 1;
}

void TEUnary::Calc(Variant& Result) {
  if (Operand)
    Operand->Calc(Result);
  else
    Result = Variant();
  Apply(Result);
}

// Changes the operand's value in place, which lets Calc and CalcDouble share it. Null passes
// through both operators unchanged.
void TEUnary::Apply(Variant& Result) const {
  if (Result.IsNull()) return;
  if (IsNot) {
    if (!Result.IsBoolean())
      throw ECalcError(Format(rsinvalidopfortypeexpected.Text(),
                              {"!", ValueTypeToStr(Result), rsboolean.Text()}),
                       Position);
    Result = !Result.GetBool();
    return;
  }
  if (!IsNumberValue(Result))
    throw ECalcError(
        Format(rsinvalidopfortypeexpected.Text(), {"-", ValueTypeToStr(Result), rsnumber.Text()}),
        Position);
  switch (Result.VarType()) {
  case TVarType::vtDouble:
    Result = -Result.GetDouble();
    return;
  case TVarType::vtCurrency: {
    int64_t S = Result.GetCurrency().Scaled;
    // The smallest 64-bit value has no positive counterpart, and negating it as an integer would
    // overflow, so it becomes a double. The integer case below does the same.
    if (S != std::numeric_limits<int64_t>::min())
      Result = Currency{-S};
    else
      Result = -Result.GetCurrency().ToDouble();
    return;
  }
  default: {
    int64_t I = IntOf(Result);
    if (I != std::numeric_limits<int64_t>::min())
      Result = -I;
    else
      Result = -double(I);
    return;
  }
  }
}

bool TEUnary::CalcDouble(double& Out, Variant& Slot) {
  if (IsNot || !Operand) {
    Calc(Slot);
    return false; // a Boolean, Null or an error
  }
  // The operand has left its value in Slot, and Apply turns it into the result there. False says
  // where the result is, not that it cannot be a double.
  if (!Operand->CalcDouble(Out, Slot)) {
    Apply(Slot);
    return false;
  }
  Out = -Out;
  return true;
}

// Op is worked out from the member Operator, as the argument has been moved from by then. Members
// are initialized in declaration order, so Operator must be declared before Op.
TEBinary::TEBinary(TExpressionPtr ALeft, TExpressionPtr ARight, std::string AOperator,
                   int32_t APosition)
    : TExpression(APosition), Left(std::move(ALeft)), Right(std::move(ARight)),
      Operator(std::move(AOperator)), Op(BinOpOf(Operator)) {
  Depth = std::max(Left ? Left->Depth : 0, Right ? Right->Depth : 0) + 1;
}

char TEBinary::ExprType() const {
  switch (Op) {
  case TBinOp::Add: {
    char L = Left ? Left->ExprType() : tyUnknown;
    // A sum has the type of its left operand, unless that is known only at run time; then the
    // right one decides, so an untyped field + 'x' is text.
    return L == tyAny && Right ? Right->ExprType() : L;
  }
  case TBinOp::Sub:
  case TBinOp::Mul:
  case TBinOp::Div:
    return tyNumber;
  default:
    return tyBoolean;
  }
}

void TEBinary::Calc(Variant& Result) {
  double D;
  // On false Eval has already stored the result, so there is nothing left to copy.
  if (Eval(D, Result)) Result = D;
}

bool TEBinary::CalcDouble(double& Out, Variant& Slot) {
  return Eval(Out, Slot);
}

bool TEBinary::Eval(double& Out, Variant& Result) {
  // Evaluation can come back to this node while its operands are still being computed. The outer
  // call is using the member slots then, so the inner one works on its own variants.
  if (FSlotsBusy) {
    Variant L, R;
    return EvalOperands(L, R, Out, Result);
  }
  struct TBusy {
    bool& Flag;
    explicit TBusy(bool& F) : Flag(F) { Flag = true; }
    // The destructor clears the flag when an operand throws as well; otherwise the node would use
    // local variants from then on.
    ~TBusy() { Flag = false; }
  } Busy(FSlotsBusy);
  if (EvalOperands(FLeftSlot, FRightSlot, Out, Result)) return true;
  // A long text or an array would stay held by the tree between evaluations.
  constexpr size_t KeptText = 1024;
  for (Variant* S : {&FLeftSlot, &FRightSlot})
    if (S->IsArray() || (S->IsString() && S->GetString().capacity() > KeptText)) *S = Variant();
  return false;
}

// Left and Right must both be set; the parser refuses an operator with a missing operand.
bool TEBinary::EvalOperands(Variant& L, Variant& R, double& Out, Variant& Result) {
  double A, B;
  const bool LeftDouble = Left->CalcDouble(A, L);
  // And and or skip their right operand when the left one decides.
  if (!LeftDouble && L.IsBoolean() &&
      ((Op == TBinOp::And && !L.GetBool()) || (Op == TBinOp::Or && L.GetBool()))) {
    Result = L.GetBool();
    return false;
  }
  const bool RightDouble = Right->CalcDouble(B, R);
  // Two doubles are by far the commonest operands (number literals and
  // calculated fields are doubles): computed here without a variant.
  if (LeftDouble && RightDouble) {
    switch (Op) {
    case TBinOp::Add:
      Out = A + B;
      return true;
    case TBinOp::Sub:
      Out = A - B;
      return true;
    case TBinOp::Mul:
      Out = A * B;
      return true;
    case TBinOp::Div:
      // The error points at the divisor, not at the start of the division.
      if (B == 0) throw ECalcError(rsdivisionbyzero, Right->Position);
      Out = A / B;
      return true;
    case TBinOp::Eq:
    case TBinOp::Ne:
    case TBinOp::Le:
    case TBinOp::Lt:
    case TBinOp::Ge:
    case TBinOp::Gt:
      Result = CompareDoubles(Op, A, B);
      return false;
    // And, or and an infix not over two doubles have no result here; ApplyBinaryOp below raises
    // their error.
    default:
      break;
    }
  }
  // Only one side may have been a double, as in 2.5 + an integer field, so values held outside the
  // variants are put into them first.
  if (LeftDouble) L = A;
  if (RightDouble) R = B;
  ApplyBinaryOp(Op, Operator, L, R, Right->Position, Result);
  return false;
}

} // namespace kx
