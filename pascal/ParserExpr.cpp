// Expressions: operators with Pascal precedence, designators, calls, implicit
// conversions and typecasts, constant folding.
#include "pascal/Parser.h"

#include "pascal/OperatorNodes.h"

#include <algorithm>

namespace kx::pascal {

namespace {

// Fills in the fields that the node classes do not set themselves. Const is the caller's promise
// that the node can be evaluated without a frame; Fold acts on it.
template <class N>
ExprPtr Node(std::unique_ptr<N> P, const Type* T, const SourcePos& Pos, bool Const) {
  P->T = T;
  P->Pos = Pos;
  P->IsConst = Const;
  return P;
}

// "in" and "is" are not counted here, so ParseExpr tests for them separately.
bool IsRelational(Tok T) {
  return T == Tok::Eq || T == Tok::Ne || T == Tok::Lt || T == Tok::Le || T == Tok::Gt ||
         T == Tok::Ge;
}

// Comparisons of texts read their operands through their nodes.
template <template <class> class N>
ExprPtr CmpStrNode(Tok Op, ExprPtr L, ExprPtr R) {
  // Callers must pass a relational operator, since whatever is not listed ends up as OpGe.
  switch (Op) {
  case Tok::Eq:
    return std::make_unique<N<OpEq>>(std::move(L), std::move(R));
  case Tok::Ne:
    return std::make_unique<N<OpNe>>(std::move(L), std::move(R));
  case Tok::Lt:
    return std::make_unique<N<OpLt>>(std::move(L), std::move(R));
  case Tok::Le:
    return std::make_unique<N<OpLe>>(std::move(L), std::move(R));
  case Tok::Gt:
    return std::make_unique<N<OpGt>>(std::move(L), std::move(R));
  default:
    return std::make_unique<N<OpGe>>(std::move(L), std::move(R));
  }
}

// Tells whether values of the type fit a signed 32-bit integer. U32 does not, so Integer +
// Cardinal is computed as Int64, while Byte + Word stays Integer.
bool Narrow(const Type* T) {
  return T->Kind != TypeKind::Integer || (T->Width != IntWidth::I64 && T->Width != IntWidth::U32);
}

} // namespace

// --- helpers ------------------------------------------------------------------------------

const Type* Parser::OrdinalBase(const Type* T) const {
  // Leads from a subrange of an enumeration to the enumeration. Integer and Char subranges come
  // back unchanged, which is enough because Compatible compares those by kind.
  if (T->Kind == TypeKind::Enum && T->Base) return T->Base;
  return T;
}

// Ordinals of one kind go together whatever their bounds, so 1..10 fits Integer, but two
// enumerations must share their base. Two different types that are not ordinal do not match here
// even if their kind is the same, and a null type matches nothing.
bool Parser::Compatible(const Type* A, const Type* B) const {
  if (!A || !B) return false;
  if (A == B) return true;
  if (A->Kind != B->Kind) return false;
  if (A->Kind == TypeKind::Enum) return OrdinalBase(A) == OrdinalBase(B);
  return A->IsOrdinal();
}

// Keeps one set type per base, so equal sets have equal type pointers. Integer bases are all
// replaced by BYTE; thus the set of 1..5 and the type of [1, 2] are the same object.
const Type* Parser::SetTypeOf(const Type* Elem) {
  const Type* B = Elem ? OrdinalBase(Elem) : nullptr;
  if (B && B->Kind == TypeKind::Integer) B = StdType("BYTE");
  auto It = FSetTypes.find(B);
  if (It != FSetTypes.end()) return It->second;
  Type* T = NewType(TypeKind::Set);
  T->Elem = B;
  FSetTypes[B] = T;
  return T;
}

// Keeps one dynamic array type per element type, so repeated requests for the same element give
// the same pointer.
const Type* Parser::DynArrayOf(const Type* Elem) {
  auto It = FDynTypes.find(Elem);
  if (It != FDynTypes.end()) return It->second;
  Type* T = NewType(TypeKind::DynArray);
  T->Elem = Elem;
  FDynTypes[Elem] = T;
  return T;
}

ExprPtr Parser::MakeLiteral(Value V, const Type* T, const SourcePos& Pos) {
  auto L = std::make_unique<Literal>(Immortal(std::move(V)), T);
  L->Pos = Pos;
  return L;
}

// Evaluates a constant tree by running its own nodes, so folding follows the same rules as the
// program would. Literals are returned untouched, which preserves the exact digits of a
// FloatLiteral, and so are expressions that are not constant.
ExprPtr Parser::Fold(ExprPtr E) {
  if (!E->IsConst || dynamic_cast<Literal*>(E.get())) return E;
  // The frame is empty, so a node marked constant must not read variables. An exception raised by
  // the evaluation, such as a division by zero, becomes an error at the position of the
  // expression.
  Frame F{nullptr, nullptr, nullptr, nullptr, 0};
  Value V;
  try {
    E->Val(F, V);
  } catch (const std::exception& X) {
    Fail(X.what(), E->Pos);
  }
  // Boolean results are brought to 0 or 1 before they are stored, since later comparisons look at
  // the integer.
  if (E->T->Kind == TypeKind::Boolean) V.I = V.I != 0;
  return MakeLiteral(std::move(V), E->T, E->Pos);
}

bool Parser::IsRoutineName(const Expr* E) const {
  auto* C = dynamic_cast<const CallExpr*>(E);
  return C && C->Args.empty() && C->IsConst == false &&
         C->ReadOnly; // ReadOnly marks "written without ()"
}

// A bare routine name can serve as a value only if the call needs no arguments. A function with
// one required parameter, written without parentheses, is refused here; callers skip the check
// where a procedure value is wanted.
void Parser::CheckValue(const Expr* E, const SourcePos& Pos) const {
  if (!IsRoutineName(E)) return;
  const Routine* R = static_cast<const CallExpr*>(E)->R;
  for (const Param& P : R->Sig.Params)
    if (!P.HasDefault) Fail("Not enough actual parameters for '" + R->Name + "'", Pos);
}

// --- depth of the tree -------------------------------------------------------------------

namespace {

// The interpreter evaluates a tree recursively, up to a few hundred bytes of
// native stack a level, within the reserve the runs keep below their call
// depth (Runner.cpp); a long chain of operators (a or b or c ...) is as deep
// as it is long.
constexpr int MaxExprDepth = 1000;

} // namespace

// Raises the depth to at least Below + 1 and does not lower one that is greater already. Callers
// must read the depth of the children before moving them into the node.
ExprPtr Parser::Deeper(ExprPtr E, int Below) {
  if (E->IsConst && dynamic_cast<Literal*>(E.get())) return E; // folded: a leaf
  if (E->Depth <= Below) E->Depth = Below + 1;
  if (E->Depth > MaxExprDepth) Fail("Expression too complex", E->Pos.Module ? E->Pos : Cur().Pos);
  return E;
}

// Each entry must already hold an expression; unlike the overload below, this one does not skip
// empty ones.
int Parser::DepthOf(const std::vector<ArgSpec>& Args) {
  int D = 0;
  for (const ArgSpec& A : Args)
    D = std::max(D, A.E->Depth);
  return D;
}

int Parser::DepthOf(const std::vector<ExprPtr>& Args) {
  int D = 0;
  for (const ExprPtr& A : Args)
    if (A) D = std::max(D, A->Depth);
  return D;
}

// When CoerceNode gives the same node back, nothing was added and the depth stays. Otherwise the
// conversion is one level above its operand, and the greatest depth reached is noted in
// FCoercedDepth for MakeBinary, which cannot see the operands once they are moved.
ExprPtr Parser::Coerce(ExprPtr E, const Type* To, const SourcePos& Pos) {
  const Expr* Given = E.get();
  const int D = E->Depth;
  ExprPtr R = CoerceNode(std::move(E), To, Pos);
  if (R.get() == Given) return R;
  R = Deeper(std::move(R), D);
  FCoercedDepth = std::max(FCoercedDepth, R->Depth);
  return R;
}

ExprPtr Parser::TypeCast(ExprPtr E, const Type* To, const SourcePos& Pos) {
  const Expr* Given = E.get();
  const int D = E->Depth;
  ExprPtr R = CastNode(std::move(E), To, Pos);
  return R.get() == Given ? std::move(R) : Deeper(std::move(R), D);
}

// Passing D + 1 puts the result at least two levels above the operand, which leaves room for one
// more node between them.
ExprPtr Parser::MakeUnary(Tok Op, ExprPtr E, const SourcePos& Pos) {
  const int D = E->Depth;
  return Deeper(UnaryNode(Op, std::move(E), Pos), D + 1);
}

// Wraps BinaryNode to set the depth of the result. The depths of the operands are read first,
// because the call takes both away.
ExprPtr Parser::MakeBinary(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos) {
  int D = std::max(L->Depth, R->Depth);
  // The operands converted on the way (Coerce notes how deep they became).
  struct Keep {
    int& Slot;
    int Saved;
    ~Keep() { Slot = Saved; }
  } K{FCoercedDepth, FCoercedDepth};
  // Starts at zero so that only conversions made for this operator count. Keep restores the
  // caller's value on each way out, an exception included.
  FCoercedDepth = 0;
  ExprPtr N = BinaryNode(Op, std::move(L), std::move(R), Pos);
  D = std::max(D, FCoercedDepth);
  // Concatenations are one flat node however many parts they have.
  if (auto* C = dynamic_cast<ConcatExpr*>(N.get())) {
    // The depth is set anew from the parts, so a + b + c + d is one level above its deepest part
    // instead of growing with each "+". Otherwise a long concatenation would reach MaxExprDepth
    // without being deep.
    C->Depth = 1;
    return Deeper(std::move(N), DepthOf(C->Parts));
  }
  return Deeper(std::move(N), D);
}

// --- conversions ---------------------------------------------------------------------------

bool Parser::CanCoerce(const Expr* E, const Type* To) const {
  // Answers without building a node and looks at the types alone. It is narrower than CoerceNode:
  // an Integer converts to Currency there, but here targets other than Integer, Float and String
  // are accepted only for the identical type.
  const Type* F = E->T;
  if (F == To) return true;
  switch (To->Kind) {
  case TypeKind::Integer:
    return F->Kind == TypeKind::Integer || F->Kind == TypeKind::Variant;
  case TypeKind::Float:
    return F->Kind == TypeKind::Float || F->Kind == TypeKind::Integer ||
           F->Kind == TypeKind::Currency || F->Kind == TypeKind::Variant;
  case TypeKind::String:
    return F->Kind == TypeKind::String || F->Kind == TypeKind::Char || F->Kind == TypeKind::Variant;
  default:
    return false;
  }
}

// Converts implicitly or fails. Where no work is needed at run time the node comes back as it is
// and keeps its own type: a Byte passed where an Integer is wanted stays a Byte, so callers must
// not assume that E->T equals To afterwards.
ExprPtr Parser::CoerceNode(ExprPtr E, const Type* To, const SourcePos& Pos) {
  const Type* From = E->T;
  // For a procedure type a bare routine name means the routine and not a call, so missing
  // arguments are no error there.
  if (To->Kind != TypeKind::Proc) CheckValue(E.get(), Pos);
  if (From == To) return E;
  if ((From == FVoid || From->Kind == TypeKind::Void) &&
      !(To->Kind == TypeKind::Proc && IsRoutineName(E.get())))
    Fail("Expression expected (a procedure has no value)", Pos);
  if (From->Kind == TypeKind::TypeRef)
    Fail("Expression expected, but type '" + TypeName(From->Referred) + "' found", Pos);
  bool C = E->IsConst;
  // Carries the constant flag over and folds at once, so converting a constant gives a literal
  // again.
  auto Wrap = [&](auto N) { return Fold(Node(std::move(N), To, Pos, C)); };
  auto Mismatch = [&]() -> ExprPtr {
    Fail("Incompatible types: '" + TypeName(From) + "' and '" + TypeName(To) + "'", Pos);
  };
  // The type held by a Variant is known only at run time, so the conversion happens there and is
  // not folded. A short string takes two steps: first to STRING, then a cut to MaxLen bytes.
  if (From->Kind == TypeKind::Variant && To->Kind != TypeKind::Variant) {
    switch (To->Kind) {
    case TypeKind::Integer:
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum:
    case TypeKind::Float:
    case TypeKind::Currency:
    case TypeKind::String:
    case TypeKind::DynArray:
      if (To->MaxLen)
        return Node(std::make_unique<CutStr>(Node(std::make_unique<FromVar>(std::move(E)),
                                                  StdType("STRING"), Pos, false),
                                             To->MaxLen),
                    To, Pos, false);
      return Node(std::make_unique<FromVar>(std::move(E)), To, Pos, false);
    default:
      return Mismatch();
    }
  }
  switch (To->Kind) {
  case TypeKind::Integer:
    if (From->Kind == TypeKind::Integer) return E;
    return Mismatch();
  case TypeKind::Boolean:
  case TypeKind::Enum:
    if (Compatible(From, To)) return E;
    return Mismatch();
  case TypeKind::Char:
    if (From->Kind == TypeKind::Char) return E;
    if (From->Kind == TypeKind::String && E->IsConst) {
      // After this the text has length one, or the types do not match: 'x' becomes the Char with
      // ordinal 120, and 'xy' is refused.
      E = Fold(std::move(E)); // keeps the literal alive while its text is read
      const std::string& S = StrOf(static_cast<Literal*>(E.get())->V);
      if (S.size() == 1) return MakeLiteral(Value::Int(uint8_t(S[0])), To, Pos);
    }
    return Mismatch();
  case TypeKind::Float:
    if (From->Kind == TypeKind::Float) return E;
    if (From->Kind == TypeKind::Integer) return Wrap(MakeUnaryNode<IntToFltOf>(std::move(E)));
    if (From->Kind == TypeKind::Currency) return Wrap(std::make_unique<CurToFlt>(std::move(E)));
    return Mismatch();
  case TypeKind::Currency:
    if (From->Kind == TypeKind::Integer) return Wrap(std::make_unique<IntToCur>(std::move(E)));
    // Must come before the test for Float, because the literal still knows its digits and can be
    // scaled without passing through a Double. 1.25 becomes 12500. A value that cannot be scaled
    // into the integer is an error.
    if (auto* FL = dynamic_cast<FloatLiteral*>(E.get())) {
      int64_t Scaled;
      if (!FL->Scaled(Scaled)) Fail("Invalid floating point operation", Pos);
      return MakeLiteral(Value::Int(Scaled), To, Pos);
    }
    // Such a quotient has the type DOUBLE, so this has to be tested before the general Float case,
    // which would round to Double first and to Currency afterwards. The release hands the node to
    // a pointer of its exact class.
    if (dynamic_cast<CurExtDiv*>(E.get()))
      return Wrap(std::make_unique<CurExtDivToCur>(
          std::unique_ptr<CurExtDiv>(static_cast<CurExtDiv*>(E.release()))));
    if (From->Kind == TypeKind::Float) return Wrap(std::make_unique<FltToCur>(std::move(E)));
    return Mismatch();
  case TypeKind::String:
    // The cut is needed only if the source can be longer than the target: string[10] to string[20]
    // passes unchanged, while string[20] to string[10] and a plain string are cut.
    if (To->MaxLen && From->Kind == TypeKind::String &&
        (From->MaxLen == 0 || From->MaxLen > To->MaxLen))
      return Wrap(std::make_unique<CutStr>(std::move(E), To->MaxLen));
    if (From->Kind == TypeKind::String) return E;
    if (From->Kind == TypeKind::Char) return Wrap(std::make_unique<CharToStr>(std::move(E)));
    return Mismatch();
  case TypeKind::Variant:
    switch (From->Kind) {
    case TypeKind::Integer:
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum:
    case TypeKind::Float:
    case TypeKind::Currency:
    case TypeKind::String:
    case TypeKind::DynArray:
    case TypeKind::Array:
    case TypeKind::Nil:
      return Wrap(std::make_unique<ToVar>(std::move(E)));
    default:
      return Mismatch();
    }
  case TypeKind::Set:
    // The empty set fits each set type. Otherwise the elements must be compatible, and a set type
    // without an element type, as ParseSetCtor makes for an array constructor, is refused here.
    if (From->Kind != TypeKind::Set || (From != FEmptySet && !From->Elem)) return Mismatch();
    if (From != FEmptySet && To->Elem && !Compatible(From->Elem, To->Elem) &&
        !(From->Elem->Kind == TypeKind::Integer && To->Elem->Kind == TypeKind::Integer))
      return Mismatch();
    return Wrap(std::make_unique<Retype>(std::move(E)));
  case TypeKind::DynArray: {
    if (From->Kind == TypeKind::Nil) return MakeLiteral(Value::Heap(VK::Agg, nullptr), To, Pos);
    // Brackets are parsed as a set because their use is not yet known at that point. Here the
    // target shows that an array was meant, so the items are converted again.
    if (auto* S = dynamic_cast<SetCtor*>(E.get())) {
      (void)S;
      return ArrayCtor(std::move(E), To, Pos);
    }
    // Elements are not converted, so their types have to be identical. An open array also accepts
    // a fixed one, and "array of const" accepts any array whose elements are Variants.
    bool SameElem = From->Elem && (From->Elem == To->Elem ||
                                   (To->IsConstArray && From->Elem->Kind == TypeKind::Variant));
    if ((From->Kind == TypeKind::DynArray || (To->IsOpen && From->Kind == TypeKind::Array)) &&
        SameElem)
      return Node(std::make_unique<Retype>(std::move(E)), To, Pos, false);
    return Mismatch();
  }
  case TypeKind::Proc: {
    if (From->Kind == TypeKind::Nil) return MakeLiteral(Value::Heap(VK::Proc, nullptr), To, Pos);
    if (IsRoutineName(E.get())) {
      const Routine* R = static_cast<CallExpr*>(E.get())->R;
      if (!SameSignature(R->Sig, To->Sig) &&
          !(R->Sig.Params.size() == To->Sig.Params.size() && [&] {
            Signature A = R->Sig;
            A.OfObject = To->Sig.OfObject;
            return SameSignature(A, To->Sig);
          }()))
        return Mismatch();
      // The reference is made from the routine alone and has no place for the frame of an
      // enclosing routine, which a nested one could use.
      if (R->Level > 1) Fail("A nested routine cannot be used as a procedure value", Pos);
      return Node(std::make_unique<ProcRefExpr>(R), To, Pos, false);
    }
    // "@Name" arrives with a type of its own, made by ParseFactor. Once the signatures agree, it
    // is enough to give the node the target type.
    if (auto* P = dynamic_cast<ProcRefExpr*>(E.get())) {
      Signature A = P->R->Sig;
      A.OfObject = To->Sig.OfObject;
      if (!SameSignature(A, To->Sig)) return Mismatch();
      E->T = To;
      return E;
    }
    if (From->Kind == TypeKind::Proc) {
      Signature A = From->Sig;
      A.OfObject = To->Sig.OfObject;
      if (SameSignature(A, To->Sig))
        return Node(std::make_unique<Retype>(std::move(E)), To, Pos, false);
    }
    return Mismatch();
  }
  case TypeKind::Class:
    if (From->Kind == TypeKind::Nil) return MakeLiteral(Value::Heap(VK::Obj, nullptr), To, Pos);
    // Only the way to an ancestor class is implicit. The other direction needs "as" or a typecast.
    if (From->Kind == TypeKind::Class && From->Class->InheritsFrom(To->Class))
      return Node(std::make_unique<Retype>(std::move(E)), To, Pos, false);
    return Mismatch();
  default:
    return Mismatch();
  }
}

// SetLike must hold a SetCtor, as the caller has checked. Its items are moved out one by one and
// converted to the element type, and the emptied set is freed on return.
ExprPtr Parser::ArrayCtor(ExprPtr SetLike, const Type* ArrT, const SourcePos& Pos) {
  auto* S = static_cast<SetCtor*>(SetLike.get());
  auto A = std::make_unique<ArrayCtorExpr>();
  A->ElemT = ArrT->Elem;
  for (auto& It : S->Items) {
    if (It.Hi) Fail("Ranges are not allowed in an array constructor", It.Lo->Pos);
    SourcePos EP = It.Lo->Pos;
    const Type* From = It.Lo->T;
    // For "array of const", signed integers of up to 32 bits are wrapped in ToInt32Arg. Other
    // integers, such as Byte or Int64, take the normal conversion to Variant.
    if (ArrT->IsConstArray && From->Kind == TypeKind::Integer &&
        (From->Width == IntWidth::S32 || From->Width == IntWidth::S16 ||
         From->Width == IntWidth::S8)) {
      A->Elems.push_back(
          Node(std::make_unique<ToInt32Arg>(std::move(It.Lo)), ArrT->Elem, EP, false));
      continue;
    }
    A->Elems.push_back(Coerce(std::move(It.Lo), ArrT->Elem, EP));
  }
  const int D = DepthOf(A->Elems);
  return Deeper(Node(std::move(A), ArrT, Pos, false), D);
}

// Casts between ordinals, classes and procedure types have meanings of their own; what remains is
// treated like an implicit conversion and fails in the same way.
ExprPtr Parser::CastNode(ExprPtr E, const Type* To, const SourcePos& Pos) {
  const Type* From = E->T;
  if (From == To) return E;
  bool C = E->IsConst;
  if (To->IsOrdinal() && (From->IsOrdinal())) {
    // Any value other than zero becomes True with the ordinal 1, so Boolean(2) = True holds.
    if (To->Kind == TypeKind::Boolean)
      return Fold(Node(IntCompareNode(Tok::Ne, std::move(E), MakeLiteral(Value::Int(0), From, Pos)),
                       To, Pos, C));
    // The value is cut to the width of the target: Byte(300) gives 44 and Char(321) gives 65,
    // which is 'A'. Enumerations use I64, so nothing is cut for them.
    IntWidth W = To->Kind == TypeKind::Integer ? To->Width
                 : To->Kind == TypeKind::Char  ? IntWidth::U8
                                               : IntWidth::I64;
    return Fold(Node(std::make_unique<OrdConv>(std::move(E), W), To, Pos, C));
  }
  // Uses the same node as the "as" operator, so a class typecast behaves like "as".
  if (To->Kind == TypeKind::Class && From->Kind == TypeKind::Class)
    return Node(std::make_unique<AsExpr>(std::move(E), To->Class), To, Pos, false);
  if (To->Kind == TypeKind::Proc && From->Kind == TypeKind::Proc)
    return Node(std::make_unique<Retype>(std::move(E)), To, Pos, false);
  if (To->IsOrdinal() && From->Kind == TypeKind::Variant) return Coerce(std::move(E), To, Pos);
  if (To->IsOrdinal() && From->Kind == TypeKind::String && E->IsConst && To->Kind == TypeKind::Char)
    return Coerce(std::move(E), To, Pos);
  // The conversions from a Variant and from a one-character constant were let through above. Other
  // sources, for example a real in Integer(3.7), are refused instead of being rounded.
  if (To->IsOrdinal())
    Fail("Invalid typecast: '" + TypeName(From) + "' to '" + TypeName(To) + "'", Pos);
  return Coerce(std::move(E), To, Pos);
}

// --- operators ----------------------------------------------------------------------------

ExprPtr Parser::UnaryNode(Tok Op, ExprPtr E, const SourcePos& Pos) {
  // Picks the node from the operand's type. Variants are handled before the type tests because
  // their content is known only at run time.
  const Type* T = E->T;
  bool C = E->IsConst;
  CheckValue(E.get(), Pos);
  if (T == FVoid) Fail("Expression expected (a procedure has no value)", Pos);
  if (T->Kind == TypeKind::Variant)
    return Node(std::make_unique<VarUnary>(std::move(E), Op), T, Pos, false);
  if (Op == Tok::KwNot) {
    if (T->Kind == TypeKind::Boolean)
      return Fold(Node(std::make_unique<NotBool>(std::move(E)), T, Pos, C));
    if (T->Kind == TypeKind::Integer) {
      // The bits of the operand's own size: not of a Byte 5 is 250, of a
      // Word 65530, as on the platform (a mask keeps its width).
      const Type* RT = Narrow(T) ? StdType("INTEGER") : T;
      return Fold(Node(std::make_unique<NotInt>(std::move(E), T->Width), RT, Pos, C));
    }
    Fail("Operator 'not' not applicable to '" + TypeName(T) + "'", Pos);
  }
  if (Op == Tok::Plus) {
    if (!T->IsNumeric()) Fail("Operator '+' not applicable to '" + TypeName(T) + "'", Pos);
    // The operand itself is the result, so no node is added and a literal keeps its exact digits.
    return E;
  }
  if (T->Kind == TypeKind::Currency) // -Low(Currency) does not fit
    return Fold(
        Node(CurrencyArithNode(Tok::Minus, MakeLiteral(Value::Int(0), T, Pos), std::move(E)), T,
             Pos, C));
  if (T->Kind == TypeKind::Integer) {
    // The result type must have room for the negated value: a Cardinal of 4000000000 needs Int64,
    // while a Byte or an Integer gives an Integer.
    const Type* RT = Narrow(T) ? StdType("INTEGER") : StdType("INT64");
    return Fold(Node(MakeUnaryNode<NegInt>(std::move(E)), RT, Pos, C));
  }
  if (auto* FL = dynamic_cast<FloatLiteral*>(E.get())) { // a negative constant stays exact
    // The Double and the sign flag of the exact form have to change together. For -1.5 the Double
    // becomes -1.5 and Negative true, while the magnitude stays as it was.
    FL->V.D = -FL->V.D;
    FL->Negative = !FL->Negative;
    FL->Pos = Pos;
    return E;
  }
  if (T->Kind == TypeKind::Float)
    return Fold(Node(MakeUnaryNode<NegFlt>(std::move(E)), StdType("DOUBLE"), Pos, C));
  Fail("Operator '-' not applicable to '" + TypeName(T) + "'", Pos);
}

// A real constant of at most four decimals beside a Currency is that
// Currency, exactly, as the platform reads it: as a Double,
// 922337203685477.5807 (High(Currency)) would round to a value beyond the
// range. A constant with more decimals stays the real it is.
void Parser::CurrencyConstants(ExprPtr& L, ExprPtr& R, const SourcePos& Pos) {
  // Replaces operands in place, so 1.25 becomes the Currency literal 12500. This can change the
  // type of L or R, and callers that still need the types must read them again.
  for (ExprPtr* E : {&L, &R}) {
    auto* FL = dynamic_cast<FloatLiteral*>(E->get());
    int64_t Scaled;
    if (FL && FL->FourDecimals && FL->Scaled(Scaled))
      *E = MakeLiteral(Value::Int(Scaled), StdType("CURRENCY"), Pos);
  }
}

// A Currency operation the platform computes in extended precision: its
// operands are read as scaled values (see CurExtArith); a quotient is a real.
ExprPtr Parser::CurrencyExtNode(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos) {
  const bool C = L->IsConst && R->IsConst;
  // Says how an operand is to be read and converts it to Double if it is neither Currency nor
  // Integer. As it may replace the node, it has to run for both operands before they are moved
  // into the result.
  auto ArgOf = [this, &Pos](ExprPtr& E) {
    switch (E->T->Kind) {
    case TypeKind::Currency:
      return CurExtArith::Arg::Cur;
    case TypeKind::Integer:
      return CurExtArith::Arg::Int;
    default:
      E = Coerce(std::move(E), StdType("DOUBLE"), Pos);
      return CurExtArith::Arg::Real;
    }
  };
  const CurExtArith::Arg LA = ArgOf(L), RA = ArgOf(R);
  // A quotient has the type DOUBLE even for two Currency operands. If it is then assigned to a
  // Currency, CoerceNode recognises the CurExtDiv and skips the step through Double.
  if (Op == Tok::Slash)
    return Fold(Node(std::make_unique<CurExtDiv>(std::move(L), LA, std::move(R), RA),
                     StdType("DOUBLE"), Pos, C));
  return Fold(Node(std::make_unique<CurExtArith>(Op, std::move(L), LA, std::move(R), RA),
                   StdType("CURRENCY"), Pos, C));
}

// Chooses the node by the static types of both sides. The order of the tests matters: "in" first,
// then Variants, then comparisons, then arithmetic. Most results are folded at once if both
// operands are constant. MakeBinary calls this and adds the depth.
ExprPtr Parser::BinaryNode(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos) {
  const Type* A = L->T;
  const Type* B = R->T;
  // A bare routine name beside a procedure value is compared as a routine, so it may lack
  // arguments. In the other cases it has to be callable as it stands.
  if (!(IsRoutineName(L.get()) && B->Kind == TypeKind::Proc)) CheckValue(L.get(), Pos);
  if (!(IsRoutineName(R.get()) && A->Kind == TypeKind::Proc)) CheckValue(R.get(), Pos);
  if (A == FVoid || B == FVoid) Fail("Expression expected (a procedure has no value)", Pos);
  if (A->Kind == TypeKind::TypeRef || B->Kind == TypeKind::TypeRef)
    Fail("Expression expected, but a type found", Pos);
  const Type* Bool = StdType("BOOLEAN");
  const Type* Int = StdType("INTEGER");
  const Type* I64 = StdType("INT64");
  const Type* Dbl = StdType("DOUBLE");
  const Type* Str = StdType("STRING");
  bool C = L->IsConst && R->IsConst;
  auto Mismatch = [&]() -> ExprPtr {
    Fail("Incompatible types: '" + TypeName(A) + "' and '" + TypeName(B) + "'", Pos);
  };
  auto IsStrLike = [](const Type* T) {
    return T->Kind == TypeKind::String || T->Kind == TypeKind::Char;
  };

  if (Op == Tok::KwIn) {
    if (B->Kind != TypeKind::Set) Fail("Set expected", Pos);
    if (A->Kind == TypeKind::String && L->IsConst) L = Coerce(std::move(L), StdType("CHAR"), Pos);
    if (!L->T->IsOrdinal()) Fail("Ordinal expression expected", Pos);
    // With a constant set the bits are copied into the node, so the set need not be built at each
    // test. The left side may still be a variable; the whole is folded only if both are constant.
    if (R->IsConst) {
      ExprPtr F = Fold(std::move(R));
      std::bitset<256> Bits = SetBits(static_cast<Literal*>(F.get())->V);
      return Fold(Node(std::make_unique<InConstSet>(std::move(L), Bits), Bool, Pos, C));
    }
    return Node(std::make_unique<InSet>(std::move(L), std::move(R)), Bool, Pos, false);
  }

  bool Rel = IsRelational(Op);
  // One Variant makes the whole operation one on Variants, with a Boolean result for comparisons
  // and a Variant otherwise. Sets and classes are left out and go on to the checks below.
  if ((A->Kind == TypeKind::Variant || B->Kind == TypeKind::Variant) && A->Kind != TypeKind::Set &&
      B->Kind != TypeKind::Set && A->Kind != TypeKind::Class && B->Kind != TypeKind::Class) {
    const Type* V = StdType("VARIANT");
    L = Coerce(std::move(L), V, Pos);
    R = Coerce(std::move(R), V, Pos);
    return Node(std::make_unique<VarBin>(std::move(L), std::move(R), Op), Rel ? Bool : V, Pos,
                false);
  }

  if (Rel) {
    // A one-character constant compares as a Char with a Char. The constant
    // is folded in place: its operand must stay for the comparison, whatever
    // its length (a String-typed constant is not a literal yet).
    auto OneChar = [this](ExprPtr& E) {
      if (!E->IsConst) return false;
      E = Fold(std::move(E));
      return StrOf(static_cast<Literal*>(E.get())->V).size() == 1;
    };
    // The local type is changed together with the operand, so the comparison goes on as one
    // between two Chars. A longer constant fails the test, and both sides are compared as strings
    // further down.
    if (A->Kind == TypeKind::Char && B->Kind == TypeKind::String && OneChar(R))
      R = Coerce(std::move(R), A, Pos), B = A;
    else if (B->Kind == TypeKind::Char && A->Kind == TypeKind::String && OneChar(L))
      L = Coerce(std::move(L), B, Pos), A = B;
    if (A->IsOrdinal() && B->IsOrdinal()) {
      if (!Compatible(A, B)) return Mismatch();
      return Fold(Node(IntCompareNode(Op, std::move(L), std::move(R)), Bool, Pos, C));
    }
    if (A->IsNumeric() && B->IsNumeric()) {
      if (A->Kind == TypeKind::Float || B->Kind == TypeKind::Float ||
          (A->Kind == TypeKind::Currency) != (B->Kind == TypeKind::Currency)) {
        // The integer is scaled to Currency and the comparison stays exact: 2 is compared as
        // 20000. Only a real operand beside a Currency brings both to Double.
        if (A->Kind == TypeKind::Currency && B->Kind == TypeKind::Integer) {
          R = Coerce(std::move(R), A, Pos);
          return Fold(Node(IntCompareNode(Op, std::move(L), std::move(R)), Bool, Pos, C));
        }
        if (B->Kind == TypeKind::Currency && A->Kind == TypeKind::Integer) {
          L = Coerce(std::move(L), B, Pos);
          return Fold(Node(IntCompareNode(Op, std::move(L), std::move(R)), Bool, Pos, C));
        }
        L = Coerce(std::move(L), Dbl, Pos);
        R = Coerce(std::move(R), Dbl, Pos);
        return Fold(Node(RealCompareNode(Op, std::move(L), std::move(R)), Bool, Pos, C));
      }
      // Reached by two numbers of which neither is a real, with a Currency on both sides or on
      // neither, so the stored integers can be compared directly.
      return Fold(Node(IntCompareNode(Op, std::move(L), std::move(R)), Bool, Pos, C));
    }
    if (IsStrLike(A) && IsStrLike(B)) {
      L = Coerce(std::move(L), Str, Pos);
      R = Coerce(std::move(R), Str, Pos);
      return Fold(Node(CmpStrNode<CmpStr>(Op, std::move(L), std::move(R)), Bool, Pos, C));
    }
    if (A->Kind == TypeKind::Set && B->Kind == TypeKind::Set) {
      // Union stands here for "no such comparison", which covers "<" and ">". "<=" tests for a
      // subset and ">=" for a superset.
      SetOp SO = Op == Tok::Eq   ? SetOp::Eq
                 : Op == Tok::Ne ? SetOp::Ne
                 : Op == Tok::Le ? SetOp::Sub
                 : Op == Tok::Ge ? SetOp::Sup
                                 : SetOp::Union;
      if (SO == SetOp::Union) Fail("Operator not applicable to sets", Pos);
      return Fold(Node(std::make_unique<SetBin>(std::move(L), std::move(R), SO), Bool, Pos, C));
    }
    auto IsRefKind = [](const Type* T) {
      return T->Kind == TypeKind::Class || T->Kind == TypeKind::Nil || T->Kind == TypeKind::Proc ||
             T->Kind == TypeKind::DynArray;
    };
    // References can only be tested for being equal or not. Nil goes with each of these kinds, but
    // two other kinds must agree. Dynamic arrays are compared as references and not element by
    // element.
    if (IsRefKind(A) && IsRefKind(B) && (Op == Tok::Eq || Op == Tok::Ne)) {
      if (A->Kind == TypeKind::Proc && IsRoutineName(R.get())) R = Coerce(std::move(R), A, Pos);
      if (B->Kind == TypeKind::Proc && IsRoutineName(L.get())) L = Coerce(std::move(L), B, Pos);
      if (A->Kind != B->Kind && A->Kind != TypeKind::Nil && B->Kind != TypeKind::Nil)
        return Mismatch();
      return Node(std::make_unique<RefEq>(std::move(L), std::move(R), Op == Tok::Ne), Bool, Pos,
                  false);
    }
    return Mismatch();
  }

  switch (Op) {
  case Tok::Plus:
    if (IsStrLike(A) && IsStrLike(B)) {
      auto Cat = std::make_unique<ConcatExpr>();
      // Takes over the parts of a concatenation instead of nesting it, so (a + b) + c gives one
      // node with three parts in the original order. MakeBinary relies on this for the depth.
      auto Add = [&](ExprPtr E) {
        if (auto* Inner = dynamic_cast<ConcatExpr*>(E.get())) {
          for (auto& P : Inner->Parts)
            Cat->Parts.push_back(std::move(P));
        } else {
          Cat->Parts.push_back(std::move(E));
        }
      };
      Add(std::move(L));
      Add(std::move(R));
      return Fold(Node(std::move(Cat), Str, Pos, C));
    }
    [[fallthrough]];
  case Tok::Minus:
  case Tok::Star:
    if (A->Kind == TypeKind::Set && B->Kind == TypeKind::Set) {
      SetOp SO = Op == Tok::Plus ? SetOp::Union : Op == Tok::Minus ? SetOp::Diff : SetOp::Inter;
      // The empty set has no element type of its own, so in [] + [1, 2] the result takes the type
      // of the right side.
      const Type* RT = A == FEmptySet ? B : A;
      return Fold(Node(std::make_unique<SetBin>(std::move(L), std::move(R), SO), RT, Pos, C));
    }
    if (!A->IsNumeric() || !B->IsNumeric()) return Mismatch();
    if (A->Kind == TypeKind::Integer && B->Kind == TypeKind::Integer) {
      // Both sides must fit 32 bits for a 32-bit operation. One Int64 or Cardinal operand makes
      // the operation and its result Int64.
      bool W = Narrow(A) && Narrow(B);
      const Type* RT = W ? Int : I64;
      ExprPtr N = IntArithNode(Op, W, std::move(L), std::move(R));
      N->T = RT;
      N->Pos = Pos;
      N->IsConst = C;
      return Fold(std::move(N));
    }
    if (A->Kind == TypeKind::Currency || B->Kind == TypeKind::Currency) {
      const Type* Cur = StdType("CURRENCY");
      CurrencyConstants(L, R, Pos);
      // The constants may just have become Currency, so the old types would lead to the wrong
      // branch.
      A = L->T, B = R->T;
      // Exact on the scaled integers where the platform's result is exact.
      if (A->Kind != TypeKind::Float && B->Kind != TypeKind::Float) {
        // Sums and differences need both sides on the same scale: 1.5 + 2 is 15000 + 20000 =
        // 35000, which stands for 3.5.
        if (Op != Tok::Star) {
          L = Coerce(std::move(L), Cur, Pos);
          R = Coerce(std::move(R), Cur, Pos);
          return Fold(Node(CurrencyArithNode(Op, std::move(L), std::move(R)), Cur, Pos, C));
        }
        // In a product with an integer only the Currency is scaled: 1.5 * 3 is 15000 * 3 = 45000,
        // which stands for 4.5. Scaling the integer too would make the result 10000 times too
        // large. Currency times Currency goes on to CurrencyExtNode.
        if (A->Kind == TypeKind::Integer || B->Kind == TypeKind::Integer)
          return Fold(Node(CurrencyArithNode(Op, std::move(L), std::move(R)), Cur, Pos, C));
      }
      return CurrencyExtNode(Op, std::move(L), std::move(R), Pos);
    }
    L = Coerce(std::move(L), Dbl, Pos);
    R = Coerce(std::move(R), Dbl, Pos);
    return Fold(Node(RealArithNode(Op, std::move(L), std::move(R)), Dbl, Pos, C));
  case Tok::Slash:
    if (!A->IsNumeric() || !B->IsNumeric()) return Mismatch();
    if (A->Kind == TypeKind::Currency || B->Kind == TypeKind::Currency) {
      CurrencyConstants(L, R, Pos);
      return CurrencyExtNode(Op, std::move(L), std::move(R), Pos);
    }
    L = Coerce(std::move(L), Dbl, Pos);
    R = Coerce(std::move(R), Dbl, Pos);
    return Fold(Node(RealArithNode(Tok::Slash, std::move(L), std::move(R)), Dbl, Pos, C));
  case Tok::KwDiv:
  case Tok::KwMod: {
    if (A->Kind != TypeKind::Integer || B->Kind != TypeKind::Integer) return Mismatch();
    const bool W = Narrow(A) && Narrow(B);
    return Fold(Node(IntArithNode(Op, W, std::move(L), std::move(R)), W ? Int : I64, Pos, C));
  }
  case Tok::KwAnd:
  case Tok::KwOr:
  case Tok::KwXor:
    // For Booleans "and" and "or" get the nodes AndThen and OrElse, whose right side is skipped
    // when the left one decides. "xor" needs both sides and works on the integers 0 and 1.
    if (A->Kind == TypeKind::Boolean && B->Kind == TypeKind::Boolean) {
      if (Op == Tok::KwAnd)
        return Fold(Node(std::make_unique<AndThen>(std::move(L), std::move(R)), Bool, Pos, C));
      if (Op == Tok::KwOr)
        return Fold(Node(std::make_unique<OrElse>(std::move(L), std::move(R)), Bool, Pos, C));
      return Fold(Node(IntArithNode(Op, false, std::move(L), std::move(R)), Bool, Pos, C));
    }
    if (A->Kind == TypeKind::Integer && B->Kind == TypeKind::Integer) {
      const Type* RT = Narrow(A) && Narrow(B) ? Int : I64;
      return Fold(Node(IntArithNode(Op, false, std::move(L), std::move(R)), RT, Pos, C));
    }
    return Mismatch();
  case Tok::KwShl:
  case Tok::KwShr: {
    if (A->Kind != TypeKind::Integer || B->Kind != TypeKind::Integer) return Mismatch();
    // The left operand alone sets the width and the result type. A Byte is shifted as an Integer
    // and a Cardinal stays a Cardinal, even if the count is an Int64.
    const ShiftWidth W = Narrow(A)                   ? ShiftWidth::S32
                         : A->Width == IntWidth::U32 ? ShiftWidth::U32
                                                     : ShiftWidth::I64;
    const Type* RT = W == ShiftWidth::S32 ? Int : W == ShiftWidth::U32 ? StdType("CARDINAL") : I64;
    if (Op == Tok::KwShl) return Fold(Node(ShlNode(W, std::move(L), std::move(R)), RT, Pos, C));
    return Fold(Node(std::make_unique<ShrExpr>(std::move(L), std::move(R), W), RT, Pos, C));
  }
  default:
    break;
  }
  return Mismatch();
}

// --- precedence levels ------------------------------------------------------------------------

ExprPtr Parser::ParseExpr() {
  Enter(++FDepth);
  struct Leave {
    int& D;
    ~Leave() { --D; }
  } Lv{FDepth};
  // The lowest level of precedence. Operators are applied from left to right, so A < B = C means
  // (A < B) = C.
  ExprPtr L = ParseSimple();
  for (;;) {
    Tok Op = Cur().Kind;
    SourcePos Pos = Cur().Pos;
    // "is" takes a type on its right side and not an operand, so it cannot go through MakeBinary
    // and sets its depth here.
    if (Op == Tok::KwIs) {
      Next();
      const Type* T = ParseTypeRef();
      if (T->Kind != TypeKind::Class || L->T->Kind != TypeKind::Class)
        Fail("Class type expected", Pos);
      const int D = L->Depth;
      L = Deeper(
          Node(std::make_unique<IsExpr>(std::move(L), T->Class), StdType("BOOLEAN"), Pos, false),
          D);
      continue;
    }
    if (!IsRelational(Op) && Op != Tok::KwIn) return L;
    Next();
    ExprPtr R = ParseSimple();
    L = MakeBinary(Op, std::move(L), std::move(R), Pos);
  }
}

// "or" and "xor" rank with "+" and "-", above the comparisons. Hence A = 1 or B = 2 reads as A =
// (1 or B) = 2, and conditions need parentheses.
ExprPtr Parser::ParseSimple() {
  ExprPtr L = ParseTerm();
  for (;;) {
    Tok Op = Cur().Kind;
    if (Op != Tok::Plus && Op != Tok::Minus && Op != Tok::KwOr && Op != Tok::KwXor) return L;
    SourcePos Pos = Cur().Pos;
    Next();
    ExprPtr R = ParseTerm();
    L = MakeBinary(Op, std::move(L), std::move(R), Pos);
  }
}

// "and" and the shifts rank with "*". In 2 + 3 * 4 the product is finished here before ParseSimple
// sees the "+", which gives 14.
ExprPtr Parser::ParseTerm() {
  ExprPtr L = ParseFactor();
  for (;;) {
    Tok Op = Cur().Kind;
    SourcePos Pos = Cur().Pos;
    if (Op == Tok::KwAs) {
      Next();
      const Type* T = ParseTypeRef();
      if (T->Kind != TypeKind::Class || L->T->Kind != TypeKind::Class)
        Fail("Class type expected", Pos);
      const int D = L->Depth;
      L = Deeper(Node(std::make_unique<AsExpr>(std::move(L), T->Class), T, Pos, false), D);
      continue;
    }
    if (Op != Tok::Star && Op != Tok::Slash && Op != Tok::KwDiv && Op != Tok::KwMod &&
        Op != Tok::KwAnd && Op != Tok::KwShl && Op != Tok::KwShr)
      return L;
    Next();
    ExprPtr R = ParseFactor();
    L = MakeBinary(Op, std::move(L), std::move(R), Pos);
  }
}

// Signs and "not" apply to the next factor only, so "not A = B" means (not A) = B. The depth
// counter guards the recursion through chains of such prefixes and through parentheses.
ExprPtr Parser::ParseFactor() {
  Enter(++FDepth);
  struct Leave {
    int& D;
    ~Leave() { --D; }
  } Lv{FDepth};
  SourcePos Pos = Cur().Pos;
  switch (Cur().Kind) {
  case Tok::IntLit: {
    int64_t V = Cur().IntVal;
    Next();
    // A number beyond 32 bits gets the type Int64, for example 3000000000, and with it the
    // operations that use it become 64 bits wide.
    return MakeLiteral(Value::Int(V),
                       V >= INT32_MIN && V <= INT32_MAX ? StdType("INTEGER") : StdType("INT64"),
                       Pos);
  }
  case Tok::FloatLit: {
    // The text goes along with the Double so that the literal can keep its exact decimal value.
    // Both are read from the current token, so Next has to come afterwards.
    auto L =
        std::make_unique<FloatLiteral>(Value::Float(Cur().FloatVal), StdType("DOUBLE"), Cur().Text);
    L->Pos = Pos;
    Next();
    return L;
  }
  case Tok::StrLit: {
    std::string S = Cur().Text;
    Next();
    // A literal of one character starts as a Char, and Coerce makes it a string where one is
    // needed. The empty and the longer ones are strings from the start.
    if (S.size() == 1) return MakeLiteral(Value::Int(uint8_t(S[0])), StdType("CHAR"), Pos);
    return MakeLiteral(MakeStr(std::move(S)), StdType("STRING"), Pos);
  }
  case Tok::LParen: {
    Next();
    ExprPtr E = ParseExpr();
    Expect(Tok::RParen);
    // The postfix part is read here too, so (Obj as TOther).Name works on the result of the
    // parentheses.
    return ParsePostfix(std::move(E));
  }
  case Tok::LBracket:
    return ParseSetCtor();
  case Tok::KwNot: {
    Next();
    return MakeUnary(Tok::KwNot, ParseFactor(), Pos);
  }
  case Tok::Minus:
  case Tok::Plus: {
    Tok Op = Cur().Kind;
    Next();
    return MakeUnary(Op, ParseFactor(), Pos);
  }
  case Tok::KwNil:
    Next();
    // Nil gets a type of its own; CoerceNode replaces it by an empty value of the target's kind
    // when it meets an array, a class or a procedure type.
    return MakeLiteral(Value::Heap(VK::Obj, nullptr), FNilType, Pos);
  case Tok::At: {
    Next();
    SourcePos RP = Cur().Pos;
    std::string N = ExpectIdent();
    Symbol* S = Lookup(N);
    if (!S) Fail("Unknown identifier '" + N + "'", RP);
    if (S->Kind != SymKind::Routine) Fail("'@' is only supported for procedures and functions", RP);
    if (S->Rt->Level > 1) Fail("A nested routine cannot be used as a procedure value", RP);
    // Each "@" makes a new type from the routine's signature, so it can be matched to a declared
    // procedure type only by comparing signatures.
    Type* T = NewType(TypeKind::Proc);
    T->Sig = S->Rt->Sig;
    return Node(std::make_unique<ProcRefExpr>(S->Rt), T, Pos, false);
  }
  case Tok::KwString: {
    Next();
    Expect(Tok::LParen);
    ExprPtr E = ParseExpr();
    Expect(Tok::RParen);
    return TypeCast(std::move(E), StdType("STRING"), Pos);
  }
  case Tok::Ident:
    return ParseDesignator();
  default:
    Unexpected("Expression");
  }
}

// Reads the brackets without knowing whether a set or an array is wanted, and lets the type of the
// result keep both ways open for CoerceNode.
ExprPtr Parser::ParseSetCtor() {
  SourcePos Pos = Cur().Pos;
  Expect(Tok::LBracket);
  auto S = std::make_unique<SetCtor>();
  bool AllConst = true;
  bool Ordinal = true;
  const Type* Elem = nullptr;
  if (!Is(Tok::RBracket)) {
    do {
      SetCtor::Item It;
      It.Lo = ParseExpr();
      if (Accept(Tok::DotDot)) It.Hi = ParseExpr();
      for (ExprPtr* E : {&It.Lo, &It.Hi}) {
        if (!*E) continue;
        if ((*E)->T->Kind == TypeKind::String && (*E)->IsConst) {
          // Fold in place: the folded literal must stay in the item, whether it
          // becomes a character of a set or a string of an array constructor.
          *E = Fold(std::move(*E));
          if (StrOf(static_cast<Literal*>(E->get())->V).size() == 1)
            *E = Coerce(std::move(*E), StdType("CHAR"), (*E)->Pos);
        }
        AllConst = AllConst && (*E)->IsConst;
        // The first ordinal item sets the element type, and one that does not fit it, as in [1,
        // 'a'], rules out a set. So does an item that is not ordinal, such as a string of two
        // characters.
        if (!(*E)->T->IsOrdinal())
          Ordinal = false;
        else if (!Elem)
          Elem = (*E)->T;
        else if (!Compatible(Elem, (*E)->T))
          Ordinal = false;
      }
      S->Items.push_back(std::move(It));
    } while (Accept(Tok::Comma));
  }
  Expect(Tok::RBracket);
  int D = 0;
  for (const SetCtor::Item& It : S->Items)
    D = std::max({D, It.Lo->Depth, It.Hi ? It.Hi->Depth : 0});
  // Not folded here: as an argument the brackets may become an array.
  const Type* T = FEmptySet;
  if (!S->Items.empty()) {
    if (Ordinal) {
      T = SetTypeOf(Elem);
    } else {
      // Only usable as an array constructor.
      Type* X = NewType(TypeKind::Set, "array constructor");
      T = X;
      AllConst = false;
    }
  }
  return Deeper(Node(std::move(S), T, Pos, AllConst), D);
}

// --- designators
// ----------------------------------------------------------------------------------

ExprPtr Parser::ParseDesignator() {
  return ParsePostfix(ParseIdentifier());
}

// Resolves a name through the open "with" scopes first and the declared symbols afterwards, and
// builds the node that its kind of symbol calls for.
ExprPtr Parser::ParseIdentifier() {
  SourcePos Pos = Cur().Pos;
  std::string Name = Cur().Text;
  if (!Is(Tok::Ident)) Unexpected("Identifier");
  // The loop runs backwards so that the innermost "with" wins. A scope without a member of that
  // name is passed over, so outer scopes and ordinary symbols stay reachable.
  for (size_t I = FWiths.size(); I-- > 0;) {
    const WithScope& W = FWiths[I];
    if (W.T->Kind == TypeKind::Record) {
      int Idx = W.T->FieldIndex(Name);
      if (Idx < 0) continue;
      Next();
      auto F = std::make_unique<FieldExpr>(SlotNode(W.Level, W.Slot, true, W.T, Pos), Idx);
      return Node(std::move(F), W.T->Fields[size_t(Idx)].T, Pos, false);
    }
    if (W.T->Class->FindMethod(Name) || W.T->Class->FindProperty(Name)) {
      Next();
      return MemberOf(SlotNode(W.Level, W.Slot, true, W.T, Pos), W.T, Name, Pos);
    }
  }
  Symbol* S = Lookup(Name);
  if (!S) Fail("Unknown identifier '" + Name + "'", Pos);
  Next();
  switch (S->Kind) {
  case SymKind::Const: {
    // Rebuilds the literal with the exact value that ParseConstSection saved, so a named real
    // constant beside a Currency behaves like the same digits written in place.
    if (S->ExactReal) {
      auto L = std::make_unique<FloatLiteral>(S->ConstVal, S->T, "");
      L->Negative = S->ExactNegative;
      L->Fits = S->ExactFits;
      L->FourDecimals = S->ExactFour;
      L->Magnitude = S->ExactMagnitude;
      L->Pos = Pos;
      return L;
    }
    ExprPtr L = MakeLiteral(S->ConstVal, S->T, Pos);
    return L;
  }
  case SymKind::Var: {
    ExprPtr V = VarNode(S, Pos);
    // A const parameter is marked here, which lets ParseArgs refuse to pass it on as a var
    // parameter.
    V->ReadOnly = S->ReadOnly;
    return V;
  }
  case SymKind::Type: {
    if (Is(Tok::LParen)) {
      Next();
      ExprPtr E = ParseExpr();
      Expect(Tok::RParen);
      return TypeCast(std::move(E), S->T, Pos);
    }
    // A class name followed by a dot can only call a constructor, as ClassMember checks.
    if (S->T->Kind == TypeKind::Class && Is(Tok::Dot)) {
      Next();
      SourcePos MP = Cur().Pos;
      std::string M = ExpectIdent();
      return ClassMember(S->T->Class, M, MP);
    }
    // A type name standing alone gets a TypeRef type. CoerceNode and BinaryNode refuse it as a
    // value, so it is of use only where a type is expected as an argument.
    Type* T = NewType(TypeKind::TypeRef, S->T->Name);
    T->Referred = S->T;
    return Node(std::make_unique<TypeRefExpr>(S->T), T, Pos, false);
  }
  case SymKind::Routine: {
    // Inside a function (or a routine nested in it) its name is its result
    // only as the target of an assignment ("Name := ..."); read, it calls
    // the function again, as in Delphi: a result read back is "Result".
    if (!Is(Tok::LParen) && Is(Tok::Assign) && S->Rt->Sig.Result && !S->Rt->IsHost &&
        std::find(FOpenRoutines.begin(), FOpenRoutines.end(), S->Rt) != FOpenRoutines.end())
      return SlotNode(S->Rt->Level, S->Rt->ResultSlot, false, S->Rt->Sig.Result, Pos);
    bool HadParens = false;
    return ParseCall(S->Rt, Pos, HadParens);
  }
  case SymKind::Intrinsic:
    return ParseIntrinsic(*S, Pos);
  case SymKind::Class:
    break;
  }
  Fail("Unknown identifier '" + Name + "'", Pos);
}

// First reads the arguments as written, then matches them to the parameters by position and fills
// the rest with defaults. Close is the bracket that ends the list; Tok::Eof means that there is no
// list in the text and each value has to come from a default.
void Parser::ParseArgs(const Signature& Sig, std::vector<ArgSpec>& Out,
                       const std::vector<int>& Slots, Tok Close, const std::string& What) {
  std::vector<ExprPtr> Given;
  if (Close != Tok::Eof && !Is(Close)) {
    do {
      SourcePos P = Cur().Pos;
      // Brackets for an array parameter are read directly as a constructor; Coerce turns them into
      // an array when they are matched below.
      if (Given.size() < Sig.Params.size() &&
          Sig.Params[Given.size()].T->Kind == TypeKind::DynArray && Is(Tok::LBracket)) {
        ExprPtr E = ParseSetCtor();
        Given.push_back(ParsePostfix(std::move(E)));
      } else {
        Given.push_back(ParseExpr());
      }
      Given.back()->Pos = Given.back()->Pos.Module ? Given.back()->Pos : P;
    } while (Accept(Tok::Comma));
  }
  if (Close != Tok::Eof) Expect(Close);
  if (Given.size() > Sig.Params.size()) Fail("Too many actual parameters for '" + What + "'");
  for (size_t I = 0; I < Sig.Params.size(); ++I) {
    const Param& P = Sig.Params[I];
    ArgSpec A;
    // The argument keeps a pointer into Sig, so the signature must live as long as the call node,
    // at an address that does not change.
    A.P = &P;
    A.Slot = Slots[I];
    if (I >= Given.size()) {
      if (!P.HasDefault) Fail("Not enough actual parameters for '" + What + "'");
      A.E = MakeLiteral(P.Default, P.T, Cur().Pos);
      A.Settle();
      Out.push_back(std::move(A));
      continue;
    }
    ExprPtr E = std::move(Given[I]);
    SourcePos EP = E->Pos;
    // The routine writes straight into the caller's variable, so the argument must be a writable
    // place and not a converted value.
    if (P.Mode == ParamMode::Var || P.Mode == ParamMode::Out) {
      if (!E->IsLValue())
        Fail("Variable required for parameter '" + P.Name + "' of '" + What + "'", EP);
      if (E->ReadOnly) Fail("Constant object cannot be passed as var parameter", EP);
      const Type* F = E->T;
      // Being convertible is not enough, because the storage has to agree: an Integer variable
      // cannot go to a var Byte, as the widths differ, nor a Double to a var Single. An open array
      // accepts fixed and dynamic arrays with the same element type.
      bool Same =
          F == P.T ||
          (F->Kind == TypeKind::Integer && P.T->Kind == TypeKind::Integer &&
           F->Width == P.T->Width) ||
          (P.T->IsOpen && (F->Kind == TypeKind::DynArray || F->Kind == TypeKind::Array) &&
           F->Elem == P.T->Elem) ||
          (F->Kind == P.T->Kind &&
           (F->Kind == TypeKind::String || F->Kind == TypeKind::Variant ||
            F->Kind == TypeKind::Float || F->Kind == TypeKind::Boolean ||
            F->Kind == TypeKind::Char) &&
           F->IsSingle == P.T->IsSingle) ||
          (F->Kind == TypeKind::Enum && Compatible(F, P.T)) ||
          (F->Kind == TypeKind::Class && P.T->Kind == TypeKind::Class && F->Class == P.T->Class) ||
          (F->Kind == TypeKind::DynArray && P.T->Kind == TypeKind::DynArray &&
           F->Elem == P.T->Elem) ||
          (F->Kind == TypeKind::Set && P.T->Kind == TypeKind::Set &&
           Compatible(F->Elem, P.T->Elem));
      if (!Same)
        Fail("Types of actual and formal var parameters must be identical: '" + TypeName(F) +
                 "' and '" + TypeName(P.T) + "'",
             EP);
      A.E = std::move(E);
    } else if (P.WriteBack && E->IsLValue() && !E->ReadOnly && E->T->Kind == TypeKind::String) {
      A.E = std::move(E);
    } else {
      // Reached by a parameter with WriteBack when the argument is not a writable string; Copy
      // records that. For other parameters Copy is false and the value is just converted.
      A.Copy = P.WriteBack;
      A.E = Coerce(std::move(E), P.T, EP);
    }
    A.Settle();
    Out.push_back(std::move(A));
  }
}

// Builds the call of a script or host routine. HadParens tells the caller whether an argument list
// was written.
ExprPtr Parser::ParseCall(Routine* R, const SourcePos& Pos, bool& HadParens) {
  auto C = std::make_unique<CallExpr>(R);
  C->T = R->Sig.Result ? R->Sig.Result : FVoid;
  C->Pos = Pos;
  HadParens = Is(Tok::LParen);
  if (HadParens) {
    Next();
    ParseArgs(R->Sig, C->Args, R->ParamSlots, Tok::RParen, R->Name);
  } else {
    // A bare name: a call with default arguments, or the routine itself where
    // a procedure value is wanted (CheckValue tells the two apart later).
    bool AllDefault = true;
    for (const Param& P : R->Sig.Params)
      AllDefault = AllDefault && P.HasDefault;
    if (AllDefault) ParseArgs(R->Sig, C->Args, R->ParamSlots, Tok::Eof, R->Name);
    // ReadOnly keeps the question open whether a bare name is a call. Without parameters, or with
    // a required one missing, it is true and the name may still become a procedure value. If
    // defaults filled in at least one argument it is false, and the node is a plain call.
    C->ReadOnly = C->Args.size() == R->Sig.Params.size() ? C->Args.empty() : true;
  }
  const int D = DepthOf(C->Args);
  return Deeper(std::move(C), D);
}

// Handles calls such as TList.Create. The node gets no Self, since there is no object yet, and its
// type is the class itself.
ExprPtr Parser::ClassMember(const ClassInfo* C, const std::string& Name, const SourcePos& Pos) {
  const MethodInfo* M = C->FindMethod(Name);
  if (!M) Fail("Unknown member '" + Name + "' of class '" + C->Name + "'", Pos);
  if (!M->IsConstructor)
    Fail("Only constructors can be called on a class ('" + C->Name + "." + Name + "')", Pos);
  auto MC = std::make_unique<MethodCall>();
  MC->Class = C;
  MC->M = M;
  // The layout must exist before the arguments are parsed, because ParseArgs copies the slot
  // numbers from it.
  MC->FrameSize = LayoutParams(M->Sig, MC->Slots);
  if (Accept(Tok::LParen))
    ParseArgs(M->Sig, MC->Args, MC->Slots, Tok::RParen, C->Name + "." + Name);
  else
    ParseArgs(M->Sig, MC->Args, MC->Slots, Tok::Eof, C->Name + "." + Name);
  const int D = DepthOf(MC->Args);
  return Deeper(Node(std::move(MC), C->ClassType, Pos, false), D);
}

// Looks for a method first and for a property second, so a method hides a property of the same
// name. Obj is moved into the node as its Self.
ExprPtr Parser::MemberOf(ExprPtr Obj, const Type* ClassT, const std::string& Name,
                         const SourcePos& Pos) {
  const ClassInfo* C = ClassT->Class;
  if (const MethodInfo* M = C->FindMethod(Name)) {
    auto MC = std::make_unique<MethodCall>();
    MC->Self = std::move(Obj);
    MC->M = M;
    MC->Class = C;
    MC->FrameSize = LayoutParams(M->Sig, MC->Slots);
    if (Accept(Tok::LParen))
      ParseArgs(M->Sig, MC->Args, MC->Slots, Tok::RParen, C->Name + "." + Name);
    else
      ParseArgs(M->Sig, MC->Args, MC->Slots, Tok::Eof, C->Name + "." + Name);
    const Type* T = M->Sig.Result ? M->Sig.Result : FVoid;
    // Self has been moved into the node already, so its depth is read from there, before the node
    // itself is moved.
    const int D = std::max(MC->Self->Depth, DepthOf(MC->Args));
    return Deeper(Node(std::move(MC), T, Pos, false), D);
  }
  if (const PropertyInfo* P = C->FindProperty(Name)) {
    auto PG = std::make_unique<PropGet>();
    PG->Self = std::move(Obj);
    PG->Class = C;
    PG->P = P;
    // The index parameters are put into a signature so that an indexed property can use the same
    // layout and argument code as a call. The signature belongs to the node because the arguments
    // point into it.
    PG->Sig.Params = P->Index;
    PG->Sig.Result = P->T;
    PG->FrameSize = LayoutParams(PG->Sig, PG->Slots);
    // An indexed property cannot be read without its brackets; one without an index leaves a
    // following bracket to ParsePostfix.
    if (!P->Index.empty()) {
      Expect(Tok::LBracket);
      ParseArgs(PG->Sig, PG->Args, PG->Slots, Tok::RBracket, C->Name + "." + Name);
    }
    const int D = std::max(PG->Self->Depth, DepthOf(PG->Args));
    return Deeper(Node(std::move(PG), P->T, Pos, false), D);
  }
  Fail("Unknown member '" + Name + "' of class '" + C->Name + "'", Pos);
}

// Applies fields, indexes and calls one after the other, each to the result of the one before,
// until no further one follows. In A.B[1].C the node for A.B becomes the base of the index, and
// that the base of C.
ExprPtr Parser::ParsePostfix(ExprPtr E) {
  for (;;) {
    SourcePos Pos = Cur().Pos;
    if (Is(Tok::Dot)) {
      Next();
      SourcePos MP = Cur().Pos;
      std::string Name = ExpectIdent();
      const Type* T = E->T;
      if (T->Kind == TypeKind::Record) {
        int Idx = T->FieldIndex(Name);
        if (Idx < 0) Fail("Unknown record field '" + Name + "'", MP);
        // Read before E is moved into the new node. A field of a read-only record is read-only as
        // well, and a field of a constant record remains constant.
        bool RO = E->ReadOnly;
        bool C = E->IsConst;
        const int D = E->Depth;
        E = Deeper(
            Node(std::make_unique<FieldExpr>(std::move(E), Idx), T->Fields[size_t(Idx)].T, MP, C),
            D);
        E->ReadOnly = RO;
        continue;
      }
      if (T->Kind == TypeKind::Class) {
        E = MemberOf(std::move(E), T, Name, MP);
        continue;
      }
      Fail("Record, object or class type required", MP);
    }
    if (Is(Tok::LBracket)) {
      Next();
      // Each round indexes the result of the last one, so A[I, J] builds the same nodes as
      // A[I][J].
      do {
        SourcePos IP = Cur().Pos;
        const Type* T = E->T;
        bool RO = E->ReadOnly;
        const int BaseDepth = E->Depth;
        if (T->Kind == TypeKind::String) {
          ExprPtr I = Coerce(ParseExpr(), StdType("INT64"), IP);
          const int D = std::max(BaseDepth, I->Depth);
          E = Deeper(Node(std::make_unique<StrIndexExpr>(std::move(E), std::move(I)),
                          StdType("CHAR"), Pos, false),
                     D);
        } else if (T->Kind == TypeKind::Array) {
          ExprPtr I = ParseExpr();
          // Ordinals that fit the index type, and integers of whatever width, are used as they
          // are. Others, such as a Variant, must first be converted to the index type.
          if (!Compatible(OrdinalBase(I->T), OrdinalBase(T->Index)) &&
              !(I->T->Kind == TypeKind::Integer && T->Index->Kind == TypeKind::Integer)) {
            I = Coerce(std::move(I), T->Index, IP);
          }
          const int D = std::max(BaseDepth, I->Depth);
          // The node gets the low bound, since the first element of array[5..9] has the index 5.
          // Dynamic arrays below pass 0 and true instead.
          E = Deeper(Node(std::make_unique<IndexExpr>(std::move(E), std::move(I), T->Low, false),
                          T->Elem, Pos, false),
                     D);
        } else if (T->Kind == TypeKind::DynArray) {
          ExprPtr I = Coerce(ParseExpr(), StdType("INT64"), IP);
          const int D = std::max(BaseDepth, I->Depth);
          E = Deeper(Node(std::make_unique<IndexExpr>(std::move(E), std::move(I), 0, true), T->Elem,
                          Pos, false),
                     D);
        } else if (T->Kind == TypeKind::Class && T->Class->DefaultProperty()) {
          const PropertyInfo* P = T->Class->DefaultProperty();
          auto PG = std::make_unique<PropGet>();
          PG->Self = std::move(E);
          PG->Class = T->Class;
          PG->P = P;
          PG->Sig.Params = P->Index;
          PG->Sig.Result = P->T;
          PG->FrameSize = LayoutParams(PG->Sig, PG->Slots);
          // Takes all the remaining indexes together with the closing bracket, so the loop over
          // commas and the Expect after it must be skipped; that is what the goto is for.
          ParseArgs(PG->Sig, PG->Args, PG->Slots, Tok::RBracket, T->Class->Name + "." + P->Name);
          const int D = std::max(BaseDepth, DepthOf(PG->Args));
          E = Deeper(Node(std::move(PG), P->T, Pos, false), D);
          goto NextPostfix;
        } else {
          Fail("Array type required", IP);
        }
        // Elements of something read-only are read-only too; without this a const array could be
        // changed through its elements.
        E->ReadOnly = RO;
      } while (Accept(Tok::Comma));
      Expect(Tok::RBracket);
    NextPostfix:
      continue;
    }
    // Only a parenthesis calls a procedure value here; without one the value itself is the result.
    if (Is(Tok::LParen) && E->T->Kind == TypeKind::Proc) {
      Next();
      auto C = std::make_unique<ProcVarCall>();
      // Points into the type of E, which outlives the node, and has to be set while E is still
      // here. For the same reason E is moved into the call only after its depth has been read.
      C->Sig = &E->T->Sig;
      std::vector<int> Slots;
      C->FrameSize = LayoutParams(*C->Sig, Slots);
      ParseArgs(*C->Sig, C->Args, Slots, Tok::RParen, "procedure value");
      const Type* RT = C->Sig->Result ? C->Sig->Result : FVoid;
      const int D = std::max(E->Depth, DepthOf(C->Args));
      C->Proc = std::move(E);
      E = Deeper(Node(std::move(C), RT, Pos, false), D);
      continue;
    }
    if (Is(Tok::Caret)) Fail("Pointers are not supported");
    return E;
  }
}

} // namespace kx::pascal
