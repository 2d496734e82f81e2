// Executable expression nodes: variables, literals, operators, conversions,
// indexing and fields. Calls are in CallNodes.h, intrinsic routines in
// IntrinsicNodes.h.
// Nodes are chosen by static type, so an Integer addition reads two int64s and
// never looks at a kind tag.
#pragma once

#include "pascal/Interp.h"

#include <bitset>
#include <cmath>

namespace kx::pascal {

// The value of E without a copy when E is a variable (Tmp holds it otherwise).
inline const Value& Peek(Expr* E, Frame& F, Value& Tmp) {
  if (E->IsLValue()) return *E->Ref(F, nullptr);
  E->Val(F, Tmp);
  return Tmp;
}

class Literal : public Expr {
public:
  Value V;
  Literal(Value X, const Type* Ty) : V(std::move(X)) {
    T = Ty;
    IsConst = true;
  }
  int64_t Int(Frame&) override { return V.I; }
  double Flt(Frame&) override { return V.K == VK::Int ? double(V.I) : V.D; }
  void Val(Frame&, Value& Out) override { Out = V; }
};

// --- variables --------------------------------------------------------------------

struct LocalAcc {
  int Slot;
  Value& operator()(Frame& F) const { return F.S[Slot]; }
};
struct GlobalAcc {
  int Slot;
  Value& operator()(Frame& F) const { return F.Run->GlobalSlots()[Slot]; }
};
struct OuterAcc {
  int Up, Slot;
  Value& operator()(Frame& F) const {
    Frame* P = &F;
    for (int I = 0; I < Up; ++I)
      P = P->Up;
    return P->S[Slot];
  }
};

template <class Acc, bool Deref>
class VarExpr : public Expr {
public:
  Acc A;
  explicit VarExpr(Acc X) : A(X) {}
  Value& Get(Frame& F) {
    Value& V = A(F);
    if constexpr (Deref)
      return *V.R;
    else
      return V;
  }
  int64_t Int(Frame& F) override { return Get(F).I; }
  double Flt(Frame& F) override { return Get(F).D; }
  void Val(Frame& F, Value& Out) override { Out = Get(F); }
  Value* Ref(Frame& F, Value*) override { return &Get(F); }
  bool IsLValue() const override { return true; }
};

// A record field of any record-valued expression.
class FieldExpr : public Expr {
public:
  ExprPtr Base;
  int Index;
  FieldExpr(ExprPtr B, int I) : Base(std::move(B)), Index(I) {}
  const Value& Get(Frame& F, Value& Tmp) {
    const Value& R = Peek(Base.get(), F, Tmp);
    return AggOf(R)->E[size_t(Index)];
  }
  int64_t Int(Frame& F) override {
    Value Tmp;
    return Get(F, Tmp).I;
  }
  double Flt(Frame& F) override {
    Value Tmp;
    return Get(F, Tmp).D;
  }
  void Val(Frame& F, Value& Out) override {
    Value Tmp;
    Out = Get(F, Tmp);
  }
  Value* Ref(Frame& F, Value* Keep) override {
    return &AggOf(*Base->Ref(F, Keep))->E[size_t(Index)];
  }
  bool IsLValue() const override { return Base->IsLValue(); }
};

// An element of a static array (Low is the first index) or, with Dynamic, of a
// dynamic or open array.
class IndexExpr : public Expr {
public:
  ExprPtr Base, Idx;
  int64_t Low;
  bool Dynamic;
  IndexExpr(ExprPtr B, ExprPtr I, int64_t Lo, bool Dyn)
      : Base(std::move(B)), Idx(std::move(I)), Low(Lo), Dynamic(Dyn) {}
  Value& Elem(const Value& A, int64_t I) {
    AggObj* O = AggOf(A);
    // Below Low the difference wraps to a huge offset, which fails the check.
    const uint64_t N = uint64_t(I) - uint64_t(Low);
    if (!O || N >= O->E.size()) RaiseRange("Array", I);
    return O->E[size_t(N)];
  }
  int64_t Int(Frame& F) override {
    Value Tmp;
    int64_t I = Idx->Int(F);
    return Elem(Peek(Base.get(), F, Tmp), I).I;
  }
  double Flt(Frame& F) override {
    Value Tmp;
    int64_t I = Idx->Int(F);
    return Elem(Peek(Base.get(), F, Tmp), I).D;
  }
  void Val(Frame& F, Value& Out) override {
    Value Tmp;
    int64_t I = Idx->Int(F);
    Out = Elem(Peek(Base.get(), F, Tmp), I);
  }
  Value* Ref(Frame& F, Value* Keep) override {
    int64_t I = Idx->Int(F);
    Value* A = Base->Ref(F, Keep);
    if (Dynamic && Keep) *Keep = *A; // the array itself may be replaced meanwhile
    return &Elem(*A, I);
  }
  bool IsLValue() const override { return Base->IsLValue(); }
};

// A character of a string (1-based); assignment goes through StrCharAssign.
class StrIndexExpr : public Expr {
public:
  ExprPtr Base, Idx;
  StrIndexExpr(ExprPtr B, ExprPtr I) : Base(std::move(B)), Idx(std::move(I)) {}
  int64_t Int(Frame& F) override {
    int64_t I = Idx->Int(F);
    Value Tmp;
    const std::string& S = StrOf(Peek(Base.get(), F, Tmp));
    if (I < 1 || uint64_t(I) > S.size()) RaiseRange("String", I);
    return uint8_t(S[size_t(I - 1)]);
  }
};

// --- operators --------------------------------------------------------------------

template <class Op>
class BinInt : public Expr {
public:
  ExprPtr L, R;
  BinInt(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override {
    int64_t A = L->Int(F);
    return Op::Do(A, R->Int(F));
  }
};

template <class Op>
class BinFlt : public Expr {
public:
  ExprPtr L, R;
  BinFlt(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  double Flt(Frame& F) override {
    double A = L->Flt(F);
    return Op::Do(A, R->Flt(F));
  }
};

// A comparison of two reals: a Boolean.
template <class Op>
class CmpFlt : public Expr {
public:
  ExprPtr L, R;
  CmpFlt(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override {
    double A = L->Flt(F);
    return Op::Do(A, R->Flt(F));
  }
};

struct OpAdd {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) + uint64_t(B));
    else
      return A + B;
  }
};
struct OpSub {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) - uint64_t(B));
    else
      return A - B;
  }
};
struct OpMul {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) * uint64_t(B));
    else
      return A * B;
  }
};
struct OpFDiv {
  static double Do(double A, double B) {
    if (B == 0) {
      if (A == 0 || std::isnan(A)) throw EInvalidOp("Invalid floating point operation");
      throw EZeroDivide("Floating point division by zero");
    }
    return A / B;
  }
};
struct OpDiv {
  static int64_t Do(int64_t A, int64_t B) {
    if (B == 0) throw EDivByZero("Division by zero");
    if (B == -1) return int64_t(0 - uint64_t(A));
    return A / B;
  }
};
struct OpMod {
  static int64_t Do(int64_t A, int64_t B) {
    if (B == 0) throw EDivByZero("Division by zero");
    if (B == -1) return 0;
    return A % B;
  }
};
struct OpAnd {
  static int64_t Do(int64_t A, int64_t B) { return A & B; }
};
struct OpOr {
  static int64_t Do(int64_t A, int64_t B) { return A | B; }
};
struct OpXor {
  static int64_t Do(int64_t A, int64_t B) { return A ^ B; }
};
struct OpShl {
  static int64_t Do(int64_t A, int64_t B) {
    return B >= 64 || B < 0 ? 0 : int64_t(uint64_t(A) << B);
  }
};
// Shifts right as the operand's unsigned width does (Pascal's shr is logical);
// the width comes from the node (see ShrExpr).
struct OpEq {
  template <class V>
  static int64_t Do(V A, V B) {
    return A == B;
  }
};
struct OpNe {
  template <class V>
  static int64_t Do(V A, V B) {
    return A != B;
  }
};
struct OpLt {
  template <class V>
  static int64_t Do(V A, V B) {
    return A < B;
  }
};
struct OpLe {
  template <class V>
  static int64_t Do(V A, V B) {
    return A <= B;
  }
};
struct OpGt {
  template <class V>
  static int64_t Do(V A, V B) {
    return A > B;
  }
};
struct OpGe {
  template <class V>
  static int64_t Do(V A, V B) {
    return A >= B;
  }
};

