// Statements.
#include "pascal/Parser.h"

namespace kx::pascal {

namespace {

// Both expressions must be VarExpr nodes of this exact instantiation. A failed dynamic_cast gives
// null, so a different kind of node answers false instead of being compared.
template <class Acc, bool D>
bool SameSlot(const Expr* A, const Expr* B) {
  auto* X = dynamic_cast<const VarExpr<Acc, D>*>(A);
  auto* Y = dynamic_cast<const VarExpr<Acc, D>*>(B);
  return X && Y && X->A.Slot == Y->A.Slot;
}

// Covers three kinds of variable node. Anything else, such as a field or an array element, counts
// as different, and MakeAssign then uses its general string assignment.
bool SameVariable(const Expr* A, const Expr* B) {
  return SameSlot<LocalAcc, false>(A, B) || SameSlot<GlobalAcc, false>(A, B) ||
         SameSlot<LocalAcc, true>(A, B);
}

// Width that MakeAssign passes for a store to a local slot. Integers keep their declared width and
// Char takes one byte, while Boolean, Enum and Currency fall through to the full 64 bits.
IntWidth StoreWidth(const Type* T) {
  if (T->Kind == TypeKind::Integer) return T->Width;
  if (T->Kind == TypeKind::Char) return IntWidth::U8;
  return IntWidth::I64;
}

// Statements start at their first token, so errors point there.
template <class S>
std::unique_ptr<S> At(const SourcePos& Pos) {
  auto P = std::make_unique<S>();
  P->Pos = Pos;
  return P;
}

} // namespace

// Picks a parser from the current token without consuming it, so each callee still sees its own
// keyword. The result may be null, and callers have to allow for that.
StmtPtr Parser::ParseStatement() {
  Enter(++FDepth);
  // The destructor lowers FDepth on each return below and also when a syntax error is thrown from
  // a nested statement, so sibling statements start from the same depth.
  struct Leave {
    int& D;
    ~Leave() { --D; }
  } L{FDepth};
  switch (Cur().Kind) {
  case Tok::KwBegin:
    return ParseCompound();
  case Tok::KwIf:
    return ParseIf();
  case Tok::KwWhile:
    return ParseWhile();
  case Tok::KwRepeat:
    return ParseRepeat();
  case Tok::KwFor:
    return ParseFor();
  case Tok::KwCase:
    return ParseCase();
  case Tok::KwWith:
    return ParseWith();
  case Tok::KwTry:
    return ParseTry();
  case Tok::KwRaise:
    return ParseRaise();
  case Tok::KwGoto:
    Fail("'goto' is not supported");
  case Tok::Semicolon:
  case Tok::KwEnd:
  case Tok::KwElse:
  case Tok::KwUntil:
  case Tok::KwExcept:
  case Tok::KwFinally:
  case Tok::Eof:
    // The token stays unread because it belongs to the caller: in "if A then else B" the ELSE ends
    // an empty THEN part and ParseIf takes it next.
    return nullptr; // the empty statement
  case Tok::Ident:
  case Tok::LParen:
  case Tok::At:
    return ParseSimpleStatement();
  default:
    Unexpected("Statement");
  }
}

// Stops at a terminator but leaves it for the caller to consume. Empty statements are dropped, so
// "A;; B;" gives two entries, and a semicolon before the terminator is allowed. At the end of the
// input no terminator matches and the missing ';' is reported.
void Parser::ParseStatementList(std::vector<StmtPtr>& Out, Tok E1, Tok E2, Tok E3) {
  for (;;) {
    StmtPtr S = ParseStatement();
    if (S) Out.push_back(std::move(S));
    if (Accept(Tok::Semicolon)) continue;
    if (Is(E1) || Is(E2) || Is(E3)) return;
    Unexpected("';'");
  }
}

StmtPtr Parser::ParseCompound() {
  auto C = At<Compound>(Cur().Pos);
  Expect(Tok::KwBegin);
  ParseStatementList(C->Body, Tok::KwEnd);
  Expect(Tok::KwEnd);
  return C;
}

StmtPtr Parser::ParseIf() {
  auto S = At<IfStmt>(Cur().Pos);
  Next();
  // Taken before the expression is read, so a condition that is not Boolean is reported at its
  // first token and not at THEN.
  SourcePos Pos = Cur().Pos;
  S->Cond = Coerce(ParseExpr(), StdType("BOOLEAN"), Pos);
  Expect(Tok::KwThen);
  S->Then = ParseStatement();
  // An inner IF consumes the ELSE before returning here, so in "if A then if B then X else Y" the
  // ELSE belongs to "if B".
  if (Accept(Tok::KwElse)) S->Else = ParseStatement();
  // The condition may supply a specialised statement that replaces the IfStmt. It is asked only
  // once both branches are parsed, and on null S is returned, so S must still hold its parts then.
  // The replacement needs the position copied because At did not create it.
  if (StmtPtr Direct = S->Cond->IfOn(S->Cond, S->Then, S->Else)) {
    Direct->Pos = S->Pos;
    return Direct;
  }
  return S;
}

StmtPtr Parser::ParseWhile() {
  auto S = At<WhileStmt>(Cur().Pos);
  Next();
  SourcePos Pos = Cur().Pos;
  S->Cond = Coerce(ParseExpr(), StdType("BOOLEAN"), Pos);
  Expect(Tok::KwDo);
  // FLoopDepth is what lets ParseSimpleStatement accept BREAK and CONTINUE. It covers the body
  // only, and the body may be null, as in "while A do ;".
  ++FLoopDepth;
  S->SetBody(ParseStatement());
  --FLoopDepth;
  return S;
}

StmtPtr Parser::ParseRepeat() {
  auto S = At<RepeatStmt>(Cur().Pos);
  Next();
  // REPEAT takes a statement list without BEGIN and END, so the list is wrapped in a Compound to
  // give SetBody a single statement.
  auto Body = At<Compound>(S->Pos);
  ++FLoopDepth;
  ParseStatementList(Body->Body, Tok::KwUntil);
  --FLoopDepth;
  Expect(Tok::KwUntil);
  SourcePos Pos = Cur().Pos;
  S->Cond = Coerce(ParseExpr(), StdType("BOOLEAN"), Pos);
  S->SetBody(std::move(Body));
  return S;
}

// The loop variable is an ordinary designator that has to be writable and ordinal. Both bounds are
// coerced to its type, so the loop works in one type throughout.
StmtPtr Parser::ParseFor() {
  auto S = At<ForStmt>(Cur().Pos);
  Next();
  SourcePos Pos = Cur().Pos;
  ExprPtr V = ParseDesignator();
  // Tested before the ':=' is expected, so this form gets its own message instead of a complaint
  // about a missing token.
  if (Is(Tok::KwIn)) Fail("'for ... in' loops are not supported");
  if (!V->IsLValue() || !dynamic_cast<Expr*>(V.get()) || V->ReadOnly)
    Fail("Variable expected", Pos);
  if (!V->T->IsOrdinal()) Fail("Ordinal variable expected", Pos);
  Expect(Tok::Assign);
  SourcePos FromPos = Cur().Pos;
  S->From = Coerce(ParseExpr(), V->T, FromPos);
  if (Accept(Tok::KwDownto))
    S->Down = true;
  else
    Expect(Tok::KwTo);
  SourcePos ToPos = Cur().Pos;
  S->To = Coerce(ParseExpr(), V->T, ToPos);
  Expect(Tok::KwDo);
  // The type is copied out first because V is empty after the move on the next line.
  S->VT = V->T;
  S->Var = std::move(V);
  ++FLoopDepth;
  S->SetBody(ParseStatement());
  --FLoopDepth;
  return S;
}

StmtPtr Parser::ParseCase() {
  auto S = At<CaseStmt>(Cur().Pos);
  Next();
  SourcePos Pos = Cur().Pos;
  S->Sel = ParseExpr();
  const Type* ST = S->Sel->T;
  // A Variant selector is converted to a string, and ST is read again from the new node so that
  // the labels are parsed as strings too.
  if (ST->Kind == TypeKind::Variant) {
    S->Sel = Coerce(std::move(S->Sel), StdType("STRING"), Pos);
    ST = S->Sel->T;
  }
  S->IsString = ST->Kind == TypeKind::String;
  if (!S->IsString && !ST->IsOrdinal()) Fail("Ordinal or string expression expected", Pos);
  Expect(Tok::KwOf);
  // Reads one string label. The cast to Literal relies on Fold yielding a Literal whenever the
  // result is marked constant, so the IsConst test has to come first.
  auto StrConst = [&]() {
    SourcePos P = Cur().Pos;
    ExprPtr E = Fold(Coerce(ParseSimple(), StdType("STRING"), P));
    if (!E->IsConst) Fail("Constant expression expected", P);
    return StrOf(static_cast<Literal*>(E.get())->V);
  };
  // A branch without a closing semicolon ends the loop, after which only an else part or END is
  // accepted. OTHERWISE is tested by its text, not by a token kind.
  while (!Is(Tok::KwElse) && !Is(Tok::KwEnd) && !IsWord("OTHERWISE")) {
    CaseStmt::Branch B;
    do {
      SourcePos LP = Cur().Pos;
      if (S->IsString) {
        std::string Lo = StrConst();
        // A single label is stored as a range with equal ends, so 'a' becomes ('a', 'a') and
        // 'a'..'f' becomes ('a', 'f'). Ordinal labels follow the same scheme: 5 gives (5, 5) and
        // 1..3 gives (1, 3).
        std::string Hi = Accept(Tok::DotDot) ? StrConst() : Lo;
        B.StrRanges.emplace_back(Lo, Hi);
      } else {
        const Type* LT = nullptr;
        int64_t Lo = ConstOrdinal(&LT);
        if (!Compatible(LT, ST))
          Fail("Incompatible types: '" + TypeName(ST) + "' and '" + TypeName(LT) + "'", LP);
        int64_t Hi = Accept(Tok::DotDot) ? ConstOrdinal() : Lo;
        B.Ranges.emplace_back(Lo, Hi);
      }
    } while (Accept(Tok::Comma));
    Expect(Tok::Colon);
    B.Body = ParseStatement();
    S->Branches.push_back(std::move(B));
    if (!Accept(Tok::Semicolon)) break;
  }
  // Accept consumes ELSE itself, but IsWord only looks, so the comma expression steps over
  // OTHERWISE and yields true. What follows is a whole statement list up to END, not one
  // statement.
  if (Accept(Tok::KwElse) || (IsWord("OTHERWISE") && (Next(), true))) {
    auto E = At<Compound>(Cur().Pos);
    ParseStatementList(E->Body, Tok::KwEnd);
    S->Else = std::move(E);
  }
  Expect(Tok::KwEnd);
  return S;
}

// Becomes a Compound that holds one WithBind per object and then the body, so each object
// expression is bound once, ahead of the statements that use it.
StmtPtr Parser::ParseWith() {
  auto C = At<Compound>(Cur().Pos);
  Next();
  size_t Pushed = 0;
  do {
    SourcePos Pos = Cur().Pos;
    ExprPtr E = ParseExpr();
    if (E->T->Kind != TypeKind::Record && E->T->Kind != TypeKind::Class)
      Fail("Record or object expected", Pos);
    int Slot = AllocSlots(2);
    // The scope is pushed before the next object is parsed, so in "with A, B do" the expression B
    // is read with A's scope already open. E->T has to be read here, before E is moved into the
    // WithBind.
    FWiths.push_back(WithScope{E->T, Slot, FLevel});
    ++Pushed;
    auto B = std::make_unique<WithBind>(Slot, std::move(E));
    B->Pos = Pos;
    C->Body.push_back(std::move(B));
  } while (Accept(Tok::Comma));
  Expect(Tok::KwDo);
  StmtPtr Body = ParseStatement();
  // Removes just the scopes this statement opened, which leaves those of an enclosing WITH in
  // place.
  FWiths.resize(FWiths.size() - Pushed);
  if (Body) C->Body.push_back(std::move(Body));
  return C;
}

StmtPtr Parser::ParseTry() {
  SourcePos Pos = Cur().Pos;
  Next();
  // The body is parsed before the kind of statement is known, since only the EXCEPT or FINALLY
  // that ends it decides between TryExcept and TryFinally.
  auto Body = At<Compound>(Pos);
  ParseStatementList(Body->Body, Tok::KwExcept, Tok::KwFinally);
  if (Accept(Tok::KwFinally)) {
    auto S = At<TryFinally>(Pos);
    auto F = At<Compound>(Cur().Pos);
    ParseStatementList(F->Body, Tok::KwEnd);
    Expect(Tok::KwEnd);
    S->Body = std::move(Body);
    S->Final = std::move(F);
    return S;
  }
  Expect(Tok::KwExcept);
  auto S = At<TryExcept>(Pos);
  S->Body = std::move(Body);
  // Stays raised while the handlers and the else part are parsed, and is lowered before END is
  // consumed.
  ++FExceptDepth;
  if (IsWord("ON")) {
    while (IsWord("ON")) {
      Next();
      TryExcept::Handler H;
      SourcePos VP = Cur().Pos;
      std::string VarName;
      // One token of lookahead tells the two forms apart: in "on E: EFoo do" a colon follows the
      // first name, while in "on EFoo do" that name is already the class.
      if (PeekTok().Kind == Tok::Colon) {
        VarName = ExpectIdent();
        Next();
      }
      SourcePos CP = Cur().Pos;
      const Type* CT = ParseTypeRef();
      if (CT->Kind != TypeKind::Class) Fail("Class type expected", CP);
      H.Cls = CT->Class;
      Expect(Tok::KwDo);
      Scope* Saved = FScope;
      if (!VarName.empty()) {
        // The exception variable gets a scope of its own with the current one as parent, so the
        // handler body sees it along with everything outside. A variable of the same name in an
        // outer scope is not redeclared.
        FScopes.emplace_back();
        FScopes.back().Parent = FScope;
        FScope = &FScopes.back();
        Symbol* V = NewSymbol(SymKind::Var, VarName, VP);
        V->T = CT;
        V->Level = FLevel;
        V->Slot = AllocVar(CT);
        H.VarSlot = V->Slot;
        Declare(V);
      }
      H.Body = ParseStatement();
      // Closes the variable's scope, so the next handler can use the same name again and the else
      // part cannot see it.
      FScope = Saved;
      S->Handlers.push_back(std::move(H));
      if (!Accept(Tok::Semicolon)) break;
    }
    // Reached with or without a semicolon after the last handler. Without one, a handler body that
    // ends in an IF takes the ELSE for itself.
    if (Accept(Tok::KwElse)) {
      auto E = At<Compound>(Cur().Pos);
      ParseStatementList(E->Body, Tok::KwEnd);
      S->Else = std::move(E);
    }
  } else {
    // A plain EXCEPT block is kept as a single handler whose Cls and VarSlot are left at their
    // defaults.
    TryExcept::Handler H;
    auto E = At<Compound>(Cur().Pos);
    ParseStatementList(E->Body, Tok::KwEnd);
    H.Body = std::move(E);
    S->Handlers.push_back(std::move(H));
  }
  --FExceptDepth;
  Expect(Tok::KwEnd);
  return S;
}

StmtPtr Parser::ParseRaise() {
  auto S = At<RaiseStmt>(Cur().Pos);
  Next();
  // A bare RAISE is recognised by the token that ends the statement, and E is left null to mark
  // it.
  if (Is(Tok::Semicolon) || Is(Tok::KwEnd) || Is(Tok::KwElse) || Is(Tok::KwUntil) ||
      Is(Tok::KwExcept) || Is(Tok::KwFinally))
    return S;
  SourcePos Pos = Cur().Pos;
  S->E = ParseExpr();
  if (S->E->T->Kind != TypeKind::Class) Fail("Exception object expected", Pos);
  if (IsWord("AT")) Fail("'raise ... at' is not supported");
  return S;
}

// Handles statements that begin with a name, '(' or '@'. Intrinsics with their own syntax are
// taken first, then the text is read as a designator, and the next token decides between an
// assignment and a call.
StmtPtr Parser::ParseSimpleStatement() {
  SourcePos Pos = Cur().Pos;
  if (Is(Tok::Ident)) {
    Symbol* Sym = Lookup(Cur().Text);
    // Clearing Sym sends the name down the designator path, so inside a WITH on a record that has
    // a field Exit, "Exit := 1" assigns to the field. One match in an open WITH at any depth is
    // enough.
    for (const WithScope& W : FWiths) // a member of a with object hides the intrinsic
      if ((W.T->Kind == TypeKind::Record && W.T->FieldIndex(Cur().Text) >= 0) ||
          (W.T->Kind == TypeKind::Class &&
           (W.T->Class->FindMethod(Cur().Text) || W.T->Class->FindProperty(Cur().Text))))
        Sym = nullptr;
    if (Sym && Sym->Kind == SymKind::Intrinsic) {
      switch (Sym->Intrinsic) {
      case InBreak:
      case InContinue: {
        if (FLoopDepth == 0) Fail("BREAK or CONTINUE outside of loop");
        Next();
        StmtPtr S;
        if (Sym->Intrinsic == InBreak)
          S = At<BreakStmt>(Pos);
        else
          S = At<ContinueStmt>(Pos);
        return S;
      }
      case InExit: {
        Next();
        auto Exit = At<ExitStmt>(Pos);
        if (!Accept(Tok::LParen)) return Exit;
        // "Exit(V)" becomes two statements, an assignment to the result slot and then the exit.
        // The assignment must come first, since nothing after the exit would run. "Exit()" holds
        // only the exit.
        auto C = At<Compound>(Pos);
        if (!Accept(Tok::RParen)) {
          if (!FRoutine || !FRoutine->Sig.Result) Fail("Exit with a value outside of a function");
          SourcePos VP = Cur().Pos;
          ExprPtr V = ParseExpr();
          Expect(Tok::RParen);
          C->Body.push_back(MakeAssign(
              SlotNode(FRoutine->Level, FRoutine->ResultSlot, false, FRoutine->Sig.Result, VP),
              std::move(V), VP));
        }
        C->Body.push_back(std::move(Exit));
        return C;
      }
      case InWrite:
      case InWriteLn:
        Next();
        return ParseWrite(Sym->Intrinsic == InWriteLn, Pos);
      // Other intrinsics have no statement syntax of their own and go on to the designator path
      // below.
      default:
        break;
      }
    }
  }
  // "(L as TStringList).OnChange := ..." starts with a parenthesis.
  ExprPtr D = Is(Tok::LParen) ? ParseFactor() : ParseDesignator();
  if (Accept(Tok::Assign)) {
    ExprPtr Src = ParseExpr();
    return MakeAssign(std::move(D), std::move(Src), Pos);
  }
  if (D->T->Kind == TypeKind::Proc && !dynamic_cast<ProcVarCall*>(D.get())) {
    // A procedure variable named as a statement is called.
    auto C = std::make_unique<ProcVarCall>();
    C->Pos = Pos;
    // Sig points into the type, not into the expression, so it stays valid when D is moved into
    // the call. Only a procedure variable without parameters can be called by its bare name.
    C->Sig = &D->T->Sig;
    if (!C->Sig->Params.empty()) Fail("Not enough actual parameters", Pos);
    C->T = C->Sig->Result ? C->Sig->Result : FVoid;
    C->Proc = std::move(D);
    D = std::move(C);
  }
  // A value that is not a call, such as a lone "X;", has no effect as a statement and is rejected.
  if (!D->IsCall()) Fail("Statement expected", Pos);
  if (IsRoutineName(D.get())) CheckValue(D.get(), Pos);
  auto S = std::make_unique<ExprStmt>(std::move(D));
  S->Pos = Pos;
  return S;
}

// Chooses the statement node from the shape of the destination. Properties and string characters
// are handled first because they need nodes of their own; the rest must be a writable lvalue and
// is then split by type.
StmtPtr Parser::MakeAssign(ExprPtr Dst, ExprPtr Src, const SourcePos& Pos) {
  StmtPtr Result;
  if (auto* PG = dynamic_cast<PropGet*>(Dst.get())) {
    if (!PG->P->Set) Fail("Property '" + PG->P->Name + "' is read-only", Pos);
    auto S = std::make_unique<PropSet>();
    S->Self = std::move(PG->Self);
    S->Class = PG->Class;
    S->P = PG->P;
    S->Sig.Params = PG->P->Index;
    S->Sig.Params.push_back(Param{"Value", PG->P->T, ParamMode::Value, false, {}});
    S->FrameSize = LayoutParams(S->Sig, S->Slots);
    S->Args = std::move(PG->Args);
    ArgSpec A;
    A.E = Coerce(std::move(Src), PG->P->T, Pos);
    S->Args.push_back(std::move(A));
    // P points into S->Sig.Params, so this runs only after the last push_back there, which could
    // move the elements. Args, Params and Slots must have equal lengths because one index serves
    // all three.
    for (size_t I = 0; I < S->Args.size(); ++I) {
      S->Args[I].P = &S->Sig.Params[I];
      S->Args[I].Slot = S->Slots[I];
      S->Args[I].Settle();
    }
    S->Pos = Pos;
    return S;
  }
  // A character of a string is no lvalue of its own. The write goes through the base string, which
  // therefore has to be assignable itself.
  if (auto* SI = dynamic_cast<StrIndexExpr*>(Dst.get())) {
    if (!SI->Base->IsLValue() || SI->Base->ReadOnly) Fail("Left side cannot be assigned to", Pos);
    auto S = std::make_unique<StrCharAssign>(std::move(SI->Base), std::move(SI->Idx),
                                             Coerce(std::move(Src), StdType("CHAR"), Pos));
    S->Pos = Pos;
    return S;
  }
  if (!Dst->IsLValue()) Fail("Left side cannot be assigned to", Pos);
  if (Dst->ReadOnly) Fail("Constant object cannot be passed as var parameter or assigned to", Pos);
  const Type* T = Dst->T;
  // A source node without a module has no usable position, so a type error is then reported at the
  // statement.
  SourcePos SrcPos = Src->Pos.Module ? Src->Pos : Pos;
  Src = Coerce(std::move(Src), T, SrcPos);
  switch (T->Kind) {
  case TypeKind::Integer:
  case TypeKind::Boolean:
  case TypeKind::Char:
  case TypeKind::Enum:
  case TypeKind::Currency:
    if (auto* L = dynamic_cast<VarExpr<LocalAcc, false>*>(Dst.get())) {
      // The source may offer a combined node that computes and stores in one step. On null, Src
      // must be untouched, because the general local store below takes it over.
      Result = Src->StoreInSlot(Src, L->A.Slot, StoreWidth(T));
      if (!Result)
        Result = std::make_unique<AssignLocalInt>(L->A.Slot, std::move(Src), StoreWidth(T));
    } else {
      Result = std::make_unique<AssignInt>(std::move(Dst), std::move(Src), T);
    }
    break;
  case TypeKind::Float:
    // The rounding is wrapped around the source before the destination is examined, so it applies
    // to local and other destinations alike.
    if (T->IsSingle) {
      auto R = std::make_unique<SingleRound>(std::move(Src));
      R->T = T;
      Src = std::move(R);
    }
    if (auto* L = dynamic_cast<VarExpr<LocalAcc, false>*>(Dst.get())) {
      Result = Src->StoreInSlot(Src, L->A.Slot, IntWidth::I64);
      if (!Result) Result = std::make_unique<AssignLocalFlt>(L->A.Slot, std::move(Src));
    } else {
      Result = std::make_unique<AssignFlt>(std::move(Dst), std::move(Src));
    }
    break;
  case TypeKind::String:
    // Turns "S := S + A + B" into an append when Parts is S, A, B: the loop starts at 1, leaving A
    // and B to add to S. "S := A + S" does not qualify, because its first part is not the
    // destination.
    if (auto* C = dynamic_cast<ConcatExpr*>(Src.get());
        C && SameVariable(C->Parts[0].get(), Dst.get())) {
      auto A = std::make_unique<AppendStr>();
      A->Dst = std::move(Dst);
      for (size_t I = 1; I < C->Parts.size(); ++I)
        A->Parts.push_back(std::move(C->Parts[I]));
      Result = std::move(A);
      break;
    }
    Result = std::make_unique<AssignVal>(std::move(Dst), std::move(Src), T);
    break;
  default:
    Result = std::make_unique<AssignVal>(std::move(Dst), std::move(Src), T);
    break;
  }
  Result->Pos = Pos;
  return Result;
}

// "WriteLn", "WriteLn()" and "WriteLn(A)" are all accepted, and the first two give no arguments.
// Line tells WriteLn from Write.
StmtPtr Parser::ParseWrite(bool Line, const SourcePos& Pos) {
  auto W = std::make_unique<WriteStmt>();
  W->Pos = Pos;
  W->Line = Line;
  if (Accept(Tok::LParen)) {
    if (!Is(Tok::RParen)) {
      do {
        WriteStmt::Arg A;
        SourcePos AP = Cur().Pos;
        A.E = ParseExpr();
        CheckValue(A.E.get(), AP);
        const Type* T = A.E->T;
        if (T == FVoid || (!T->IsOrdinal() && !T->IsNumeric() && T->Kind != TypeKind::String &&
                           T->Kind != TypeKind::Variant))
          Fail("Illegal type in Write/WriteLn statement: '" + TypeName(T) + "'", AP);
        // For "X:8:2" the width is 8 and the decimals are 2. Both may be expressions, and a second
        // colon is refused unless X is a Float or Currency.
        if (Accept(Tok::Colon)) {
          A.Width = Coerce(ParseExpr(), StdType("INTEGER"), Cur().Pos);
          if (Accept(Tok::Colon)) {
            if (T->Kind != TypeKind::Float && T->Kind != TypeKind::Currency)
              Fail("Decimals are only allowed for reals");
            A.Decimals = Coerce(ParseExpr(), StdType("INTEGER"), Cur().Pos);
          }
        }
        W->Args.push_back(std::move(A));
      } while (Accept(Tok::Comma));
    }
    Expect(Tok::RParen);
  }
  return W;
}

} // namespace kx::pascal
