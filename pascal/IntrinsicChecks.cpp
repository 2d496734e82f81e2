// The compile-time half of the intrinsics: a call's arguments are parsed by
// the count its table row allows, then its check types them and gives the call
// node (folded when every argument is constant), a constant, or another node.
#include "pascal/IntrinsicNodes.h"
#include "pascal/Parser.h"

#include <cmath>
#include <initializer_list>

namespace kx::pascal {

// One intrinsic call being compiled: the parser, the call's row, position and
// parsed arguments, and the standard types the checks coerce them to.
struct IntrinsicCall {
  // The argument list moves in here, and Make moves it on into the node, so a check must finish
  // reading A before it calls Make.
  IntrinsicCall(Parser& Pr, const IntrinsicDef& D, const SourcePos& P, std::vector<ExprPtr> Args)
      : Ps(Pr), Def(D), Pos(P), A(std::move(Args)), Int(Pr.StdType("INTEGER")),
        I64(Pr.StdType("INT64")), Dbl(Pr.StdType("DOUBLE")), Str(Pr.StdType("STRING")),
        Bool(Pr.StdType("BOOLEAN")), Chr(Pr.StdType("CHAR")), Var(Pr.StdType("VARIANT")) {}

  [[noreturn]] void Fail(const std::string& Msg) const { Ps.Fail(Msg, Pos); }
  [[noreturn]] void FailAt(const std::string& Msg, const SourcePos& At) const { Ps.Fail(Msg, At); }
  bool Is(Intrinsic Id) const { return Def.Id == Id; }
  // Argument I converted to T (errors at the call's position).
  void To(size_t I, const Type* T) { ToAt(I, T, Pos); }
  void ToAt(size_t I, const Type* T, const SourcePos& At) {
    A[I] = Ps.Coerce(std::move(A[I]), T, At);
  }
  const Type* Void() const { return Ps.FVoid; }
  const Type* DynArrayOf(const Type* Elem) { return Ps.DynArrayOf(Elem); }
  ExprPtr Coerced(ExprPtr E, const Type* T) { return Ps.Coerce(std::move(E), T, Pos); }
  ExprPtr Binary(Tok Op, ExprPtr L, ExprPtr R) {
    return Ps.MakeBinary(Op, std::move(L), std::move(R), Pos);
  }
  // Guards the arguments an intrinsic writes to. A constant parameter has storage, so it passes
  // IsLValue and needs the ReadOnly test as well.
  void RequireVariable(size_t I) const {
    const Expr& E = *A[I];
    // A node without a position of its own reports at the call instead.
    if (!E.IsLValue() || E.ReadOnly) Ps.Fail("Variable required", E.Pos.Module ? E.Pos : Pos);
  }
  // The call node with result type T, folded to a constant when Foldable and
  // every argument is constant.
  ExprPtr Make(const Type* T, bool Foldable = true) {
    // With no arguments this stays equal to Foldable, so an intrinsic whose value changes between
    // calls must pass false.
    bool C = Foldable;
    for (auto& E : A)
      C = C && E->IsConst;
    // Measured before the arguments are moved away. Deeper then works the depth into the new node,
    // because evaluating and freeing a tree recurse once per level.
    const int D = Parser::DepthOf(A);
    auto N = std::make_unique<IntrinsicExpr>(*Def.Eval, std::move(A));
    N->T = T;
    N->Pos = Pos;
    N->IsConst = C;
    return Ps.Fold(Ps.Deeper(std::move(N), D));
  }
  ExprPtr Literal(Value V, const Type* T) { return Ps.MakeLiteral(std::move(V), T, Pos); }
  // The call of a routine with a fixed signature: the arguments there are
  // converted to ArgTypes in order, the result is of type Result.
  ExprPtr Convert(std::initializer_list<const Type*> ArgTypes, const Type* Result,
                  bool Foldable = true) {
    // Types beyond the arguments given are skipped, which is how optional arguments work: with
    // {Str, I64} and one argument, just the string is converted.
    size_t I = 0;
    for (const Type* T : ArgTypes)
      if (I < A.size()) To(I++, T);
    return Make(Result, Foldable);
  }

