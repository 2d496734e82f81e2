// Executable expression nodes: variables, literals, operators, conversions,
// indexing and fields. Calls are in CallNodes.h, intrinsic routines in
// IntrinsicNodes.h.
// Nodes are chosen by static type, so an Integer addition reads two int64s and
// never looks at a kind tag.
#pragma once

#include "pascal/Interp.h"

#include <bit>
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

// A real constant as written: as a Currency it is its exact decimal value
// rounded half to even to four decimals, as the platform reads a currency
// constant (922337203685477.5807 is High(Currency), 0.00025 is 0.0002).
class FloatLiteral : public Literal {
public:
  uint64_t Magnitude = 0; // the scaled value's magnitude, when Fits
  bool Negative = false;
  bool Fits = false;
  bool FourDecimals = false; // no digit below the fourth decimal: the scaled value is exact
  FloatLiteral(Value X, const Type* Ty, const std::string& Digits);
  // The scaled Currency, false when the constant is out of Currency's range.
  bool Scaled(int64_t& Out) const;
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
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth W) override;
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

// Where an arithmetic or comparison node reads an operand: through the
// operand's node, or, for the commonest leaves (a variable of the current
// frame, a constant), straight from the slot or from the value kept here; a
// node of reals reads an integer operand converted to a real (IntToFlt)
// through the integer's node. Hot loops spend most of their time in these
// nodes, and each operand read in place saves a virtual call.
enum class In : uint8_t { Node, Slot, Const, IntNode };

struct Operand {
  ExprPtr E;             // owned in every case (positions, depth, the tree's shape)
  Expr* Inner = nullptr; // IntNode: the integer expression E converts
  int Slot = 0;
  int64_t I = 0;
  double D = 0;
  // Reals: the operand is read by Flt (IntNode is possible).
  Operand(ExprPtr X, bool Reals);
  // How a node may read X: Slot for a plain variable of the current frame,
  // Const for a literal, IntNode for a conversion of an integer to a real
  // (read as a real), Node otherwise.
  static In KindOf(const Expr* X, bool Reals);
  template <In K>
  int64_t Int(Frame& F) const {
    static_assert(K != In::IntNode);
    if constexpr (K == In::Slot)
      return F.S[Slot].I;
    else if constexpr (K == In::Const)
      return I;
    else
      return E->Int(F);
  }
  template <In K>
  double Flt(Frame& F) const {
    if constexpr (K == In::Slot)
      return F.S[Slot].D;
    else if constexpr (K == In::Const)
      return D;
    else if constexpr (K == In::IntNode)
      return double(Inner->Int(F));
    else
      return E->Flt(F);
  }
};

// Slot := N's value, for a local of an integer type (wrapped to W) or a real:
// the statement calls N's evaluation directly (see Expr::StoreInSlot).
template <class N>
class StoreIntOf final : public Stmt {
public:
  int Slot;
  IntWidth W;
  std::unique_ptr<N> Src;
  StoreIntOf(int S, IntWidth Wd, std::unique_ptr<N> X) : Slot(S), W(Wd), Src(std::move(X)) {}
  Flow Exec(Frame& F) override {
    F.S[Slot].I = WrapInt(Src->N::Int(F), W);
    return Flow::Normal;
  }
};
template <class N>
class StoreFltOf final : public Stmt {
public:
  int Slot;
  std::unique_ptr<N> Src;
  StoreFltOf(int S, std::unique_ptr<N> X) : Slot(S), Src(std::move(X)) {}
  Flow Exec(Frame& F) override {
    F.S[Slot].D = Src->N::Flt(F);
    return Flow::Normal;
  }
};

// Expr::StoreInSlot of node class N, which owns Self.
template <class N>
std::unique_ptr<Stmt> StoreIntNode(ExprPtr& Self, int Slot, IntWidth W) {
  std::unique_ptr<N> Me(static_cast<N*>(Self.release()));
  return std::make_unique<StoreIntOf<N>>(Slot, W, std::move(Me));
}
template <class N>
std::unique_ptr<Stmt> StoreFltNode(ExprPtr& Self, int Slot) {
  std::unique_ptr<N> Me(static_cast<N*>(Self.release()));
  return std::make_unique<StoreFltOf<N>>(Slot, std::move(Me));
}

