// Declarations: the program frame, constants, types, variables, routines.
#include "pascal/Parser.h"

#include "base/CompilerQuirks.h"
#include "pascal/External.h"

namespace kx::pascal {

namespace {

// Tries the widths from small to large, unsigned before signed, and takes the first that holds
// both bounds. 0..100 becomes U8, while -1..200 fails U8, S8 and U16 and becomes S16. A range that
// starts below zero and ends above INT32_MAX needs I64.
IntWidth WidthFor(int64_t Lo, int64_t Hi) {
  if (Lo >= 0 && Hi <= 255) return IntWidth::U8;
  if (Lo >= -128 && Hi <= 127) return IntWidth::S8;
  if (Lo >= 0 && Hi <= 65535) return IntWidth::U16;
  if (Lo >= -32768 && Hi <= 32767) return IntWidth::S16;
  if (Lo >= 0 && Hi <= int64_t(UINT32_MAX)) return IntWidth::U32;
  if (Lo >= INT32_MIN && Hi <= INT32_MAX) return IntWidth::S32;
  return IntWidth::I64;
}

} // namespace

// The header, the uses clause and the main block are each optional. A text that consists of
// declarations alone, with or without a closing "end.", is accepted too, and FMain is then not set
// here.
void Parser::ParseProgram() {
  if (Accept(Tok::KwProgram)) {
    ExpectIdent();
    if (Accept(Tok::LParen)) { // program X(Input, Output);
      // Skips the file names unread. The test for the end of the text stops the loop when the
      // parenthesis is left open, and Expect then reports it.
      while (!Is(Tok::RParen) && !Is(Tok::Eof))
        Next();
      Expect(Tok::RParen);
    }
    Expect(Tok::Semicolon);
  }
  if (Is(Tok::KwUses)) ParseUses();
  ParseDeclarations(true);
  if (Is(Tok::KwBegin)) {
    SourcePos Pos = Cur().Pos;
    Next();
    auto C = std::make_unique<Compound>();
    C->Pos = Pos;
    // The closing "end." may be missing at the end of the text.
    ParseStatementList(C->Body, Tok::KwEnd, Tok::Eof);
    if (Accept(Tok::KwEnd)) {
      // The dot is demanded only when something follows "end". What comes after the dot is not
      // looked at.
      if (!Is(Tok::Eof)) Expect(Tok::Dot);
    }
    FP.FMain = std::move(C);
    return;
  }
  if (Accept(Tok::KwEnd)) {
    if (!Is(Tok::Eof)) Expect(Tok::Dot);
    return;
  }
  if (!Is(Tok::Eof)) Unexpected("'begin'");
}

// No unit is loaded here. The dotted name is put together and offered in upper case to the FOnUses
// callback, which may refuse it; without a callback each name is accepted. The file name after
// "in" must be a string constant but is otherwise dropped.
void Parser::ParseUses() {
  Expect(Tok::KwUses);
  do {
    SourcePos Pos = Cur().Pos;
    std::string Name = ExpectIdent();
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    while (Accept(Tok::Dot))
      Name += "." + ExpectIdent();
    KX_GCC12_NO_FALSE_RESTRICT_END
    if (Is(Tok::KwIn)) { // uses X in 'file'
      Next();
      if (!Is(Tok::StrLit)) Unexpected("String constant");
      Next();
    }
    if (FC.FOnUses && !FC.FOnUses(FC, UpperAscii(Name))) Fail("Unknown unit '" + Name + "'", Pos);
  } while (Accept(Tok::Comma));
  Expect(Tok::Semicolon);
}

// Reads sections in whatever order they come until a token opens none. Global is true for the
// program and false for a routine's own declarations, where "uses" ends the loop, so that the
// caller complains about the missing "begin".
void Parser::ParseDeclarations(bool Global) {
  for (;;) {
    switch (Cur().Kind) {
    case Tok::KwConst:
      ParseConstSection();
      break;
    case Tok::KwType:
      ParseTypeSection();
      break;
    case Tok::KwVar:
      ParseVarSection(Global);
      break;
    case Tok::KwProcedure:
    case Tok::KwFunction:
      ParseRoutine();
      break;
    case Tok::KwLabel:
      // There is no break here because Fail does not return; the same holds for functions in the
      // parser that end in a call of Fail.
      Fail("Labels are not supported");
    case Tok::KwUses:
      if (!Global) return;
      ParseUses();
      break;
    default:
      return;
    }
  }
}

// The colon decides between two kinds of symbol. With a type, the name gets storage and an
// initialising assignment; without one, it is a value kept in the symbol and copied into a literal
// at each use.
void Parser::ParseConstSection() {
  Expect(Tok::KwConst);
  while (Is(Tok::Ident)) {
    SourcePos Pos = Cur().Pos;
    std::string Name = ExpectIdent();
    if (Accept(Tok::Colon)) {
      // A typed constant: an initialised variable that lives for the whole run.
      const Type* T = ParseType();
      Expect(Tok::Eq);
      Symbol* S = NewSymbol(SymKind::Var, Name, Pos);
      S->T = T;
      // The slot has to come from the global frame even when the section stands inside a routine,
      // so the level is 0 just for AllocVar and S->Level is set to match. FLevel must be back
      // before the value is parsed and the name declared.
      int SavedLevel = FLevel;
      FLevel = 0;
      S->Slot = AllocVar(T);
      FLevel = SavedLevel;
      S->Level = 0;
      // The value is read before the name is declared, so the constant cannot refer to itself; a
      // use of its own name in there finds an outer symbol or none.
      InitTypedConst(S, Pos);
      Declare(S);
    } else {
      Expect(Tok::Eq);
      ExprPtr E = ParseExpr();
      Symbol* S = NewSymbol(SymKind::Const, Name, Pos);
      S->T = E->T;
      if (E->T->Kind == TypeKind::Set && E->T == FEmptySet) S->T = FEmptySet;
      // ConstVal holds just the rounded Double, so the exact decimal form of a real literal is
      // saved beside it, for ParseIdentifier to rebuild a FloatLiteral. This has to happen before
      // E is moved away below. A computed constant such as 0.1 + 0.2 folds to a plain Literal and
      // does not come through here.
      if (auto* FL = dynamic_cast<FloatLiteral*>(E.get())) {
        S->ExactReal = true;
        S->ExactNegative = FL->Negative;
        S->ExactFits = FL->Fits;
        S->ExactFour = FL->FourDecimals;
        S->ExactMagnitude = FL->Magnitude;
      }
      S->ConstVal = ConstValue(std::move(E), nullptr);
      Declare(S);
    }
    Expect(Tok::Semicolon);
  }
}

// Turns the value after "=" into an assignment to the symbol's slot and appends it to FInit, so
// initialisers are queued in source order. The caller must have set the symbol's type, level and
// slot.
void Parser::InitTypedConst(const Symbol* S, const SourcePos& Pos) {
  ExprPtr Target = SlotNode(S->Level, S->Slot, false, S->T, Pos);
  StmtPtr Init = ParseInitValue(std::move(Target), S->T);
  if (FLevel == 0 || S->Level == 0) FInit.push_back(std::move(Init));
}

// The value after "=" of a typed constant or an initialised variable:
// aggregates in parentheses, everything else a constant expression.
StmtPtr Parser::ParseInitValue(ExprPtr Target, const Type* T) {
  SourcePos Pos = Cur().Pos;
  // Reads one value of the given type and calls itself for elements and fields, so nested
  // parentheses follow the nesting of the type. Whatever does not start with a parenthesis for an
  // array or a record is taken as one constant expression converted to the type.
  std::function<Value(const Type*)> Read = [&](const Type* Ty) -> Value {
    Enter(++FDepth);
    struct Leave {
      int& D;
      ~Leave() { --D; }
    } L{FDepth};
    if (Ty->Kind == TypeKind::Array && Is(Tok::LParen)) {
      Next();
      Value V;
      InitValue(V, Ty);
      AggObj* A = AggOf(V);
      // The list must match the length of the array exactly. For array[1..3], "(1, 2)" fails
      // because a comma is expected before the third value, and "(1, 2, 3, 4)" fails because ")"
      // is expected after it.
      for (size_t I = 0; I < A->E.size(); ++I) {
        if (I) Expect(Tok::Comma);
        A->E[I] = Read(Ty->Elem);
      }
      Expect(Tok::RParen);
      return V;
    }
    if (Ty->Kind == TypeKind::Record && Is(Tok::LParen)) {
      Next();
      Value V;
      // The record is filled with its initial values first, so fields left out of the list keep
      // those. Fields may come in another order than declared, and a field given twice keeps the
      // later value.
      InitValue(V, Ty);
      AggObj* A = AggOf(V);
      while (Is(Tok::Ident)) {
        SourcePos FPos2 = Cur().Pos;
        std::string F = ExpectIdent();
        int Idx = Ty->FieldIndex(F);
        if (Idx < 0) Fail("Unknown record field '" + F + "'", FPos2);
        Expect(Tok::Colon);
        A->E[size_t(Idx)] = Read(Ty->Fields[size_t(Idx)].T);
        if (!Accept(Tok::Semicolon)) break;
      }
      Expect(Tok::RParen);
      return V;
    }
    return ConstValue(ParseExpr(), Ty);
  };
  Value V = Immortal(Read(T));
  auto Lit = std::make_unique<Literal>(std::move(V), T);
  return MakeAssign(std::move(Target), std::move(Lit), Pos);
}

// Converts first and folds afterwards, so the result already has the wanted type; with a null Want
// the expression keeps its own. Fold turns each constant expression into a Literal and leaves
// others as they are, which makes the cast after the IsConst test valid.
Value Parser::ConstValue(ExprPtr E, const Type* Want) {
  SourcePos Pos = E->Pos;
  if (Want) E = Coerce(std::move(E), Want, Pos);
  E = Fold(std::move(E));
  if (!E->IsConst) Fail("Constant expression expected", Pos);
  return static_cast<Literal*>(E.get())->V;
}

// Uses ParseSimple and not ParseExpr because a relational operator must end the bound: in "const
// A: 1..5 = 3" the upper bound is 5, and "= 3" is left for the initialiser. T may be null when the
// caller does not need the type.
int64_t Parser::ConstOrdinal(const Type** T) {
  SourcePos Pos = Cur().Pos;
  ExprPtr E = Fold(ParseSimple());
  if (!E->IsConst) Fail("Constant expression expected", Pos);
  if (!E->T->IsOrdinal()) {
    // A one-character string constant is a Char here ('a'..'z').
    if (E->T->Kind == TypeKind::String && StrOf(static_cast<Literal*>(E.get())->V).size() == 1) {
      if (T) *T = StdType("CHAR");
      // The cast to uint8_t keeps characters above 127 positive: code 200 gives 200 and not -56.
      return uint8_t(StrOf(static_cast<Literal*>(E.get())->V)[0]);
    }
    Fail("Ordinal constant expected", Pos);
  }
  if (T) *T = E->T;
  return static_cast<Literal*>(E.get())->V.I;
}

// The name is declared after its type is parsed, so a type cannot mention itself. An alias such as
// "type A = Integer" yields the very same Type object, with or without the extra "type", so both
// names stay interchangeable.
void Parser::ParseTypeSection() {
  Expect(Tok::KwType);
  while (Is(Tok::Ident)) {
    SourcePos Pos = Cur().Pos;
    std::string Name = ExpectIdent();
    Expect(Tok::Eq);
    Accept(Tok::KwType); // type X = type Integer
    const Type* T = ParseType(Name);
    Symbol* S = NewSymbol(SymKind::Type, Name, Pos);
    S->T = T;
    Declare(S);
    Expect(Tok::Semicolon);
  }
}

// The type is parsed once for the whole list, so in "A, B: array[1..3] of Byte" both variables
// share one Type object, while each gets a slot of its own.
void Parser::ParseVarSection(bool Global) {
  Expect(Tok::KwVar);
  while (Is(Tok::Ident)) {
    std::vector<std::pair<std::string, SourcePos>> Names;
    do {
      SourcePos Pos = Cur().Pos;
      Names.emplace_back(ExpectIdent(), Pos);
    } while (Accept(Tok::Comma));
    Expect(Tok::Colon);
    const Type* T = ParseType();
    for (auto& [Name, Pos] : Names) {
      Symbol* S = NewSymbol(SymKind::Var, Name, Pos);
      S->T = T;
      S->Level = FLevel;
      S->Slot = AllocVar(T);
      Declare(S);
      if (Global && FLevel == 0) {
        // The index is read before the push, so it is the position the new entry will have.
        // Swapping these two lines would make the map point one entry too far.
        FP.FGlobalByName[UpperAscii(Name)] = FP.FGlobals.size();
        FP.FGlobals.push_back(GlobalVar{Name, T, S->Slot, false});
      }
    }
    if (Accept(Tok::Eq)) {
      if (Names.size() != 1) Fail("Only one variable can be initialized");
      Symbol* S = Lookup(Names[0].first);
      if (FLevel != 0) Fail("Local variables cannot be initialized");
      InitTypedConst(S, Names[0].second);
    }
    Expect(Tok::Semicolon);
  }
}

// Name is given to a newly made type and is empty for an anonymous one. A reference to an existing
// type returns that type itself. "packed" is accepted and changes nothing.
const Type* Parser::ParseType(const std::string& Name) {
  Enter(++FDepth);
  struct Leave {
    int& D;
    ~Leave() { --D; }
  } L{FDepth};
  Accept(Tok::KwPacked);
  switch (Cur().Kind) {
  case Tok::LParen:
    return ParseEnumType(Name);
  case Tok::KwRecord:
    return ParseRecordType(Name);
  case Tok::KwArray:
    return ParseArrayType(Name);
  case Tok::KwProcedure:
  case Tok::KwFunction:
    return ParseProcType(Name);
  case Tok::KwSet: {
    Next();
    Expect(Tok::KwOf);
    SourcePos Pos = Cur().Pos;
    const Type* E = ParseType();
    // Sets are held as 256 bits, so the element ordinals must lie in 0..255; "set of 0..300" is
    // refused.
    if (!E->IsOrdinal() || E->Low < 0 || E->High > 255) Fail("Set base type out of range", Pos);
    // Anonymous sets share one type per base through SetTypeOf, while a named set is a type of its
    // own and keeps the element type as written.
    if (Name.empty()) return SetTypeOf(E);
    Type* T = NewType(TypeKind::Set, Name);
    T->Elem = E;
    return T;
  }
  case Tok::KwString:
    Next();
    if (Accept(Tok::LBracket)) { // string[N]: a short string, which keeps N bytes at most
      SourcePos At = Cur().Pos;
      const int64_t N = ConstOrdinal();
      Expect(Tok::RBracket);
      if (N < 1 || N > 255) Fail("String length must be a value from 1 to 255", At);
      // The type is named after its length and not after Name. MaxLen is what later makes
      // CoerceNode cut longer values.
      Type* T = NewType(TypeKind::String, "string[" + std::to_string(N) + "]");
      T->MaxLen = size_t(N);
      return T;
    }
    return StdType("STRING");
  case Tok::KwClass:
    Fail("Classes can only be declared by the host");
  case Tok::Ident:
    // An identifier directly before ".." must be a bound. Otherwise a type name ends the matter
    // here, and another known symbol falls through to the subrange, so that "N + 1..10" works with
    // a constant N.
    if (PeekTok().Kind != Tok::DotDot) {
      Symbol* S = Lookup(Cur().Text);
      if (S && S->Kind == SymKind::Type) {
        Next();
        return S->T;
      }
      if (!S) Fail("Unknown type '" + Cur().Text + "'");
    }
    break;
  default:
    break;
  }
  // A subrange: Low..High of constants.
  SourcePos Pos = Cur().Pos;
  const Type* LT = nullptr;
  const Type* HT = nullptr;
  int64_t Lo = ConstOrdinal(&LT);
  Expect(Tok::DotDot);
  int64_t Hi = ConstOrdinal(&HT);
  if (!Compatible(LT, HT))
    Fail("Incompatible types: '" + TypeName(LT) + "' and '" + TypeName(HT) + "'", Pos);
  if (Lo > Hi) Fail("Low bound exceeds high bound", Pos);
  // The subrange takes its kind from the base type, so 'a'..'z' is a Char with Low 97 and High
  // 122. Integers get the smallest fitting width, as 1..10 gets U8. For enumerations Base leads
  // straight to the full type, since B is never a subrange of one itself.
  const Type* B = OrdinalBase(LT);
  Type* T = NewType(B->Kind, Name);
  T->Low = Lo;
  T->High = Hi;
  T->Width = B->Kind == TypeKind::Integer ? WidthFor(Lo, Hi) : B->Width;
  if (B->Kind == TypeKind::Enum) T->Base = B;
  return T;
}

// The restricted form used for parameters, results and the right side of "is" and "as": a type
// name, "string" or an open array. Each open array makes a new Type, so such types have to be
// compared by their elements, as SameSignature does.
const Type* Parser::ParseTypeRef() {
  if (Is(Tok::KwArray)) {
    Next();
    Expect(Tok::KwOf);
    if (Accept(Tok::KwConst)) {
      Type* T = NewType(TypeKind::DynArray, "array of const");
      T->Elem = StdType("VARIANT");
      T->IsOpen = true;
      T->IsConstArray = true;
      return T;
    }
    const Type* E = ParseTypeRef();
    Type* T = NewType(TypeKind::DynArray);
    T->Elem = E;
    T->IsOpen = true;
    return T;
  }
  if (Accept(Tok::KwString)) return StdType("STRING");
  SourcePos Pos = Cur().Pos;
  std::string N = ExpectIdent();
  Symbol* S = Lookup(N);
  if (!S || S->Kind != SymKind::Type) Fail("Unknown type '" + N + "'", Pos);
  return S->T;
}

// Each name becomes a constant in the current scope, so the values are usable without the type's
// name. For (Red, Green, Blue) the ordinals are 0, 1 and 2, High is 2 and the width U8.
const Type* Parser::ParseEnumType(const std::string& Name) {
  Expect(Tok::LParen);
  Type* T = NewType(TypeKind::Enum, Name);
  do {
    SourcePos Pos = Cur().Pos;
    std::string N = ExpectIdent();
    if (Accept(Tok::Eq) || Accept(Tok::Assign))
      Fail("Enumeration values with explicit ordinals are not supported");
    Symbol* S = NewSymbol(SymKind::Const, N, Pos);
    S->T = T;
    // The ordinal is the number of names so far, so it has to be taken before this name is added.
    S->ConstVal = Value::Int(int64_t(T->EnumNames.size()));
    Declare(S);
    T->EnumNames.push_back(N);
  } while (Accept(Tok::Comma));
  Expect(Tok::RParen);
  T->High = int64_t(T->EnumNames.size()) - 1;
  T->Width = WidthFor(0, T->High);
  return T;
}

const Type* Parser::ParseRecordType(const std::string& Name) {
  Expect(Tok::KwRecord);
  Type* T = NewType(TypeKind::Record, Name);
  while (Is(Tok::Ident)) {
    std::vector<std::pair<std::string, SourcePos>> Names;
    do {
      SourcePos Pos = Cur().Pos;
      Names.emplace_back(ExpectIdent(), Pos);
    } while (Accept(Tok::Comma));
    Expect(Tok::Colon);
    const Type* FT = ParseType();
    for (auto& [N, Pos] : Names) {
      // Fields are added one at a time, so this also catches a name repeated within one list, as
      // in "A, A: Integer".
      if (T->FieldIndex(N) >= 0) Fail("Duplicate identifier '" + N + "'", Pos);
      T->Fields.push_back(Field{N, FT});
    }
    if (!Accept(Tok::Semicolon)) break;
  }
  if (Is(Tok::KwCase)) Fail("Variant records are not supported");
  Expect(Tok::KwEnd);
  return T;
}

// Without a bracket this is a dynamic array. With one, each index type must be ordinal, and
// several index types are turned into nested arrays.
const Type* Parser::ParseArrayType(const std::string& Name) {
  Expect(Tok::KwArray);
  if (!Accept(Tok::LBracket)) {
    Expect(Tok::KwOf);
    if (Is(Tok::KwConst)) Fail("'array of const' is only allowed for parameters");
    const Type* E = ParseType();
    Type* T = NewType(TypeKind::DynArray, Name);
    T->Elem = E;
    return T;
  }
  std::vector<const Type*> Indexes;
  do {
    SourcePos Pos = Cur().Pos;
    const Type* I = ParseType();
    if (!I->IsOrdinal()) Fail("Ordinal type expected", Pos);
    // Subtracting as unsigned keeps very wide bounds from overflowing. The difference is one less
    // than the count, so exactly 2^24 elements still pass.
    if (uint64_t(I->High) - uint64_t(I->Low) >= (uint64_t(1) << 24))
      Fail("Array type too large", Pos);
    Indexes.push_back(I);
  } while (Accept(Tok::Comma));
  Expect(Tok::RBracket);
  Expect(Tok::KwOf);
  const Type* E = ParseType();
  // array[A, B] of T is array[A] of array[B] of T.
  for (size_t I = Indexes.size(); I-- > 0;) {
    Type* T = NewType(TypeKind::Array, I == 0 ? Name : "");
    T->Index = Indexes[I];
    T->Low = Indexes[I]->Low;
    T->High = Indexes[I]->High;
    T->Elem = E;
    // Counts the scalar elements through all nested arrays, 2 * 3 = 6 for the example above. The
    // product cannot overflow: the element type passed this limit already, so it is at most 2^24 *
    // 2^24.
    int64_t Total = T->Count();
    for (const Type* X = E; X->Kind == TypeKind::Array; X = X->Elem)
      Total *= X->Count();
    if (Total > (int64_t(1) << 24)) Fail("Array type too large");
    E = T;
  }
  return E;
}

const Type* Parser::ParseProcType(const std::string& Name) {
  bool IsFunction = Is(Tok::KwFunction);
  Next();
  Type* T = NewType(TypeKind::Proc, Name);
  ParseParams(T->Sig, false);
  if (IsFunction) {
    Expect(Tok::Colon);
    T->Sig.Result = ParseTypeRef();
  }
  if (Accept(Tok::KwOf)) {
    Expect(Tok::KwObject);
    T->Sig.OfObject = true;
  }
  return T;
}

// Appends to Sig, which stays without parameters when the parentheses are missing or empty.
void Parser::ParseParams(Signature& Sig, bool Host) {
  if (!Accept(Tok::LParen)) return;
  if (Accept(Tok::RParen)) return;
  do {
    ParamMode Mode = ParamMode::Value;
    if (Accept(Tok::KwVar))
      Mode = ParamMode::Var;
    else if (Accept(Tok::KwConst))
      Mode = ParamMode::Const;
    else if (IsWord("OUT") && PeekTok().Kind == Tok::Ident) {
      // "out" is not a keyword. It is a mode only before another identifier, so "Out: Integer"
      // still declares a parameter of that name.
      Next();
      Mode = ParamMode::Out;
    }
    std::vector<std::pair<std::string, SourcePos>> Names;
    do {
      SourcePos Pos = Cur().Pos;
      Names.emplace_back(ExpectIdent(), Pos);
    } while (Accept(Tok::Comma));
    if (!Is(Tok::Colon)) Fail("Untyped parameters are not supported");
    Next();
    const Type* T = ParseTypeRef();
    Value Default;
    bool HasDefault = false;
    if (Accept(Tok::Eq)) {
      HasDefault = true;
      Default = Immortal(ConstValue(ParseExpr(), T));
    }
    for (auto& [N, Pos] : Names) {
      // Names are compared without regard to case, also against earlier names of the same group,
      // as each is added before the next is checked.
      for (const Param& P : Sig.Params)
        if (UpperAscii(P.Name) == UpperAscii(N)) Fail("Duplicate identifier '" + N + "'", Pos);
      Sig.Params.push_back(Param{N, T, Mode, HasDefault, Default});
    }
  } while (Accept(Tok::Semicolon));
  (void)Host;
  Expect(Tok::RParen);
}

// Parameter names and default values do not count. Types must be the same object, except that open
// arrays match when their element types do.
bool Parser::SameSignature(const Signature& A, const Signature& B) const {
  if (A.Params.size() != B.Params.size() || A.Result != B.Result) return false;
  for (size_t I = 0; I < A.Params.size(); ++I) {
    const Param &X = A.Params[I], &Y = B.Params[I];
    if (X.Mode != Y.Mode) return false;
    if (X.T != Y.T && !(X.T->IsOpen && Y.T->IsOpen && X.T->Elem == Y.T->Elem)) return false;
  }
  return true;
}

// Reads header and directives, then either completes an earlier forward declaration or creates the
// routine, and last parses the body. An external routine is handed to ParseExternal and has no
// body.
void Parser::ParseRoutine() {
  bool IsFunction = Is(Tok::KwFunction);
  Next();
  SourcePos Pos = Cur().Pos;
  std::string Name = ExpectIdent();
  if (Is(Tok::Dot)) Fail("Methods can only be declared by the host");
  bool HasParams = Is(Tok::LParen);
  Signature Sig;
  ParseParams(Sig, false);
  bool HasResult = false;
  // The result type may be missing at this point, because the body of a forward function can omit
  // it. For a new function this is checked further down.
  if (IsFunction && Accept(Tok::Colon)) {
    HasResult = true;
    Sig.Result = ParseTypeRef();
  }
  Expect(Tok::Semicolon);
  bool Forward = false;
  for (;;) {
    if (IsWord("FORWARD")) {
      Forward = true;
    } else if (IsWord("EXTERNAL")) {
      ParseExternal(Name, Pos, Sig);
      return;
    } else if (IsWord("OVERLOAD") || IsWord("STDCALL") || IsWord("CDECL") || IsWord("REGISTER") ||
               IsWord("PASCAL") || IsWord("SAFECALL") || IsWord("INLINE")) {
    } else {
      break;
    }
    Next();
    Expect(Tok::Semicolon);
  }
  std::string Key = UpperAscii(Name);
  Routine* R = nullptr;
  auto Old = FScope->Names.find(Key);
  if (Old != FScope->Names.end()) {
    Symbol* S = Old->second;
    // A name already in this scope is allowed only when it is a forward routine that now gets its
    // body. "overload" is read but has no effect, so a second routine of the same name is refused.
    // Outer scopes are not searched, so a nested routine may hide an outer one.
    if (S->Kind != SymKind::Routine || !S->Rt->Forward || Forward)
      Fail("Duplicate identifier '" + Name + "'", Pos);
    R = S->Rt;
    // The body's header may leave out the parameters given with "forward".
    if ((HasParams || HasResult) && !SameSignature(R->Sig, Sig))
      Fail("Declaration of '" + Name + "' differs from previous declaration", Pos);
  } else {
    if (IsFunction && !HasResult) Fail("Function result type expected", Pos);
    FP.FRoutines.push_back(std::make_unique<Routine>());
    R = FP.FRoutines.back().get();
    R->Name = Name;
    R->Pos = Pos;
    R->Sig = std::move(Sig);
    // A routine of the program has level 1, one declared inside it level 2, and so on. The tests
    // for Level > 1 elsewhere rely on this to recognise nested routines.
    R->Level = FLevel + 1;
    R->FrameSize = LayoutParams(R->Sig, R->ParamSlots); // calls before the body need the layout
    Symbol* S = NewSymbol(SymKind::Routine, Name, Pos);
    S->Rt = R;
    // Declared before the body is parsed, so the routine can call itself.
    Declare(S);
    if (FLevel == 0) FP.FRoutineByName.emplace(Key, R);
  }
  if (Forward) {
    R->Forward = true;
    return;
  }
  // The callback runs once per body, not for forward headers, and refuses the routine by returning
  // a message.
  if (FC.FOnFunctionStart) {
    std::string Err = FC.FOnFunctionStart(Name);
    if (!Err.empty()) Fail(Err, Pos);
  }
  R->Forward = false;
  R->Pos = Pos;
  ParseRoutineBody(R, nullptr);
}

// "external 'fn@lib.so'": a routine of a shared library, when the compiler
// allows them at all.
void Parser::ParseExternal(const std::string& Name, const SourcePos& Pos, Signature& Sig) {
  SourcePos At = Cur().Pos;
  if (!FC.FAllowExternal) Fail("Calls into shared libraries are not enabled ('" + Name + "')", At);
  Next();
  if (!Is(Tok::StrLit)) Unexpected("String constant");
  std::string Spec = Cur().Text;
  Next();
  Expect(Tok::Semicolon);
  while (IsWord("STDCALL") || IsWord("CDECL") || IsWord("REGISTER") || IsWord("PASCAL") ||
         IsWord("SAFECALL")) {
    Next();
    Expect(Tok::Semicolon);
  }
  std::string Error;
  // Binding needs the complete signature, so it comes before Sig is moved into the routine. An
  // empty function means failure, with the reason in Error.
  HostFn Fn = BindExternal(Sig, Spec, Name, Error);
  if (!Fn) Fail(Error, At);
  std::string Key = UpperAscii(Name);
  if (FScope->Names.count(Key)) Fail("Duplicate identifier '" + Name + "'", Pos);
  FP.FRoutines.push_back(std::make_unique<Routine>());
  Routine* R = FP.FRoutines.back().get();
  R->Name = Name;
  R->Pos = Pos;
  R->Sig = std::move(Sig);
  R->IsHost = true;
  R->Host = std::move(Fn);
  // ParseCall passes ParamSlots to ParseArgs, so host routines need the layout as well.
  R->FrameSize = LayoutParams(R->Sig, R->ParamSlots);
  Symbol* S = NewSymbol(SymKind::Routine, Name, Pos);
  S->Rt = R;
  Declare(S);
  if (FLevel == 0) FP.FRoutineByName.emplace(Key, R);
}

namespace {

bool IsPlainNumber(const Type* T) {
  return T->IsOrdinal() || T->Kind == TypeKind::Float || T->Kind == TypeKind::Currency;
}

// See Routine::PlainFrame. Slots beyond the parameters and the locals (the
// objects of with statements) may hold anything.
bool HasPlainFrame(const Routine& R) {
  // Counts one slot for each parameter and local and compares the sum with the frame size. Two
  // Integer parameters and one Double local make 3, so a frame of 4 slots holds something else and
  // is not plain.
  size_t Slots = R.Locals.size();
  for (const Param& P : R.Sig.Params) {
    if (P.ByRef() || !IsPlainNumber(P.T)) return false;
    ++Slots;
  }
  for (const auto& [Slot, T] : R.Locals)
    if (!IsPlainNumber(T)) return false;
  return Slots == size_t(R.FrameSize);
}

} // namespace

// Saves the parser's state for the enclosing code, parses the routine in a fresh scope and puts
// the state back, which is what lets routines nest. R must already have its signature and level.
void Parser::ParseRoutineBody(Routine* R, Scope*) {
  Routine* SavedRoutine = FRoutine;
  int SavedLevel = FLevel;
  Scope* SavedScope = FScope;
  std::vector<WithScope> SavedWiths = std::move(FWiths);
  int SavedLoop = FLoopDepth;
  FWiths.clear();
  FLoopDepth = 0;
  FRoutine = R;
  FOpenRoutines.push_back(R);
  FLevel = R->Level;
  FScopes.emplace_back();
  // FScope and Parent point at elements of FScopes, so that container must not move its elements
  // when it grows.
  Scope* S = &FScopes.back();
  S->Parent = FScope;
  FScope = S;

  // The frame starts again from the parameters alone; the result and the locals are allocated
  // after them.
  R->FrameSize = LayoutParams(R->Sig, R->ParamSlots);
  R->Locals.clear();
  for (size_t I = 0; I < R->Sig.Params.size(); ++I) {
    const Param& P = R->Sig.Params[I];
    Symbol* PS = NewSymbol(SymKind::Var, P.Name, R->Pos);
    PS->T = P.T;
    PS->Level = FLevel;
    PS->Slot = R->ParamSlots[I];
    PS->ByRef = P.ByRef();
    PS->ReadOnly = P.Mode == ParamMode::Const;
    Declare(PS);
  }
  if (R->Sig.Result) {
    R->ResultSlot = AllocVar(R->Sig.Result);
    Symbol* RS = NewSymbol(SymKind::Var, "Result", R->Pos);
    RS->T = R->Sig.Result;
    RS->Level = FLevel;
    RS->Slot = R->ResultSlot;
    FScope->Names.emplace("RESULT", RS); // a parameter named Result wins
  }
  ParseDeclarations(false);
  if (!Is(Tok::KwBegin)) Unexpected("'begin'");
  R->Body = ParseCompound();
  R->Block = static_cast<Compound*>(R->Body.get());
  Expect(Tok::Semicolon);
  // Has to wait until the body is parsed, because statements can still add slots to the frame.
  R->PlainFrame = HasPlainFrame(*R);
  R->NumberLocals.clear();
  // Ordinals are listed as VK::Int, and so is Currency, which is held as a scaled integer.
  if (R->PlainFrame)
    for (const auto& [Slot, T] : R->Locals)
      R->NumberLocals.emplace_back(Slot, T->Kind == TypeKind::Float ? VK::Float : VK::Int);

  FScope = SavedScope;
  FLevel = SavedLevel;
  FOpenRoutines.pop_back();
  FRoutine = SavedRoutine;
  FWiths = std::move(SavedWiths);
  FLoopDepth = SavedLoop;
}

} // namespace kx::pascal
