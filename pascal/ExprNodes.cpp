/*
 * Evaluates the expression nodes for currency literals, string concatenation, sets,
 * extended-precision currency, Variants, object and procedure references and array constructors. A
 * parent node asks for its operands through Int, Flt or Val, and a currency travels through Int as
 * its value times 10000. Variant nodes leave their work to VariantArith and VariantCompare, which
 * pick the kind of arithmetic from the operands at run time. Where a result is put together from
 * several parts it is built in a local and moved to Out last, so an expression may read the
 * variable it is assigned to.
 */
#include "pascal/ExprNodes.h"

#include <cmath>

namespace kx::pascal {

// Called once the divisor is known to be zero: 0/0 and NaN/0 are invalid operations, while 1/0 is
// a division by zero.
void RaiseRealDivision(double Dividend) {
  if (Dividend == 0 || std::isnan(Dividend)) throw EInvalidOp("Invalid floating point operation");
  throw EZeroDivide("Floating point division by zero");
}

// R is the finished result of A and B. Only an infinity or NaN that the operation itself produced
// raises: 1e308 * 10 overflows and Inf - Inf is invalid, but Inf + 1 returns Inf and a NaN operand
// passes through.
double CheckedReal(double A, double B, double R) {
  if (std::isinf(R) && std::isfinite(A) && std::isfinite(B))
    throw EOverflow("Floating point overflow");
  if (std::isnan(R) && !std::isnan(A) && !std::isnan(B))
    throw EInvalidOp("Invalid floating point operation");
  return R;
}

void RaiseDivByZero() {
  throw EDivByZero("Division by zero");
}

// --- literals ---------------------------------------------------------------------

FloatLiteral::FloatLiteral(Value X, const Type* Ty, const std::string& Digits)
    : Literal(std::move(X), Ty) {
  // Digits: d[.d][e[+-]d]. The scaled value is the mantissa's digits times
  // 10^(exponent - decimals + 4); what falls below the last place rounds.
  std::string M;
  // Starts at 4 for the currency scale of 10000 and drops by one for each decimal. "12.345" gives
  // M = "12345" and Exp = 1, so Whole becomes "123450", which is 12.345 times 10000.
  int64_t Exp = 4;
  size_t I = 0;
  for (; I < Digits.size() && Digits[I] != 'e' && Digits[I] != 'E'; ++I) {
    if (Digits[I] == '.') continue;
    M += Digits[I];
    if (Digits.find('.') < I) --Exp;
  }
  if (I < Digits.size()) {
    const int64_t E = std::strtoll(Digits.c_str() + I + 1, nullptr, 10);
    if (E > 100 || E < -100) return; // far out of range either way
    Exp += E;
  }
  // Splits the digits at the last place kept. "1.23456" has Exp = -1, so Whole is "12345" and Rest
  // is "6". For "1e-6" Exp is -2 and Rest is padded to "01", so that Rest[0] is always the first
  // dropped place.
  std::string Whole = M, Rest;
  if (Exp >= 0)
    Whole.append(size_t(Exp), '0');
  else if (size_t(-Exp) >= M.size())
    Whole.clear(), Rest = std::string(size_t(-Exp) - M.size(), '0') + M;
  else
    Whole = M.substr(0, M.size() - size_t(-Exp)), Rest = M.substr(M.size() - size_t(-Exp));
  const size_t First = Whole.find_first_not_of('0');
  Whole = First == std::string::npos ? "" : Whole.substr(First);
  // The largest magnitude accepted, 2^63, has 19 digits, so longer numbers cannot fit. Any 19
  // digits stay below 2^64, so the loop below cannot overflow.
  if (Whole.size() > 19) return;
  uint64_t V = 0;
  for (char C : Whole)
    V = V * 10 + uint64_t(C - '0');
  // Half to even: above a half rounds up, a half exactly to the even neighbour.
  if (!Rest.empty() && Rest[0] >= '5') {
    // 0.00005 leaves V = 0 with a tie and stays 0; 0.00015 leaves V = 1 and goes to 2; 0.000051 is
    // above a half and goes to 1.
    const bool Tie = Rest[0] == '5' && Rest.find_first_not_of('0', 1) == std::string::npos;
    if (!Tie || (V & 1)) ++V;
  }
  Magnitude = V;
  // One more than INT64_MAX is let through because a negated literal can reach it. Scaled refuses
  // that magnitude when Negative is not set.
  Fits = V <= uint64_t(INT64_MAX) + 1;
  // True when nothing but zeros was dropped, so the scaled value is exact.
  FourDecimals = Rest.find_first_not_of('0') == std::string::npos;
}

bool FloatLiteral::Scaled(int64_t& Out) const {
  if (!Fits || (!Negative && Magnitude > uint64_t(INT64_MAX))) return false;
  // The negation is done unsigned, where wrapping is defined: a negative magnitude of 2^63 becomes
  // INT64_MIN without signed overflow. For a positive literal the two subtractions cancel out.
  Out = int64_t(0 - (Negative ? Magnitude : 0 - Magnitude));
  return true;
}

// --- operands ----------------------------------------------------------------------

In Operand::KindOf(const Expr* X, bool Reals) {
  // Sorts out operands that need no node evaluation of their own: a plain local variable or a
  // literal. An integer-to-real conversion is singled out only when the operand is wanted as a
  // real.
  if (dynamic_cast<const VarExpr<LocalAcc, false>*>(X)) return In::Slot;
  if (dynamic_cast<const Literal*>(X)) return In::Const;
  if (Reals && dynamic_cast<const IntToFlt*>(X)) return In::IntNode;
  return In::Node;
}

Operand::Operand(ExprPtr X, bool Reals) : E(std::move(X)) {
  switch (KindOf(E.get(), Reals)) {
  case In::Slot:
    Slot = static_cast<const VarExpr<LocalAcc, false>*>(E.get())->A.Slot;
    break;
  case In::Const: {
    const Value& V = static_cast<const Literal*>(E.get())->V;
    I = V.I;
    // An integer constant is converted once here, so 3 used as a real operand is already 3.0 when
    // the expression runs.
    D = V.K == VK::Int ? double(V.I) : V.D;
    break;
  }
  case In::IntNode:
    // Inner points into the tree that E owns, so E has to stay in place as long as Inner is used.
    Inner = static_cast<IntToFlt*>(E.get())->E.E.get();
    break;
  case In::Node:
    break;
  }
}

// --- strings -----------------------------------------------------------------------

void ConcatExpr::Val(Frame& F, Value& Out) {
  // Parts are gathered here and Out is written last, so S := 'a' + S still reads the old S.
  std::string S;
  Value Tmp;
  for (auto& P : Parts) {
    if (P->T->Kind == TypeKind::Char) {
      S.push_back(char(P->Int(F)));
    } else {
      const std::string& Part = StrOf(Peek(P.get(), F, Tmp));
      S.append(Part);
    }
    // Checked after each part, so a long chain stops as soon as it passes the limit. A frame
    // without a runner has no limit.
    if (F.Run && S.size() > F.Run->Limits().MaxStringLength)
      throw EOutOfMemory("Out of memory: string too long");
  }
  Out = MakeStr(std::move(S));
}

// --- sets ----------------------------------------------------------------------------

const std::bitset<256>& SetBits(const Value& V) {
  static const std::bitset<256> Empty;
  // A null pointer is the empty set. MakeSet keeps to this form and allocates nothing for a set
  // without elements.
  return V.P ? static_cast<SetObj*>(V.P)->Bits : Empty;
}

Value MakeSet(const std::bitset<256>& B) {
  if (B.none()) return Value::Heap(VK::Set, nullptr);
  auto* S = new SetObj();
  S->Bits = B;
  return Value::Heap(VK::Set, S);
}

void SetCtor::Val(Frame& F, Value& Out) {
  std::bitset<256> B;
  for (Item& It : Items) {
    int64_t Lo = It.Lo->Int(F);
    int64_t Hi = It.Hi ? It.Hi->Int(F) : Lo;
    // Checked before the loop, so B.set stays within its 256 bits. A reversed range such as
    // 300..200 adds nothing and raises nothing, whatever its bounds. For -1..300 the message names
    // -1, the lower bound coming first.
    if (Lo < 0 || Hi > 255) {
      if (Hi >= Lo)
        throw ERangeError("Set element out of range (" + std::to_string(Lo < 0 ? Lo : Hi) + ")");
    }
    for (int64_t E = Lo; E <= Hi; ++E)
      B.set(size_t(E));
  }
  Out = MakeSet(B);
}

int64_t SetBin::Int(Frame& F) {
  Value TA, TB;
  const std::bitset<256>& A = SetBits(Peek(L.get(), F, TA));
  const std::bitset<256>& B = SetBits(Peek(R.get(), F, TB));
  switch (Op) {
  case SetOp::Eq:
    return A == B;
  case SetOp::Ne:
    return A != B;
  // A is a subset of B when no element of A is missing from B: [1] <= [1, 2] holds, [3] <= [1, 2]
  // does not.
  case SetOp::Sub:
    return (A & ~B).none();
  case SetOp::Sup:
    return (B & ~A).none();
  default:
    return 0;
  }
}

void SetBin::Val(Frame& F, Value& Out) {
  if (T->Kind == TypeKind::Boolean) {
    Out = Value::Int(Int(F));
    return;
  }
  // TA and TB must live as long as A and B, which may refer to values held in them.
  Value TA, TB;
  const std::bitset<256>& A = SetBits(Peek(L.get(), F, TA));
  const std::bitset<256>& B = SetBits(Peek(R.get(), F, TB));
  switch (Op) {
  case SetOp::Union:
    Out = MakeSet(A | B);
    return;
  case SetOp::Diff:
    Out = MakeSet(A & ~B);
    return;
  default:
    Out = MakeSet(A & B);
    return;
  }
}

// --- currency in extended precision -------------------------------------------------

long double CurExtArith::Scaled(Expr* E, Arg A, Frame& F) {
  // Brings an operand to currency scale: a currency of 1.5 is already 15000, while the integer 3
  // becomes 30000.
  switch (A) {
  case Arg::Cur:
    return static_cast<long double>(E->Int(F));
  case Arg::Int:
    return static_cast<long double>(E->Int(F)) * 10000.0L;
  default:
    return ScaledCurrency(E->Flt(F));
  }
}

int64_t CurExtArith::Int(Frame& F) {
  // Separate statements fix the order, left operand before right, which matters when both call
  // script functions.
  const long double X = Scaled(L.get(), LA, F);
  const long double Y = Scaled(R.get(), RA, F);
  // A product carries the scale twice, so one factor is divided out: 1.5 * 2 is 15000 * 20000 /
  // 10000 = 30000.
  const long double S = Op == Tok::Plus ? X + Y : Op == Tok::Minus ? X - Y : X * Y / 10000.0L;
  return CurrencyFromScaled(S).Scaled;
}

double CurExtDiv::Flt(Frame& F) {
  const long double X = CurExtArith::Scaled(L.get(), LA, F);
  const long double Y = CurExtArith::Scaled(R.get(), RA, F);
  if (Y == 0) RaiseRealDivision(double(X));
  // The scales cancel in a quotient: 1.5 / 2 is 15000 / 20000 = 0.75, a plain real.
  const double Q = double(X / Y);
  return RealResult(Q, Q, Q);
}

int64_t CurExtDivToCur::Int(Frame& F) {
  const long double X = CurExtArith::Scaled(D->L.get(), D->LA, F);
  const long double Y = CurExtArith::Scaled(D->R.get(), D->RA, F);
  if (Y == 0) RaiseRealDivision(double(X));
  // The quotient has lost the scale, so it is put back: 10 / 4 is 100000 / 40000 = 2.5, stored as
  // 25000. Staying in long double until here avoids a rounding to double in between.
  return CurrencyFromScaled(X / Y * 10000.0L).Scaled;
}

// --- Variants --------------------------------------------------------------------------

namespace {

bool IsIntegral(const Variant& V) {
  // Counting Unassigned here sends Unassigned + 1 through the integer path.
  return V.IsInteger() || V.IsBoolean() || V.IsUnassigned();
}

// A Currency with any number but a date computes as Currency, as the
// platform's Variants do.
bool IsCurrencyOp(const Variant& A, const Variant& B) {
  return (A.IsCurrency() || B.IsCurrency()) && !A.IsDate() && !B.IsDate();
}

// The scaled value of a Currency operand (a Double is converted as a store
// into a Currency converts it).
int64_t ScaledOf(const Variant& V) {
  if (V.IsDouble()) return CurrencyFromScaled(ScaledCurrency(V.GetDouble())).Scaled;
  return V.AsCurrency().Scaled;
}

// + - of two Currencies, * and / of a Currency by a Currency or by the
// other operand read as a Double (see CurExtArith); a Currency divisor of
// a non-Currency gives a Double.
Variant VariantCurrencyArith(Tok Op, const Variant& A, const Variant& B) {
  if (Op == Tok::Plus || Op == Tok::Minus) {
    // Added as integers, so sums are exact to the fourth decimal, and an overflow raises instead
    // of wrapping.
    const int64_t X = ScaledOf(A), Y = ScaledOf(B);
    Currency C;
    if (Op == Tok::Plus ? __builtin_add_overflow(X, Y, &C.Scaled)
                        : __builtin_sub_overflow(X, Y, &C.Scaled))
      RaiseCurrencyOverflow();
    return Variant(C);
  }
  auto Scaled = [](const Variant& V) -> long double {
    return V.IsCurrency() ? static_cast<long double>(V.GetCurrency().Scaled)
                          : ScaledCurrency(V.AsDouble());
  };
  const long double X = Scaled(A);
  const long double Y = Scaled(B);
  if (Op == Tok::Star) return Variant(CurrencyFromScaled(X * Y / 10000.0L));
  if (Y == 0) RaiseRealDivision(double(X));
  // The dividend is first rounded to currency precision, then the scales cancel: 3.0 divided by a
  // Currency of 1.5 is 30000 / 15000 = 2.0.
  if (!A.IsCurrency()) return Variant(double(static_cast<long double>(ScaledOf(A)) / Y));
  return Variant(CurrencyFromScaled(X / Y * 10000.0L));
}

} // namespace

Variant VariantArith(Tok Op, const Variant& A, const Variant& B) {
  // Tested before anything else, so Null wins over errors too: Null / 0 is Null and raises
  // nothing.
  if (A.IsNull() || B.IsNull()) return Variant::Null();
  switch (Op) {
  case Tok::Plus:
    // A string joins only with a string or Unassigned; with a number it falls through to
    // arithmetic. The last condition keeps two Unassigned values out, which are added as integers.
    if ((A.IsString() || A.IsUnassigned()) && (B.IsString() || B.IsUnassigned()) &&
        (A.IsString() || B.IsString()))
      return Variant(A.AsString() + B.AsString());
    [[fallthrough]];
  case Tok::Minus:
  case Tok::Star: {
    if (IsIntegral(A) && IsIntegral(B)) {
      // A result beyond Int64 becomes a Double, as the platform's Variants do.
      int64_t X = A.AsInteger(), Y = B.AsInteger(), R;
      const bool Over = Op == Tok::Plus    ? __builtin_add_overflow(X, Y, &R)
                        : Op == Tok::Minus ? __builtin_sub_overflow(X, Y, &R)
                                           : __builtin_mul_overflow(X, Y, &R);
      if (!Over) return Variant(R);
      const double DX = double(X), DY = double(Y);
      return Variant(Op == Tok::Plus ? DX + DY : Op == Tok::Minus ? DX - DY : DX * DY);
    }
    // Has to come before the conversion to Double below, which would lose the exact four decimals.
    if (IsCurrencyOp(A, B)) return VariantCurrencyArith(Op, A, B);
    double X = A.AsDouble(), Y = B.AsDouble();
    double R = RealResult(X, Y, Op == Tok::Plus ? X + Y : Op == Tok::Minus ? X - Y : X * Y);
    // A date moved by a number of days stays a date.
    if (Op != Tok::Star && (A.IsDate() != B.IsDate()) && (A.IsDate() || Op == Tok::Plus))
      return Variant::FromDateTime(R);
    // The difference of two dates ends here as a plain number of days, as does a number minus a
    // date.
    return Variant(R);
  }
  case Tok::Slash: {
    if (IsCurrencyOp(A, B)) return VariantCurrencyArith(Op, A, B);
    const double X = A.AsDouble(), Y = B.AsDouble();
    if (Y == 0) RaiseRealDivision(X);
    return Variant(RealResult(X, Y, X / Y));
  }
  case Tok::KwDiv:
  case Tok::KwMod: {
    int64_t X = A.AsInteger(), Y = B.AsInteger();
    if (Y == 0) throw EDivByZero("Division by zero");
    // INT64_MIN / -1 has no Int64 result and can trap the processor, so a divisor of -1 is handled
    // by an unsigned negation that wraps. The remainder is 0 for any X.
    if (Y == -1) return Variant(Op == Tok::KwDiv ? int64_t(0 - uint64_t(X)) : int64_t(0));
    return Variant(Op == Tok::KwDiv ? X / Y : X % Y);
  }
  case Tok::KwAnd:
  case Tok::KwOr:
  case Tok::KwXor:
    // Two Booleans give a Boolean; a Boolean with an integer is combined bit by bit as integers.
    if (A.IsBoolean() && B.IsBoolean()) {
      bool X = A.GetBool(), Y = B.GetBool();
      return Variant(Op == Tok::KwAnd ? (X && Y) : Op == Tok::KwOr ? (X || Y) : (X != Y));
    } else {
      int64_t X = A.AsInteger(), Y = B.AsInteger();
      return Variant(Op == Tok::KwAnd ? (X & Y) : Op == Tok::KwOr ? (X | Y) : (X ^ Y));
    }
  case Tok::KwShl:
    // The count is taken modulo 64, so shl 65 shifts by 1. Working unsigned also makes shr fill
    // with zeros: -1 shr 1 is INT64_MAX.
    return Variant(int64_t(uint64_t(A.AsInteger()) << (B.AsInteger() & 63)));
  case Tok::KwShr:
    return Variant(int64_t(uint64_t(A.AsInteger()) >> (B.AsInteger() & 63)));
  default:
    break;
  }
  throw EVariantError("Invalid variant operation");
}

int VariantCompare(const Variant& A, const Variant& B) {
  // Unassigned orders before everything, then Null, as the platform orders
  // them: each equals only itself (Null < 1, Unassigned < Null, Unassigned <> 0).
  if (A.IsUnassigned() || B.IsUnassigned())
    return A.IsUnassigned() == B.IsUnassigned() ? 0 : A.IsUnassigned() ? -1 : 1;
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull() ? 0 : A.IsNull() ? -1 : 1;
  if (A.IsString() && B.IsString()) {
    int C = A.GetString().compare(B.GetString());
    return C < 0 ? -1 : C > 0;
  }
  // Compared as integers because a Double cannot tell neighbouring values apart above 2^53.
  if (IsIntegral(A) && IsIntegral(B)) {
    int64_t X = A.AsInteger(), Y = B.AsInteger();
    return X < Y ? -1 : X > Y;
  }
  double X = A.AsDouble(), Y = B.AsDouble();
  return X < Y ? -1 : X > Y;
}

int64_t VarBin::Int(Frame& F) {
  Value TA, TB;
  const Variant& A = VariantOf(Peek(L.get(), F, TA));
  const Variant& B = VariantOf(Peek(R.get(), F, TB));
  const int C = VariantCompare(A, B);
  switch (Op) {
  case Tok::Eq:
    return C == 0;
  case Tok::Ne:
    return C != 0;
  case Tok::Lt:
    return C < 0;
  case Tok::Le:
    return C <= 0;
  case Tok::Gt:
    return C > 0;
  case Tok::Ge:
    return C >= 0;
  default:
    return 0;
  }
}

void VarBin::Val(Frame& F, Value& Out) {
  if (T->Kind == TypeKind::Boolean) {
    Out = Value::Int(Int(F));
    return;
  }
  Value TA, TB;
  const Variant& A = VariantOf(Peek(L.get(), F, TA));
  const Variant& B = VariantOf(Peek(R.get(), F, TB));
  Out = MakeVariant(VariantArith(Op, A, B));
}

void VarUnary::Val(Frame& F, Value& Out) {
  Value Tmp;
  const Variant& A = VariantOf(Peek(E.get(), F, Tmp));
  // Null stays Null under both not and minus.
  if (A.IsNull()) {
    Out = MakeVariant(A);
    return;
  }
  // A Boolean is inverted logically, anything else bit by bit as an integer: not 5 is -6.
  if (Op == Tok::KwNot) {
    if (A.IsBoolean())
      Out = MakeVariant(Variant(!A.GetBool()));
    else
      Out = MakeVariant(Variant(~A.AsInteger()));
    return;
  }
  if (IsIntegral(A))
    Out = MakeVariant(Variant(int64_t(0 - uint64_t(A.AsInteger()))));
  else if (A.IsCurrency()) {
    Currency C;
    // The lowest scaled value has no positive counterpart, so negating it raises. The integer
    // branch above wraps in that case.
    if (__builtin_sub_overflow(int64_t(0), A.GetCurrency().Scaled, &C.Scaled))
      RaiseCurrencyOverflow();
    Out = MakeVariant(Variant(C));
  } else
    Out = MakeVariant(Variant(-A.AsDouble()));
}

// --- objects --------------------------------------------------------------------------------

int64_t RefEq::Int(Frame& F) {
  Value A, B;
  L->Val(F, A);
  R->Val(F, B);
  bool Same;
  // Objects are compared by Identity, not by the address of their ObjectRef. One Obj side is
  // enough to come here, which lets an object be compared with nil, whose identity is null.
  if (A.K == VK::Obj || B.K == VK::Obj) {
    const void* X = A.P ? static_cast<ObjectRef*>(A.P)->Identity() : nullptr;
    const void* Y = B.P ? static_cast<ObjectRef*>(B.P)->Identity() : nullptr;
    Same = X == Y;
  } else if (A.K == VK::Proc && B.K == VK::Proc && A.P && B.P) {
    // ProcRefExpr makes a new ProcObj each time it runs, so addresses would differ for the same
    // routine. Two procedure values are equal when both code and Self match.
    auto* X = static_cast<ProcObj*>(A.P);
    auto* Y = static_cast<ProcObj*>(B.P);
    Same = X->Code == Y->Code && X->Self.P == Y->Self.P;
  } else {
    Same = A.P == B.P;
  }
  return Same != Negate;
}

int64_t IsExpr::Int(Frame& F) {
  Value V;
  E->Val(F, V);
  // nil is an instance of no class, so the test is false and not an error.
  if (!V.P) return 0;
  return static_cast<ObjectRef*>(V.P)->Class()->InheritsFrom(Cls);
}

void AsExpr::Val(Frame& F, Value& Out) {
  E->Val(F, Out);
  // nil passes a cast to any class, unlike the is test, which answers false for it.
  if (!Out.P) return;
  const ClassInfo* C = static_cast<ObjectRef*>(Out.P)->Class();
  if (!C->InheritsFrom(Cls))
    throw EInvalidCast("Invalid class typecast: " + C->Name + " is not " + Cls->Name);
}

void ProcRefExpr::Val(Frame& F, Value& Out) {
  auto* P = new ProcObj();
  P->Code = R;
  // Ties the procedure value to the runner that created it; without a runner Owner keeps its
  // default.
  if (F.Run) P->Owner = F.Run->Link();
  Out = Value::Heap(VK::Proc, P);
}

} // namespace kx::pascal