// if N then Then else Else, with N's evaluation called directly (see Expr::IfOn).
template <class N>
class IfOf final : public Stmt {
public:
  std::unique_ptr<N> Cond;
  std::unique_ptr<Stmt> Then, Else;
  Flow Exec(Frame& F) override {
    if (Cond->N::Int(F)) return Then ? RunStmt(Then.get(), F) : Flow::Normal;
    return Else ? RunStmt(Else.get(), F) : Flow::Normal;
  }
};
template <class N>
std::unique_ptr<Stmt> IfNode(ExprPtr& Self, std::unique_ptr<Stmt>& Then,
                             std::unique_ptr<Stmt>& Else) {
  auto S = std::make_unique<IfOf<N>>();
  S->Cond.reset(static_cast<N*>(Self.release()));
  S->Then = std::move(Then);
  S->Else = std::move(Else);
  return S;
}

// A variable copied into a local of an integer type or a real.
template <class Acc, bool Deref>
std::unique_ptr<Stmt> VarExpr<Acc, Deref>::StoreInSlot(ExprPtr& Self, int Slot, IntWidth W) {
  if (T->Kind == TypeKind::Float) return StoreFltNode<VarExpr>(Self, Slot);
  if (T->IsOrdinal() || T->Kind == TypeKind::Currency) return StoreIntNode<VarExpr>(Self, Slot, W);
  return nullptr;
}

// The operators whose nodes compare (a Boolean result, no store of its own).
template <class Op>
inline constexpr bool IsComparison = false;

template <class Op, In A = In::Node, In B = In::Node>
class BinInt : public Expr {
public:
  static constexpr bool Reals = false;
  Operand L, R;
  BinInt(ExprPtr X, ExprPtr Y) : L(std::move(X), Reals), R(std::move(Y), Reals) {}
  int64_t Int(Frame& F) override {
    int64_t X = L.Int<A>(F);
    return Op::Do(X, R.Int<B>(F));
  }
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth W) override {
    if constexpr (IsComparison<Op>)
      return nullptr;
    else
      return StoreIntNode<BinInt>(Self, Slot, W);
  }
  std::unique_ptr<Stmt> IfOn(ExprPtr& Self, std::unique_ptr<Stmt>& Then,
                             std::unique_ptr<Stmt>& Else) override {
    if constexpr (IsComparison<Op>)
      return IfNode<BinInt>(Self, Then, Else);
    else
      return nullptr;
  }
};

template <class Op, In A = In::Node, In B = In::Node>
class BinFlt : public Expr {
public:
  static constexpr bool Reals = true;
  Operand L, R;
  BinFlt(ExprPtr X, ExprPtr Y) : L(std::move(X), Reals), R(std::move(Y), Reals) {}
  double Flt(Frame& F) override {
    double X = L.Flt<A>(F);
    return Op::Do(X, R.Flt<B>(F));
  }
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth) override {
    return StoreFltNode<BinFlt>(Self, Slot);
  }
};

// A comparison of two reals: a Boolean.
template <class Op, In A = In::Node, In B = In::Node>
class CmpFlt : public Expr {
public:
  static constexpr bool Reals = true;
  Operand L, R;
  CmpFlt(ExprPtr X, ExprPtr Y) : L(std::move(X), Reals), R(std::move(Y), Reals) {}
  int64_t Int(Frame& F) override {
    double X = L.Flt<A>(F);
    return Op::Do(X, R.Flt<B>(F));
  }
  std::unique_ptr<Stmt> IfOn(ExprPtr& Self, std::unique_ptr<Stmt>& Then,
                             std::unique_ptr<Stmt>& Else) override {
    return IfNode<CmpFlt>(Self, Then, Else);
  }
};