  Parser& Ps;
  const IntrinsicDef& Def;
  SourcePos Pos;
  std::vector<ExprPtr> A;
  const Type *Int, *I64, *Dbl, *Str, *Bool, *Chr, *Var;
};

namespace {

// True when each value of the integer type fits a signed 32-bit result. U32 does not, as its upper
// half lies above INT32_MAX. Callers pass integer types.
bool Narrow32(const Type* T) {
  return T->Width != IntWidth::I64 && T->Width != IntWidth::U32;
}

// Gives the size a script sees from SizeOf, not the memory the interpreter uses for its values.
int64_t SizeOfType(const Type* X) {
  switch (X->Kind) {
  case TypeKind::Integer:
    switch (X->Width) {
    case IntWidth::S8:
    case IntWidth::U8:
      return 1;
    case IntWidth::S16:
    case IntWidth::U16:
      return 2;
    case IntWidth::S32:
    case IntWidth::U32:
      return 4;
    default:
      return 8;
    }
  case TypeKind::Boolean:
  case TypeKind::Char:
    return 1;
  case TypeKind::Enum:
    // Ordinals up to 255 fit in one byte.
    return X->High < 256 ? 1 : 4;
  case TypeKind::Float:
    return X->IsSingle ? 4 : 8;
  case TypeKind::Currency:
    return 8;
  case TypeKind::Variant:
    return 16;
  case TypeKind::Set:
    return 32;
  case TypeKind::Array:
    // An array[1..10] of a 16-bit integer gives 10 * 2 = 20; nested arrays and records recurse.
    return X->Count() * SizeOfType(X->Elem);
  case TypeKind::Record: {
    int64_t S = 0;
    // Fields are added without alignment padding: a Byte followed by a 32-bit integer gives 5.
    for (const Field& Fd : X->Fields)
      S += SizeOfType(Fd.T);
    return S;
  }
  default:
    return 8;
  }
}

} // namespace

// The table row drives both stages: its bounds limit the argument count, so Check may index the
// required arguments without testing, and its Check function then builds the result node.
ExprPtr Parser::ParseIntrinsic(const Symbol& S, const SourcePos& Pos) {
  const IntrinsicDef* Def = FindIntrinsic(S.Intrinsic);
  if (!Def) Fail("Statement intrinsic used in an expression", Pos);
  IntrinsicCall C(*this, *Def, Pos, ParseArgList(Def->MinArgs, Def->MaxArgs, S.Name));
  return Def->Check(C);
}

std::vector<ExprPtr> Parser::ParseArgList(size_t Min, size_t Max, const std::string& Name) {
  std::vector<ExprPtr> Args;
  // The parentheses are optional, so a bare name and a name with empty parentheses both give an
  // empty list.
  if (Accept(Tok::LParen)) {
    if (!Is(Tok::RParen)) {
      do {
        // A leading bracket is parsed as a set constructor here instead of going through
        // ParseExpr.
        if (Is(Tok::LBracket))
          Args.push_back(ParseSetCtor());
        else
          Args.push_back(ParseExpr());
      } while (Accept(Tok::Comma));
    }
    Expect(Tok::RParen);
  }
  if (Args.size() < Min) Fail("Not enough actual parameters for '" + Name + "'");
  if (Args.size() > Max) Fail("Too many actual parameters for '" + Name + "'");
  return Args;
}

// A Char is accepted unconverted, while a Variant is measured as its string form.
ExprPtr CheckLength(IntrinsicCall& C) {
  const Type* T = C.A[0]->T;
  // The length of a static array is part of its type, so the argument is dropped and not
  // evaluated.
  if (T->Kind == TypeKind::Array) return C.Literal(Value::Int(T->Count()), C.Int);
  if (T->Kind == TypeKind::Variant)
    C.To(0, C.Str);
  else if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray &&
           T->Kind != TypeKind::Char)
    C.Fail("Length: string or array expected");
  return C.Make(C.Int);
}

// Types, ordinal variables and static arrays become literals from their bounds; strings and
// dynamic arrays need a node evaluated at run time.
ExprPtr CheckHighLow(IntrinsicCall& C) {
  const Type* T = C.A[0]->T;
  if (T->Kind == TypeKind::TypeRef)
    T = T->Referred;
  else if (T->IsOrdinal() && !C.A[0]->IsLValue())
    C.Fail("Type or variable expected");
  if (T->IsOrdinal() || T->Kind == TypeKind::Array) {
    // An array's bounds have its index type, so High of an array indexed by an enumeration is a
    // value of that enumeration. Integer results widen to Int64 when the type's range exceeds 32
    // bits.
    const Type* RT = T->Kind == TypeKind::Array ? T->Index : T;
    if (RT->Kind == TypeKind::Integer)
      RT = (RT->Low >= INT32_MIN && RT->High <= INT32_MAX) ? C.Int : C.I64;
    return C.Literal(Value::Int(C.Is(InHigh) ? T->High : T->Low), RT);
  }
  if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray)
    C.Fail("Ordinal type or array expected");
  return C.Make(C.Int);
}