class ShrExpr : public Expr {
public:
  ExprPtr L, R;
  int Bits; // 32 for operands of 32 bits or less
  ShrExpr(ExprPtr A, ExprPtr B, int W) : L(std::move(A)), R(std::move(B)), Bits(W) {}
  int64_t Int(Frame& F) override {
    int64_t A = L->Int(F);
    int64_t B = R->Int(F);
    if (B < 0 || B >= Bits) return 0;
    if (Bits == 32) return int64_t(uint32_t(A) >> B);
    return int64_t(uint64_t(A) >> B);
  }
};

// Short-circuit Boolean operators.
class AndThen : public Expr {
public:
  ExprPtr L, R;
  AndThen(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override { return L->Int(F) != 0 && R->Int(F) != 0; }
};
class OrElse : public Expr {
public:
  ExprPtr L, R;
  OrElse(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override { return L->Int(F) != 0 || R->Int(F) != 0; }
};

class NegInt : public Expr {
public:
  ExprPtr E;
  explicit NegInt(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override { return int64_t(0 - uint64_t(E->Int(F))); }
};
class NegFlt : public Expr {
public:
  ExprPtr E;
  explicit NegFlt(ExprPtr X) : E(std::move(X)) {}
  double Flt(Frame& F) override { return -E->Flt(F); }
};
class NotBool : public Expr {
public:
  ExprPtr E;
  explicit NotBool(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override { return E->Int(F) == 0; }
};
// Bitwise not, wrapped to the operand's width.
class NotInt : public Expr {
public:
  ExprPtr E;
  IntWidth W;
  NotInt(ExprPtr X, IntWidth Wd) : E(std::move(X)), W(Wd) {}
  int64_t Int(Frame& F) override { return WrapInt(~E->Int(F), W); }
};

// --- conversions --------------------------------------------------------------------

class IntToFlt : public Expr {
public:
  ExprPtr E;
  explicit IntToFlt(ExprPtr X) : E(std::move(X)) {}
  double Flt(Frame& F) override { return double(E->Int(F)); }
};
class CurToFlt : public Expr {
public:
  ExprPtr E;
  explicit CurToFlt(ExprPtr X) : E(std::move(X)) {}
  double Flt(Frame& F) override { return double(E->Int(F)) / 10000.0; }
};
class IntToCur : public Expr {
public:
  ExprPtr E;
  explicit IntToCur(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override {
    int64_t V;
    if (__builtin_mul_overflow(E->Int(F), int64_t(10000), &V))
      throw EOverflow("Floating point overflow");
    return V;
  }
};
class FltToCur : public Expr {
public:
  ExprPtr E;
  explicit FltToCur(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override {
    double V = E->Flt(F) * 10000.0;
    if (!(std::fabs(V) < 9.2e18)) throw EOverflow("Floating point overflow");
    return int64_t(std::nearbyint(V));
  }
};
class SingleRound : public Expr { // a value stored as Single loses its precision
public:
  ExprPtr E;
  explicit SingleRound(ExprPtr X) : E(std::move(X)) {}
  double Flt(Frame& F) override { return double(float(E->Flt(F))); }
};
// An ordinal typecast or store into a narrower type: wraps to the width.
class OrdConv : public Expr {
public:
  ExprPtr E;
  IntWidth W;
  OrdConv(ExprPtr X, IntWidth Wd) : E(std::move(X)), W(Wd) {}
  int64_t Int(Frame& F) override { return WrapInt(E->Int(F), W); }
};
class CharToStr : public Expr {
public:
  ExprPtr E;
  explicit CharToStr(ExprPtr X) : E(std::move(X)) {}
  void Val(Frame& F, Value& Out) override { Out = MakeStr(std::string(1, char(E->Int(F)))); }
};
class ToVar : public Expr {
public:
  ExprPtr E;
  explicit ToVar(ExprPtr X) : E(std::move(X)) {}
  void Val(Frame& F, Value& Out) override {
    Value Tmp;
    Out = MakeVariant(ToVariant(Peek(E.get(), F, Tmp), E->T));
  }
};
class FromVar : public Expr {
public:
  ExprPtr E;
  explicit FromVar(ExprPtr X) : E(std::move(X)) {}
  Value Get(Frame& F) {
    Value Tmp;
    return FromVariant(VariantOf(Peek(E.get(), F, Tmp)), T);
  }
  int64_t Int(Frame& F) override { return Get(F).I; }
  double Flt(Frame& F) override { return Get(F).D; }
  void Val(Frame& F, Value& Out) override { Out = Get(F); }
};
// Any value reinterpreted as another type of the same representation (class
// casts, procedural values, an enumeration from its ordinal).
class Retype : public Expr {
public:
  ExprPtr E;
  explicit Retype(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override { return E->Int(F); }
  double Flt(Frame& F) override { return E->Flt(F); }
  void Val(Frame& F, Value& Out) override { E->Val(F, Out); }
  Value* Ref(Frame& F, Value* Keep) override { return E->Ref(F, Keep); }
  bool IsLValue() const override { return E->IsLValue(); }
};

// --- strings ------------------------------------------------------------------------

// a + b + c... over strings and chars, built into one buffer.
class ConcatExpr : public Expr {
public:
  std::vector<ExprPtr> Parts;
  size_t MaxLen = 0;
  void Val(Frame& F, Value& Out) override;
};

template <class Op>
class CmpStr : public Expr {
public:
  ExprPtr L, R;
  CmpStr(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override {
    Value TA, TB;
    const std::string& A = StrOf(Peek(L.get(), F, TA));
    const std::string& B = StrOf(Peek(R.get(), F, TB));
    return Op::Do(A.compare(B), 0);
  }
};

// --- sets -----------------------------------------------------------------------------

const std::bitset<256>& SetBits(const Value& V);
Value MakeSet(const std::bitset<256>& B);

class SetCtor : public Expr {
public:
  struct Item {
    ExprPtr Lo, Hi; // Hi null for a single element
  };
  std::vector<Item> Items;
  void Val(Frame& F, Value& Out) override;
};

class InSet : public Expr {
public:
  ExprPtr L, R;
  InSet(ExprPtr A, ExprPtr B) : L(std::move(A)), R(std::move(B)) {}
  int64_t Int(Frame& F) override {
    int64_t E = L->Int(F);
    Value Tmp;
    const Value& S = Peek(R.get(), F, Tmp);
    return E >= 0 && E < 256 && SetBits(S).test(size_t(E));
  }
};
class InConstSet : public Expr {
public:
  ExprPtr L;
  std::bitset<256> Bits;
  InConstSet(ExprPtr A, std::bitset<256> B) : L(std::move(A)), Bits(B) {}
  int64_t Int(Frame& F) override {
    int64_t E = L->Int(F);
    return E >= 0 && E < 256 && Bits.test(size_t(E));
  }
};

enum class SetOp : uint8_t { Union, Diff, Inter, Eq, Ne, Sub, Sup };
class SetBin : public Expr {
public:
  ExprPtr L, R;
  SetOp Op;
  SetBin(ExprPtr A, ExprPtr B, SetOp O) : L(std::move(A)), R(std::move(B)), Op(O) {}
  int64_t Int(Frame& F) override;
  void Val(Frame& F, Value& Out) override;
};

// --- Variants --------------------------------------------------------------------------

// Both operands are Variant expressions; Op is the operator token.
class VarBin : public Expr {
public:
  ExprPtr L, R;
  Tok Op;
  VarBin(ExprPtr A, ExprPtr B, Tok O) : L(std::move(A)), R(std::move(B)), Op(O) {}
  int64_t Int(Frame& F) override; // comparisons
  void Val(Frame& F, Value& Out) override;
};
class VarUnary : public Expr {
public:
  ExprPtr E;
  Tok Op; // Minus or KwNot
  VarUnary(ExprPtr X, Tok O) : E(std::move(X)), Op(O) {}
  void Val(Frame& F, Value& Out) override;
};

Variant VariantArith(Tok Op, const Variant& A, const Variant& B);
int VariantCompare(const Variant& A, const Variant& B, bool& Comparable);

// --- objects ----------------------------------------------------------------------------

// Identity comparison of objects, procedure values and nil.
class RefEq : public Expr {
public:
  ExprPtr L, R;
  bool Negate;
  RefEq(ExprPtr A, ExprPtr B, bool N) : L(std::move(A)), R(std::move(B)), Negate(N) {}
  int64_t Int(Frame& F) override;
};

class IsExpr : public Expr {
public:
  ExprPtr E;
  const ClassInfo* Cls;
  IsExpr(ExprPtr X, const ClassInfo* C) : E(std::move(X)), Cls(C) {}
  int64_t Int(Frame& F) override;
};
class AsExpr : public Expr {
public:
  ExprPtr E;
  const ClassInfo* Cls;
  AsExpr(ExprPtr X, const ClassInfo* C) : E(std::move(X)), Cls(C) {}
  void Val(Frame& F, Value& Out) override;
};

// @Proc: a procedure value of a script routine.
class ProcRefExpr : public Expr {
public:
  const Routine* R;
  explicit ProcRefExpr(const Routine* X) : R(X) {}
  void Val(Frame& F, Value& Out) override;
};

} // namespace kx::pascal

namespace kx::pascal {

// [a, b, c] given to an open or dynamic array: a new array of the elements.
class ArrayCtorExpr : public Expr {
public:
  std::vector<ExprPtr> Elems;
  const Type* ElemT = nullptr;
  void Val(Frame& F, Value& Out) override;
};

// A type name standing where a value could (typecasts, Low(TEnum), TFoo.Create).
class TypeRefExpr : public Expr {
public:
  explicit TypeRefExpr(const Type* Named) : Named(Named) {}
  const Type* Named;
  void Val(Frame&, Value& Out) override { Out = Value(); }
};

} // namespace kx::pascal