namespace detail {
template <template <class, In, In> class N, class Op, In A>
ExprPtr BinaryFor(In B, ExprPtr L, ExprPtr R) {
  switch (B) {
  case In::Slot:
    return std::make_unique<N<Op, A, In::Slot>>(std::move(L), std::move(R));
  case In::Const:
    return std::make_unique<N<Op, A, In::Const>>(std::move(L), std::move(R));
  case In::IntNode:
    if constexpr (N<Op, A, In::Node>::Reals)
      return std::make_unique<N<Op, A, In::IntNode>>(std::move(L), std::move(R));
    [[fallthrough]];
  default:
    return std::make_unique<N<Op, A, In::Node>>(std::move(L), std::move(R));
  }
}
} // namespace detail

// The node N<Op> that reads L and R the cheapest way their kinds allow.
template <template <class, In, In> class N, class Op>
ExprPtr MakeBinaryNode(ExprPtr L, ExprPtr R) {
  constexpr bool Reals = N<Op, In::Node, In::Node>::Reals;
  In A = Operand::KindOf(L.get(), Reals);
  In B = Operand::KindOf(R.get(), Reals);
  if (A == In::Const && B == In::Const) A = B = In::Node; // folded right away
  switch (A) {
  case In::Slot:
    return detail::BinaryFor<N, Op, In::Slot>(B, std::move(L), std::move(R));
  case In::Const:
    return detail::BinaryFor<N, Op, In::Const>(B, std::move(L), std::move(R));
  case In::IntNode:
    if constexpr (Reals)
      return detail::BinaryFor<N, Op, In::IntNode>(B, std::move(L), std::move(R));
    [[fallthrough]];
  default:
    return detail::BinaryFor<N, Op, In::Node>(B, std::move(L), std::move(R));
  }
}

// The errors of divisions, raised out of line so that the nodes stay small.
[[noreturn]] void RaiseRealDivision(double Dividend);
[[noreturn]] void RaiseDivByZero();
// R, the result of an operation on A and B that is not finite: an infinity
// out of finite operands is EOverflow, a NaN out of numbers EInvalidOp (as
// the platform's floating-point unit raises them); an infinity or NaN that
// came in goes on.
double CheckedReal(double A, double B, double R);
// Only a result that is not finite (all exponent bits set) takes the slow
// path; the test reads the bits with immediates, no constant from memory.
inline double RealResult(double A, double B, double R) {
  const uint64_t Bits = std::bit_cast<uint64_t>(R);
  if ((Bits << 1) >= 0xFFE0000000000000ULL) [[unlikely]]
    return CheckedReal(A, B, R);
  return R;
}

struct OpAdd {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) + uint64_t(B));
    else
      return RealResult(A, B, A + B);
  }
};
struct OpSub {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) - uint64_t(B));
    else
      return RealResult(A, B, A - B);
  }
};
struct OpMul {
  template <class V>
  static V Do(V A, V B) {
    if constexpr (std::is_integral_v<V>)
      return int64_t(uint64_t(A) * uint64_t(B));
    else
      return RealResult(A, B, A * B);
  }
};

