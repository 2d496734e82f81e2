// The grammar of stored procedures and triggers and of Firebird's procedural
// statement language in their bodies: declarations, blocks, assignments, IF,
// WHILE, FOR SELECT, WHEN handlers, EXCEPTION, POST_EVENT, EXIT, SUSPEND and
// the data statements.
#include "sql/SqlParser.h"

#include "base/Utf8.h"
#include "sql/SqlTreeProcedures.h"
#include "sql/SqlTreeStatements.h"

namespace kx {

using enum TSQLToken;
using enum TExpressionOption;

// The object name is read the same way for CREATE and ALTER, so P is held as the base class the
// two statements share and only the class made differs. On return the current token is the one
// after the body's END.
std::unique_ptr<TSQLStatement> TSQLParser::ParseProcedure(bool Alter) {
  Consume(tsqlProcedure);
  Expect(tsqlIdentifier);
  std::unique_ptr<TSQLAlterCreateProcedureStatement> P;
  if (Alter)
    P = MakeElement<TSQLAlterProcedureStatement>(nullptr);
  else
    P = MakeElement<TSQLCreateProcedureStatement>(nullptr);
  // CreateIdentifier builds the name from the current token and does not move on, so the NextToken
  // after it is what steps past the name. The same pair recurs throughout the grammar.
  P->ObjectName = CreateIdentifier(P.get());
  NextToken();
  // The opening brace is tested but left in place, because ParseParamList begins by stepping over
  // it. The RETURNS branch below keeps to the same contract with Expect instead of Consume.
  if (FToken == tsqlBraceOpen) ParseParamList(P.get(), P->InputVariables);
  if (FToken == tsqlReturns) {
    NextToken();
    Expect(tsqlBraceOpen);
    ParseParamList(P.get(), P->OutputVariables);
  }
  Consume(tsqlAs);
  if (FToken == tsqlDECLARE) ParseLocalVariables(P.get(), P->LocalVariables);
  Expect(tsqlBegin);
  ParseStatementBlock(P.get(), P->Statements);
  return P;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseTrigger(bool Alter) {
  using enum TTriggerOperation;
  Consume(tsqlTrigger);
  std::unique_ptr<TSQLAlterCreateTriggerStatement> T;
  if (Alter)
    T = MakeElement<TSQLAlterTriggerStatement>(nullptr);
  else
    T = MakeElement<TSQLCreateTriggerStatement>(nullptr);
  T->ObjectName = CreateIdentifier(T.get());
  NextToken();
  // ALTER TRIGGER takes no FOR clause, so TableName stays unset there and is filled in for CREATE
  // alone.
  if (!Alter) {
    Consume(tsqlFOR);
    T->TableName = CreateIdentifier(T.get());
    NextToken();
  }
  // Without either word State keeps the value the element was made with.
  if (FToken == tsqlActive || FToken == tsqlInactive) {
    T->State = FToken == tsqlActive ? TTriggerState::tsActive : TTriggerState::tsInactive;
    NextToken();
  }
  ExpectOneOf({tsqlAfter, tsqlBefore});
  T->Moment = FToken == tsqlBefore ? TTriggerMoment::tmBefore : TTriggerMoment::tmAfter;
  // The NextToken at the top steps over BEFORE or AFTER on the first pass and over OR on later
  // ones. BEFORE INSERT OR UPDATE thus runs twice and leaves both toInsert and toUpdate in
  // Operations.
  do {
    NextToken();
    ExpectOneOf({tsqlDELETE, tsqlINSERT, tsqlUPDATE});
    T->Operations.Include(FToken == tsqlDELETE   ? toDelete
                          : FToken == tsqlINSERT ? toInsert
                                                 : toUpdate);
    NextToken();
  } while (FToken == tsqlOR);
  if (FToken == tsqlPosition) {
    NextToken();
    Expect(tsqlIntegerNumber);
    T->Position = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
    NextToken();
  }
  Consume(tsqlAs);
  if (FToken == tsqlDECLARE) ParseLocalVariables(T.get(), T->LocalVariables);
  Expect(tsqlBegin);
  ParseStatementBlock(T.get(), T->Statements);
  return T;
}

// Must be entered on the opening brace and leaves past the closing one. An empty pair of braces is
// refused, since a name has to follow the opening brace.
void TSQLParser::ParseParamList(TSQLElement* Parent, TSQLElementList& List) {
  do {
    NextToken();
    Expect(tsqlIdentifier);
    auto D = MakeElement<TSQLProcedureParamDef>(Parent);
    D->ParamName = CreateIdentifier(D.get());
    // ParseTypeDefinition steps off the current token itself, so the parameter name must still be
    // current here; an extra NextToken would lose the first word of the type. It stops on the
    // token after the type, which the loop test then reads.
    D->ParamType = ParseTypeDefinition(D.get(), {TParseTypeFlag::ptProcedureParam});
    List.Add(std::move(D));
  } while (FToken == tsqlCOMMA);
  Consume(tsqlBraceClose);
}

// Unlike parameters, each variable repeats DECLARE VARIABLE and ends with its own semicolon. The
// loop goes on for as long as the token after that semicolon is another DECLARE.
void TSQLParser::ParseLocalVariables(TSQLElement* Parent, TSQLElementList& List) {
  do {
    Consume(tsqlDECLARE);
    Consume(tsqlVARIABLE);
    Expect(tsqlIdentifier);
    auto D = MakeElement<TSQLProcedureParamDef>(Parent);
    D->ParamName = CreateIdentifier(D.get());
    D->ParamType = ParseTypeDefinition(D.get(), {TParseTypeFlag::ptProcedureParam});
    List.Add(std::move(D));
    Consume(tsqlSEMICOLON);
  } while (FToken == tsqlDECLARE);
}

// Entered on BEGIN and left past the matching END; BEGIN END gives an empty list. If the text runs
// out before END, ParseStatement meets a token it has no case for and raises, so the loop cannot
// spin.
void TSQLParser::ParseStatementBlock(TSQLElement* Parent, TSQLElementList& List) {
  Consume(tsqlBegin);
  while (FToken != tsqlEnd) {
    List.Add(ParseStatement(Parent));
    // A statement that ends with END takes no ";"; one after it would start
    // an empty statement, which Firebird refuses too.
    if (FPreviousToken != tsqlEnd) Consume(tsqlSEMICOLON);
  }
  Consume(tsqlEnd);
}

// Picks the statement by its first token and leaves the closing semicolon to the caller, as
// ParseStatementBlock and ParseIf both need to see it.
std::unique_ptr<TSQLStatement> TSQLParser::ParseStatement(TSQLElement* Parent) {
  // Blocks, IF, FOR, WHILE and WHEN come back into this method for their inner statements, so the
  // guard is taken once for every level of nesting.
  TDepthGuard Guard(*this, 4);
  switch (FToken) {
  case tsqlIdentifier:
    return ParseAssignment(Parent);
  case tsqlBegin: {
    auto B = MakeElement<TSQLStatementBlock>(Parent);
    ParseStatementBlock(B.get(), B->Statements);
    return B;
  }
  case tsqlDELETE:
    return ParseDelete(Parent);
  case tsqlINSERT:
    return ParseInsert(Parent);
  case tsqlUPDATE:
    return ParseUpdate(Parent);
  case tsqlExecute:
    return ParseExecuteProcedure(Parent);
  case tsqlException: {
    Consume(tsqlException);
    Expect(tsqlIdentifier);
    auto E = MakeElement<TSQLExceptionStatement>(Parent);
    E->ExceptionName = CreateIdentifier(E.get());
    NextToken();
    return E;
  }
  case tsqlExit: {
    auto E = MakeElement<TSQLExitStatement>(Parent);
    NextToken();
    return E;
  }
  case tsqlSuspend: {
    auto S = MakeElement<TSQLSuspendStatement>(Parent);
    NextToken();
    return S;
  }
  case tsqlFOR:
    return ParseFor(Parent);
  case tsqlIF:
    return ParseIf(Parent);
  case tsqlPostEvent:
    return ParsePostEvent(Parent);
  case tsqlSELECT:
    // A SELECT standing alone in a body has its INTO read by ParseSelect, which is what sfInto
    // asks for; ParseFor reads that clause itself.
    return ParseSelect(Parent, {TSelectFlag::sfInto});
  case tsqlWHILE:
    return ParseWhile(Parent);
  case tsqlWhen:
    return ParseWhen(Parent);
  default:
    RaiseUnexpected();
  }
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseAssignment(TSQLElement* Parent) {
  auto A = MakeElement<TSQLAssignStatement>(Parent);
  auto Variable = CreateIdentifier(A.get());
  // Only the new row's columns are assigned to; OLD is read-only.
  const bool NewRow = AsciiUpperCase(FTokenText) == "NEW";
  NextToken();
  if (FToken == tsqlDOT && NewRow) {
    NextToken();
    Expect(tsqlIdentifier);
    // NEW.PRICE = 5 becomes one identifier with the parts NEW and PRICE.
    Variable->AddPart(FTokenText, FTokenQuoted);
    NextToken();
  }
  A->Variable = std::move(Variable);
  Consume(tsqlEQ);
  A->Expression = ParseExpression(A.get(), {});
  return A;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseIf(TSQLElement* Parent) {
  Consume(tsqlIF);
  Consume(tsqlBraceOpen);
  auto I = MakeElement<TSQLIFStatement>(Parent);
  I->Condition = ParseExpression(I.get(), {eoIF});
  Consume(tsqlBraceClose);
  Consume(tsqlThen);
  I->TrueBranch = ParseStatement(I.get());
  // The semicolon is taken only when ELSE comes next; otherwise it stays for the enclosing block.
  // In IF (A = 1) THEN B = 2; C = 3; the token after the semicolon is C, so this IF ends before
  // the semicolon.
  if (FToken == tsqlSEMICOLON && PeekToken() == tsqlELSE) NextToken();
  if (FToken == tsqlELSE) {
    // ELSE follows the ";" of a simple statement or the END of a block.
    if (FPreviousToken != tsqlSEMICOLON && FPreviousToken != tsqlEnd) RaiseUnexpected();
    NextToken();
    // With nested IFs the inner call sees ELSE first, so an ELSE belongs to the nearest IF that
    // has none yet.
    I->FalseBranch = ParseStatement(I.get());
  }
  return I;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseFor(TSQLElement* Parent) {
  Consume(tsqlFOR);
  Expect(tsqlSELECT);
  auto F = MakeElement<TSQLForStatement>(Parent);
  // Without sfInto the SELECT stops at INTO, and the targets go to the loop's own FieldList rather
  // than into the query.
  F->Select = ParseSelect(F.get(), {});
  Expect(tsqlINTO);
  ParseInto(F.get(), F->FieldList);
  Consume(tsqlDO);
  F->Statement = ParseStatement(F.get());
  return F;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseWhile(TSQLElement* Parent) {
  Consume(tsqlWHILE);
  Consume(tsqlBraceOpen);
  auto W = MakeElement<TSQLWhileStatement>(Parent);
  W->Condition = ParseExpression(W.get(), {eoIF});
  Consume(tsqlBraceClose);
  Consume(tsqlDO);
  W->Statement = ParseStatement(W.get());
  return W;
}

// Reads either ANY or a list of conditions, then the one statement that handles them. AnyError and
// a filled Errors list exclude each other.
std::unique_ptr<TSQLStatement> TSQLParser::ParseWhen(TSQLElement* Parent) {
  Consume(tsqlWhen);
  auto W = MakeElement<TSQLWhenStatement>(Parent);
  if (FToken == tsqlANY) {
    W->AnyError = true;
    NextToken();
  } else {
    bool First = true;
    do {
      // The first condition is already current after WHEN; on later passes the current token is
      // the comma, which must be stepped over.
      if (!First) NextToken();
      First = false;
      switch (FToken) {
      case tsqlException: {
        NextToken();
        Expect(tsqlIdentifier);
        auto E = MakeElement<TSQLWhenException>(W.get());
        E->ExceptionName = CreateIdentifier(E.get());
        W->Errors.Add(std::move(E));
        break;
      }
      case tsqlGDSCODE: {
        NextToken();
        Expect(tsqlIntegerNumber);
        auto G = MakeElement<TSQLWhenGDSError>(W.get());
        G->GDSErrorNumber = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
        W->Errors.Add(std::move(G));
        break;
      }
      case tsqlSQLCode: {
        NextToken();
        Expect(tsqlIntegerNumber);
        auto S = MakeElement<TSQLWhenSQLError>(W.get());
        S->ErrorCode = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
        W->Errors.Add(std::move(S));
        break;
      }
      default:
        RaiseExpectedOneOf({tsqlException, tsqlGDSCODE, tsqlSQLCode});
      }
      // Each case stops on the last token of its condition, so this single step reaches the comma
      // or DO. For SQLCODE 100, EXCEPTION E it runs once on 100 and once on E.
      NextToken();
    } while (FToken == tsqlCOMMA);
  }
  Consume(tsqlDO);
  W->Statement = ParseStatement(W.get());
  return W;
}

// The event is one token: a string sets EventName, an identifier sets ColName, and the other field
// is left alone.
std::unique_ptr<TSQLStatement> TSQLParser::ParsePostEvent(TSQLElement* Parent) {
  Consume(tsqlPostEvent);
  auto P = MakeElement<TSQLPostEventStatement>(Parent);
  if (FToken == tsqlString)
    P->EventName = FTokenText;
  else if (FToken == tsqlIdentifier)
    P->ColName = CreateIdentifier(P.get());
  else
    RaiseExpectedOneOf({tsqlString, tsqlIdentifier});
  NextToken();
  return P;
}

} // namespace kx