// The arguments after the variable are lengths, one for each dimension.
ExprPtr CheckSetLength(IntrinsicCall& C) {
  C.RequireVariable(0);
  const Type* T = C.A[0]->T;
  if (T->Kind != TypeKind::String && !(T->Kind == TypeKind::DynArray && !T->IsOpen))
    C.Fail("SetLength: string or dynamic array variable expected");
  for (size_t I = 1; I < C.A.size(); ++I) {
    // Copied first, because ToAt moves the node out of the list while it still needs the position.
    SourcePos P = C.A[I]->Pos;
    C.ToAt(I, C.I64, P);
  }
  const Type* X = T;
  // The first length belongs to T itself, so each further one must find another dynamic array
  // inside. SetLength(A, 3, 4) needs an array of arrays; a string with two lengths fails here.
  for (size_t I = 2; I < C.A.size(); ++I) {
    X = X->Elem;
    if (!X || X->Kind != TypeKind::DynArray) C.Fail("SetLength: too many dimensions");
  }
  return C.Make(C.Void(), false);
}

// The optional step is taken as Int64 whatever the variable's width.
ExprPtr CheckIncDec(IntrinsicCall& C) {
  C.RequireVariable(0);
  if (!C.A[0]->T->IsOrdinal()) C.Fail("Ordinal variable expected");
  if (C.A.size() > 1) C.To(1, C.I64);
  return C.Make(C.Void(), false);
}

ExprPtr CheckOrd(IntrinsicCall& C) {
  // A constant string is converted to Char first, since a string is not an ordinal and would fail
  // the test below.
  if (C.A[0]->T->Kind == TypeKind::String && C.A[0]->IsConst) C.To(0, C.Chr);
  const Type* T = C.A[0]->T;
  if (!T->IsOrdinal()) C.Fail("Ordinal expression expected");
  // Int64 is kept for the integer types that can exceed 32 bits; characters, Booleans and
  // enumerations give Integer.
  return C.Make(T->Kind == TypeKind::Integer && !Narrow32(T) ? C.I64 : C.Int);
}

ExprPtr CheckChr(IntrinsicCall& C) {
  return C.Convert({C.I64}, C.Chr);
}

ExprPtr CheckSuccPred(IntrinsicCall& C) {
  if (!C.A[0]->T->IsOrdinal()) C.Fail("Ordinal expression expected");
  // The result keeps the argument's type, so Succ of an enumeration value is still of that
  // enumeration.
  const Type* T = C.A[0]->T;
  return C.Make(T);
}

ExprPtr CheckSizeOf(IntrinsicCall& C) {
  // An expression lends just its type and is not evaluated.
  const Type* T = C.A[0]->T->Kind == TypeKind::TypeRef ? C.A[0]->T->Referred : C.A[0]->T;
  return C.Literal(Value::Int(SizeOfType(T)), C.Int);
}

ExprPtr CheckAssigned(IntrinsicCall& C) {
  TypeKind K = C.A[0]->T->Kind;
  if (K != TypeKind::Class && K != TypeKind::Proc && K != TypeKind::DynArray && K != TypeKind::Nil)
    C.Fail("Assigned: object, procedure value or dynamic array expected");
  return C.Make(C.Bool, false);
}

ExprPtr CheckCopy(IntrinsicCall& C) {
  const Type* T = C.A[0]->T;
  // Both are copied as text, so T must follow the conversion for the result type below to be
  // String.
  if (T->Kind == TypeKind::Char || T->Kind == TypeKind::Variant) {
    C.To(0, C.Str);
    T = C.Str;
  }
  if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray)
    C.Fail("Copy: string or dynamic array expected");
  for (size_t I = 1; I < C.A.size(); ++I)
    C.To(I, C.I64);
  // An array slice gets a dynamic array type built from the element type rather than the
  // argument's own type.
  return C.Make(T->Kind == TypeKind::String ? C.Str : C.DynArrayOf(T->Elem));
}

ExprPtr CheckDelete(IntrinsicCall& C) {
  C.RequireVariable(0);
  if (C.A[0]->T->Kind != TypeKind::String) C.Fail("Delete: string variable expected");
  C.To(1, C.I64);
  C.To(2, C.I64);
  return C.Make(C.Void(), false);
}

ExprPtr CheckInsert(IntrinsicCall& C) {
  // A Char stays as it is, so the evaluation must accept either a Char or a String here.
  if (C.A[0]->T->Kind != TypeKind::Char) C.To(0, C.Str);
  C.RequireVariable(1);
  if (C.A[1]->T->Kind != TypeKind::String) C.Fail("Insert: string variable expected");
  C.To(2, C.I64);
  return C.Make(C.Void(), false);
}