struct OpFDiv {
  static double Do(double A, double B) {
    if (B == 0) [[unlikely]]
      RaiseRealDivision(A);
    return RealResult(A, B, A / B);
  }
};
struct OpDiv {
  static int64_t Do(int64_t A, int64_t B) {
    if (B == 0) [[unlikely]]
      RaiseDivByZero();
    if (B == -1) return int64_t(0 - uint64_t(A));
    return A / B;
  }
};
struct OpMod {
  static int64_t Do(int64_t A, int64_t B) {
    if (B == 0) [[unlikely]]
      RaiseDivByZero();
    if (B == -1) return 0;
    return A % B;
  }
};
// + - of Currencies and * of a Currency by an integer: exact on the scaled
// values, a result out of range is the platform's currency error.
struct OpCurAdd {
  static int64_t Do(int64_t A, int64_t B) {
    int64_t R;
    if (__builtin_add_overflow(A, B, &R)) [[unlikely]]
      RaiseCurrencyOverflow();
    return R;
  }
};
struct OpCurSub {
  static int64_t Do(int64_t A, int64_t B) {
    int64_t R;
    if (__builtin_sub_overflow(A, B, &R)) [[unlikely]]
      RaiseCurrencyOverflow();
    return R;
  }
};
struct OpCurMul {
  static int64_t Do(int64_t A, int64_t B) {
    int64_t R;
    if (__builtin_mul_overflow(A, B, &R)) [[unlikely]]
      RaiseCurrencyOverflow();
    return R;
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
// Shifts count modulo the operand's width, as the processor does (x shl 32
// of an Integer is x); Integers shift in 32 bits, Cardinals in 32 unsigned
// bits, Int64 in 64 (see ShiftWidth).
struct OpShl {
  static int64_t Do(int64_t A, int64_t B) { return int64_t(uint64_t(A) << (B & 63)); }
};
struct OpShl32 {
  static int64_t Do(int64_t A, int64_t B) { return int32_t(uint32_t(A) << (B & 31)); }
};
struct OpShlU32 {
  static int64_t Do(int64_t A, int64_t B) { return uint32_t(uint32_t(A) << (B & 31)); }
};
// Pascal's shr is logical in the operand's width; a 32-bit Integer's result
// is that width's bits read as signed again (-7 shr 0 is -7).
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

template <>
inline constexpr bool IsComparison<OpEq> = true;
template <>
inline constexpr bool IsComparison<OpNe> = true;
template <>
inline constexpr bool IsComparison<OpLt> = true;
template <>
inline constexpr bool IsComparison<OpLe> = true;
template <>
inline constexpr bool IsComparison<OpGt> = true;
template <>
inline constexpr bool IsComparison<OpGe> = true;

// The width a shift of an operand computes in.
enum class ShiftWidth : uint8_t { S32, U32, I64 };

class ShrExpr : public Expr {
public:
  ExprPtr L, R;
  ShiftWidth W;
  ShrExpr(ExprPtr A, ExprPtr B, ShiftWidth Wd) : L(std::move(A)), R(std::move(B)), W(Wd) {}
  int64_t Int(Frame& F) override {
    int64_t A = L->Int(F);
    int64_t B = R->Int(F);
    switch (W) {
    case ShiftWidth::S32:
      return int32_t(uint32_t(A) >> (B & 31));
    case ShiftWidth::U32:
      return uint32_t(A) >> (B & 31);
    default:
      return int64_t(uint64_t(A) >> (B & 63));
    }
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

// Negations and IntToFlt below read a variable operand in place (see Operand).
template <In K = In::Node>
class NegInt : public Expr {
public:
  Operand E;
  explicit NegInt(ExprPtr X) : E(std::move(X), false) {}
  int64_t Int(Frame& F) override { return int64_t(0 - uint64_t(E.Int<K>(F))); }
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth W) override {
    return StoreIntNode<NegInt>(Self, Slot, W);
  }
};
template <In K = In::Node>
class NegFlt : public Expr {
public:
  Operand E;
  explicit NegFlt(ExprPtr X) : E(std::move(X), true) {}
  double Flt(Frame& F) override { return -E.Flt<K>(F); }
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth) override {
    return StoreFltNode<NegFlt>(Self, Slot);
  }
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
  Operand E;
  explicit IntToFlt(ExprPtr X) : E(std::move(X), false) {}
};
template <In K = In::Node>
class IntToFltOf final : public IntToFlt {
public:
  using IntToFlt::IntToFlt;
  double Flt(Frame& F) override { return double(E.Int<K>(F)); }
  std::unique_ptr<Stmt> StoreInSlot(ExprPtr& Self, int Slot, IntWidth) override {
    return StoreFltNode<IntToFltOf>(Self, Slot);
  }
};

// The unary node N<K> that reads X in place when X is a variable.
template <template <In> class N>
ExprPtr MakeUnaryNode(ExprPtr X) {
  if (Operand::KindOf(X.get(), false) == In::Slot)
    return std::make_unique<N<In::Slot>>(std::move(X));
  return std::make_unique<N<In::Node>>(std::move(X));
}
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
    if (__builtin_mul_overflow(E->Int(F), int64_t(10000), &V)) RaiseCurrencyOverflow();
    return V;
  }
};
class FltToCur : public Expr {
public:
  ExprPtr E;
  explicit FltToCur(ExprPtr X) : E(std::move(X)) {}
  int64_t Int(Frame& F) override { return CurrencyFromScaled(ScaledCurrency(E->Flt(F))).Scaled; }
};