namespace kx::pascal {

void ArrayCtorExpr::Val(Frame& F, Value& Out) {
  Value R;
  R.K = VK::Agg;
  if (Elems.empty()) {
    Out = std::move(R);
    return;
  }
  auto* A = new AggObj();
  // R takes the new object before the elements are evaluated, so it already has an owner if one of
  // them throws. Out changes only at the end, which lets A := [A[1], A[0]] read the old elements.
  R.P = A;
  A->E.resize(Elems.size());
  for (size_t I = 0; I < Elems.size(); ++I) {
    Value& D = A->E[I];
    if (ElemT->IsAggregate()) {
      Value Tmp;
      Elems[I]->Val(F, Tmp);
      // An aggregate element gets storage of its own and then a copy of the contents, so later
      // changes to the source do not show in the array.
      InitValue(D, ElemT);
      CopyInto(D, Tmp, ElemT);
    } else if (ElemT->IsOrdinal() || ElemT->Kind == TypeKind::Currency) {
      // A currency goes this way too, since Int yields its scaled value.
      StoreInt(D, Elems[I]->Int(F), ElemT);
    } else if (ElemT->Kind == TypeKind::Float) {
      D = Value::Float(Elems[I]->Flt(F));
    } else {
      Elems[I]->Val(F, D);
    }
  }
  Out = std::move(R);
}

} // namespace kx::pascal