ExprPtr CheckAbsSqr(IntrinsicCall& C) {
  const Type* T = C.A[0]->T;
  // These have no integer path here and are computed as Double.
  if (T->Kind == TypeKind::Variant || T->Kind == TypeKind::Currency) {
    C.To(0, C.Dbl);
    T = C.Dbl;
  }
  if (T->Kind == TypeKind::Integer) return C.Make(Narrow32(T) ? C.Int : C.I64);
  if (T->Kind != TypeKind::Float) C.Fail("Numeric expression expected");
  return C.Make(C.Dbl);
}

ExprPtr CheckOdd(IntrinsicCall& C) {
  return C.Convert({C.I64}, C.Bool);
}

ExprPtr CheckTruncRound(IntrinsicCall& C) {
  // Int64 is the result type whatever the size of the real.
  return C.Convert({C.Dbl}, C.I64);
}

ExprPtr CheckRealFunction(IntrinsicCall& C) {
  return C.Convert({C.Dbl}, C.Dbl);
}

ExprPtr CheckPi(IntrinsicCall& C) {
  return C.Literal(Value::Float(M_PI), C.Dbl);
}

ExprPtr CheckIntToStr(IntrinsicCall& C) {
  return C.Convert({C.I64}, C.Str);
}

ExprPtr CheckFloatToStr(IntrinsicCall& C) {
  return C.Convert({C.Dbl}, C.Str, false);
}

ExprPtr CheckStrToInt(IntrinsicCall& C) {
  // The second argument is converted if the table row allowed one and the script gave it.
  return C.Convert({C.Str, C.I64}, C.Int, false);
}

ExprPtr CheckPos(IntrinsicCall& C) {
  return C.Convert({C.Str, C.Str}, C.Int);
}

ExprPtr CheckStringFunction(IntrinsicCall& C) {
  return C.Convert({C.Str}, C.Str);
}

ExprPtr CheckStringOfChar(IntrinsicCall& C) {
  return C.Convert({C.Chr, C.I64}, C.Str, false);
}

ExprPtr CheckIncludeExclude(IntrinsicCall& C) {
  C.RequireVariable(0);
  if (C.A[0]->T->Kind != TypeKind::Set) C.Fail("Set variable expected");
  // The element is converted to the set's element type, when the set has one.
  if (C.A[0]->T->Elem) C.To(1, C.A[0]->T->Elem);
  return C.Make(C.Void(), false);
}

ExprPtr CheckVariantConstant(IntrinsicCall& C) {
  return C.Make(C.Var, false);
}

ExprPtr CheckVariantTest(IntrinsicCall& C) {
  return C.Convert({C.Var}, C.Bool, false);
}

// One argument that is not an integer makes the whole call real: with 2 and 2.5 both become
// Double. With integers alone, the result is Integer if both types fit 32 bits and Int64
// otherwise.
ExprPtr CheckMinMax(IntrinsicCall& C) {
  bool Ints = true;
  for (ExprPtr& E : C.A) {
    TypeKind K = E->T->Kind;
    if (K != TypeKind::Integer && K != TypeKind::Float && K != TypeKind::Currency &&
        K != TypeKind::Variant)
      C.FailAt("Numeric expression expected", E->Pos.Module ? E->Pos : C.Pos);
    Ints = Ints && K == TypeKind::Integer;
  }
  if (Ints) return C.Make(Narrow32(C.A[0]->T) && Narrow32(C.A[1]->T) ? C.Int : C.I64);
  for (size_t I = 0; I < C.A.size(); ++I)
    C.To(I, C.Dbl);
  return C.Make(C.Dbl);
}

ExprPtr CheckRandom(IntrinsicCall& C) {
  // The result type depends on the call's form: Double without an argument, Integer with a limit.
  // Neither is folded, as that would freeze one random number into the program.
  if (C.A.empty()) return C.Make(C.Dbl, false);
  return C.Convert({C.I64}, C.Int, false);
}

// Concat(A, B, ...) is A + B + ... on strings.
ExprPtr CheckConcat(IntrinsicCall& C) {
  // Converting the first operand makes each '+' start from a string. Three arguments become (A +
  // B) + C, and a single one is returned as its string conversion. No intrinsic node is made, so
  // the row's evaluation is not used.
  ExprPtr R = C.Coerced(std::move(C.A[0]), C.Str);
  for (size_t I = 1; I < C.A.size(); ++I)
    R = C.Binary(Tok::Plus, std::move(R), std::move(C.A[I]));
  return R;
}

} // namespace kx::pascal