// Currency * Currency and a Currency with a real, in extended precision as
// the platform computes them (see ScaledCurrency). The result is a Currency,
// rounded half to even, as the script engine keeps every operation's result
// in its type.
class CurExtArith : public Expr {
public:
  enum class Arg : uint8_t { Cur, Int, Real };
  ExprPtr L, R;
  Arg LA, RA;
  Tok Op;
  CurExtArith(Tok O, ExprPtr A, Arg AK, ExprPtr B, Arg BK)
      : L(std::move(A)), R(std::move(B)), LA(AK), RA(BK), Op(O) {}
  int64_t Int(Frame& F) override;
  // An operand as a scaled value.
  static long double Scaled(Expr* E, Arg A, Frame& F);
};
// A / with a Currency operand: a real, the quotient of the scaled values in
// extended precision.
class CurExtDiv : public Expr {
public:
  ExprPtr L, R;
  CurExtArith::Arg LA, RA;
  CurExtDiv(ExprPtr A, CurExtArith::Arg AK, ExprPtr B, CurExtArith::Arg BK)
      : L(std::move(A)), R(std::move(B)), LA(AK), RA(BK) {}
  double Flt(Frame& F) override;
};
// Such a quotient stored as a Currency: the platform keeps it in extended
// precision up to the store, where it rounds half to even; through a Double
// 12345.6789 / 2 would round to 6172.8395 instead of 6172.8394.
class CurExtDivToCur : public Expr {
public:
  std::unique_ptr<CurExtDiv> D;
  explicit CurExtDivToCur(std::unique_ptr<CurExtDiv> X) : D(std::move(X)) {}
  int64_t Int(Frame& F) override;
};
class SingleRound : public Expr { // a value stored as Single loses its precision
public:
  ExprPtr E;
  explicit SingleRound(ExprPtr X) : E(std::move(X)) {}
  double Flt(Frame& F) override {
    const double V = E->Flt(F);
    return RealResult(V, V, double(float(V))); // beyond Single's range: EOverflow
  }
};
// An ordinal typecast or store into a narrower type: wraps to the width.
class OrdConv : public Expr {
public:
  ExprPtr E;
  IntWidth W;
  OrdConv(ExprPtr X, IntWidth Wd) : E(std::move(X)), W(Wd) {}
  int64_t Int(Frame& F) override { return WrapInt(E->Int(F), W); }
};
// A text stored into a short string: its first MaxLen bytes.
class CutStr : public Expr {
public:
  ExprPtr E;
  size_t MaxLen;
  CutStr(ExprPtr X, size_t N) : E(std::move(X)), MaxLen(N) {}
  void Val(Frame& F, Value& Out) override {
    E->Val(F, Out);
    if (StrOf(Out).size() > MaxLen) MutableStr(Out).resize(MaxLen);
  }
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
// A signed Integer of 32 bits or fewer as an element of an array of const.
class ToInt32Arg : public Expr {
public:
  ExprPtr E;
  explicit ToInt32Arg(ExprPtr X) : E(std::move(X)) {}
  void Val(Frame& F, Value& Out) override {
    Out = Value::Heap(VK::Var, new VarObj(Variant(E->Int(F)), true));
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
// Negative, 0 or positive; Unassigned and then Null order before every value.
int VariantCompare(const Variant& A, const Variant& B);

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
