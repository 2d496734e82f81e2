// The grammar of the data, transaction, call and privilege statements:
// INSERT, UPDATE, DELETE, COMMIT, ROLLBACK, EXECUTE PROCEDURE, SET GENERATOR,
// CONNECT, GRANT and REVOKE. INSERT, UPDATE, DELETE and EXECUTE PROCEDURE
// are also statements of procedure and trigger bodies.
#include "sql/SqlParser.h"

#include "sql/SqlTreeSchema.h"
#include "sql/SqlTreeStatements.h"

namespace kx {

using enum TSQLToken;
using enum TExpressionOption;

// --- data-modification statements ---

std::unique_ptr<TSQLInsertStatement> TSQLParser::ParseInsert(TSQLElement* Parent) {
  Consume(tsqlINSERT);
  Consume(tsqlINTO);
  Expect(tsqlIdentifier);
  auto I = MakeElement<TSQLInsertStatement>(Parent);
  I->TableName = CreateIdentifier(I.get());
  NextToken();
  if (FToken == tsqlBraceOpen) {
    // Fields is created only when a column list is written, so null means that the statement named
    // no columns.
    I->Fields = std::make_unique<TSQLElementList>();
    do {
      NextToken();
      I->Fields->Add(CreateIdentifier(I.get()));
      NextToken();
      ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
    } while (FToken != tsqlBraceClose);
    NextToken();
  }
  if (FToken == tsqlSELECT) {
    // The rows come either from a select or from a value list. ParseSelect already returns past
    // its last token, while the other branch still has to step over the closing parenthesis.
    I->SetSelect(ParseSelect(I.get(), {}));
  } else if (FToken == tsqlVALUES) {
    NextToken();
    std::unique_ptr<TSQLElementList> Values = ParseValueList(I.get(), {eoFieldValue});
    // "VALUES ()" keeps an empty list, so it still prints as a values source.
    if (!Values) Values = std::make_unique<TSQLElementList>();
    I->SetValues(std::move(Values));
    NextToken();
  } else {
    RaiseExpectedOneOf({tsqlSELECT, tsqlVALUES});
  }
  return I;
}

std::unique_ptr<TSQLUpdateStatement> TSQLParser::ParseUpdate(TSQLElement* Parent) {
  // Returns on the first token after the SET list or the WHERE condition. The search condition is
  // optional, so an UPDATE without one is accepted.
  Consume(tsqlUPDATE);
  Expect(tsqlIdentifier);
  auto U = MakeElement<TSQLUpdateStatement>(Parent);
  U->TableName = CreateIdentifier(U.get());
  NextToken();
  Expect(tsqlSET);
  TSQLUpdatePair* Last = nullptr;
  do {
    NextToken();
    Expect(tsqlIdentifier);
    auto P = MakeElement<TSQLUpdatePair>(U.get());
    auto Name = CreateIdentifier(P.get());
    NextToken();
    // A column may carry one qualifier, as in T.F = 1. The dot has to be read before the equals
    // sign is required.
    if (FToken == tsqlDOT) {
      NextToken();
      Expect(tsqlIdentifier);
      Name->AddPart(FTokenText, FTokenQuoted);
      NextToken();
    }
    Consume(tsqlEQ);
    P->FieldName = std::move(Name);
    P->Value = ParseExpression(P.get(), {eoFieldValue});
    // The expression parser stops after the value, so a comma here means another pair and any
    // other token ends the list.
    Last = U->Values.Add(std::move(P));
  } while (FToken == tsqlCOMMA);
  if (FToken == tsqlWHERE) {
    NextToken();
    U->WhereClause = ParseExpression(Last, {eoWhereClause});
  }
  return U;
}

std::unique_ptr<TSQLDeleteStatement> TSQLParser::ParseDelete(TSQLElement* Parent) {
  Consume(tsqlDELETE);
  Consume(tsqlFROM);
  Expect(tsqlIdentifier);
  auto D = MakeElement<TSQLDeleteStatement>(Parent);
  D->TableName = CreateIdentifier(D.get());
  NextToken();
  // An alias is read only as a plain name straight after the table; AS is not accepted here,
  // unlike in a FROM list.
  if (FToken == tsqlIdentifier) {
    D->AliasName = CreateIdentifier(D.get());
    NextToken();
  }
  if (FToken == tsqlWHERE) {
    NextToken();
    D->WhereClause = ParseExpression(D.get(), {eoWhereClause});
  }
  return D;
}

// --- transaction statements ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseCommit() {
  // The optional parts are tried once each in this order: WORK, TRANSACTION with a name, RELEASE,
  // RETAIN. A part written out of order is left unread for the caller.
  Consume(tsqlCommit);
  auto C = MakeElement<TSQLCommitStatement>(nullptr);
  if (FToken == tsqlWork) {
    C->Work = true;
    NextToken();
  }
  if (FToken == tsqlTransaction) {
    NextToken();
    C->TransactionName = CreateIdentifier(C.get());
    NextToken();
  }
  if (FToken == tsqlRelease) {
    C->Release = true;
    NextToken();
  }
  if (FToken == tsqlretain) {
    C->Retain = true;
    NextToken();
    // SNAPSHOT is read but not recorded, so COMMIT RETAIN SNAPSHOT and COMMIT RETAIN give the same
    // tree.
    if (FToken == tsqlSnapShot) NextToken();
  }
  return C;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseRollback() {
  // The order differs from COMMIT: the transaction name comes before WORK. RETAIN is not read
  // here.
  Consume(tsqlRollBack);
  auto R = MakeElement<TSQLRollBackStatement>(nullptr);
  if (FToken == tsqlTransaction) {
    NextToken();
    R->TransactionName = CreateIdentifier(R.get());
    NextToken();
  }
  if (FToken == tsqlWork) {
    R->Work = true;
    NextToken();
  }
  if (FToken == tsqlRelease) {
    R->Release = true;
    NextToken();
  }
  return R;
}

// --- calls and client statements ---

std::unique_ptr<TSQLExecuteProcedureStatement>
TSQLParser::ParseExecuteProcedure(TSQLElement* Parent) {
  Consume(tsqlExecute);
  Consume(tsqlProcedure);
  // The transaction name stands before the procedure name, when the statement node does not exist
  // yet. It is created without a parent and adopted below.
  std::unique_ptr<TSQLIdentifierName> Transaction;
  if (FToken == tsqlTransaction) {
    NextToken();
    Transaction = CreateIdentifier(nullptr);
    NextToken();
  }
  Expect(tsqlIdentifier);
  auto E = MakeElement<TSQLExecuteProcedureStatement>(Parent);
  E->ProcedureName = CreateIdentifier(E.get());
  if (Transaction) {
    Transaction->Parent = E.get();
    E->TransactionName = std::move(Transaction);
  }
  NextToken();
  // "p (select ...)" passes one sub-select without parentheses around the list.
  const bool InParentheses = FToken == tsqlBraceOpen && PeekToken() != tsqlSELECT;
  // In "P (1, 2)" the parenthesis belongs to the list and is skipped. In "P (SELECT ...)" it stays
  // current, so that the expression parser sees the sub-select whole.
  if (InParentheses) NextToken();
  // A call may have no arguments at all. The semicolon matters for calls inside procedure and
  // trigger bodies, where it ends the statement.
  if (FToken != tsqlEOF && FToken != tsqlSEMICOLON && FToken != tsqlReturningValues) {
    for (;;) {
      E->Params.Add(ParseExpression(E.get(), {eoFieldValue}));
      if (FToken == tsqlCOMMA) {
        NextToken();
        continue;
      }
      if (FToken == tsqlBraceClose) {
        // A closing parenthesis is accepted only if this method skipped the opening one, so "P 1,
        // 2)" is refused.
        if (!InParentheses) RaiseUnexpected();
        NextToken();
        break;
      }
      // Inside parentheses only a comma or the closing one may follow an argument. Without them,
      // the list has to run up to the end of the statement or the returning clause.
      if (InParentheses) RaiseExpectedOneOf({tsqlBraceClose});
      ExpectOneOf({tsqlEOF, tsqlSEMICOLON, tsqlReturningValues});
      break;
    }
  }
  if (FToken == tsqlReturningValues) {
    NextToken();
    const bool Parenthesised = FToken == tsqlBraceOpen;
    if (Parenthesised) NextToken();
    for (;;) {
      // The loop goes round while FToken is still on the comma, so the next pass steps over it
      // here. A colon before the name is dropped too: ":A, :B" and "A, B" store the same names.
      if (FToken == tsqlCOMMA) NextToken();
      if (FToken == tsqlCOLON) NextToken();
      E->OutParams.Add(CreateIdentifier(E.get()));
      NextToken();
      if (FToken != tsqlCOMMA) break;
    }
    // The closing parenthesis is demanded only when one was opened, so both written forms are
    // read.
    if (Parenthesised) Consume(tsqlBraceClose);
  }
  return E;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseSetGenerator() {
  Consume(tsqlSET);
  // SET TERM and the other client commands are no statements of this language.
  if (FToken != tsqlGenerator) RaiseUnexpected();
  Consume(tsqlGenerator);
  Expect(tsqlIdentifier);
  auto G = MakeElement<TSQLSetGeneratorStatement>(nullptr);
  G->ObjectName = CreateIdentifier(G.get());
  NextToken();
  Consume(tsqlTo);
  // The new value has to be a literal; expressions are not read. It is narrowed to 32 bits when
  // stored.
  Expect(tsqlIntegerNumber);
  G->NewValue = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
  NextToken();
  return G;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseConnect() {
  Consume(tsqlConnect);
  Expect(tsqlString);
  auto C = MakeElement<TSQLConnectStatement>(nullptr);
  C->DatabaseName = FTokenText;
  NextToken();
  // Each option is asked for once, in the order user, password, role, cache. One that comes out of
  // turn stays unread.
  ParseOptionalText(tsqlUSER, C->UserName);
  ParseOptionalText(tsqlPassword, C->Password);
  ParseOptionalText(tsqlROLE, C->Role);
  if (FToken == tsqlCache) {
    NextToken();
    Expect(tsqlIntegerNumber);
    C->Cache = IntegerOrZero();
    NextToken();
  }
  return C;
}

// --- privileges ---

void TSQLParser::ParseRoleNames(TSQLElementList& Roles, TSQLElement* Parent) {
  for (;;) {
    // The comma that kept the loop going is still current and is stepped over here.
    if (FToken == tsqlCOMMA) NextToken();
    Roles.Add(CreateIdentifier(Parent));
    NextToken();
    if (FToken != tsqlCOMMA) break;
  }
}

// Reads the TO list of a grant or the FROM list of a revoke. Kinds says which grantees the
// statement allows, and the caller must leave FToken on TO or FROM, because it is consumed here.
void TSQLParser::ParseGrantees(TSQLGrantStatement& G, TGranteeKinds Kinds, bool Revoke) {
  Consume(Revoke ? tsqlFROM : tsqlTo);
  TSQLTokens First{tsqlIdentifier, tsqlUSER};
  if (Kinds.Objects)
    First.Include(tsqlProcedure).Include(tsqlPublic).Include(tsqlTrigger).Include(tsqlVIEW);
  if (Kinds.Public) First.Include(tsqlPublic);
  if (Kinds.Groups) First.Include(tsqlGROUP);
  // This set guards only the first grantee and lets the error list what is possible. Grantees
  // after a comma are checked by the switch below, so a new kind has to be added in both places.
  ExpectOneOf(First);
  for (;;) {
    if (FToken == tsqlCOMMA) NextToken();
    std::unique_ptr<TSQLGrantee> E;
    // The kind word is read past, then the name is required.
    auto Named = [&]<class T>(bool Allowed) {
      if (!Allowed) RaiseUnexpected();
      NextToken();
      Expect(tsqlIdentifier);
      E = MakeElement<T>(&G);
    };
    switch (FToken) {
    // A plain name and USER followed by a name produce the same node class.
    case tsqlIdentifier:
      E = MakeElement<TSQLUserGrantee>(&G);
      break;
    case tsqlUSER:
      // T occurs in no parameter of the lambda, so it cannot be deduced and has to be given
      // through operator().
      Named.operator()<TSQLUserGrantee>(true);
      break;
    case tsqlGROUP:
      Named.operator()<TSQLGroupGrantee>(Kinds.Groups);
      break;
    case tsqlProcedure:
      Named.operator()<TSQLProcedureGrantee>(Kinds.Objects);
      break;
    case tsqlTrigger:
      Named.operator()<TSQLTriggerGrantee>(Kinds.Objects);
      break;
    case tsqlVIEW:
      Named.operator()<TSQLViewGrantee>(Kinds.Objects);
      break;
    case tsqlPublic:
      // PUBLIC is allowed by either flag, matching the two places that add it to First. No name
      // follows it.
      if (!Kinds.Public && !Kinds.Objects) RaiseUnexpected();
      E = MakeElement<TSQLPublicGrantee>(&G);
      break;
    default:
      RaiseUnexpected();
    }
    // Every accepted case leaves FToken on the token to store: the name after a kind word, or the
    // word PUBLIC itself.
    E->AddPart(FTokenText, FTokenQuoted);
    G.Grantees.Add(std::move(E));
    NextToken();
    if (FToken != tsqlCOMMA) break;
  }
}

void TSQLParser::ParseTablePrivileges(TSQLTableGrantStatement& G, bool Revoke) {
  // ALL stands alone and cannot be mixed with single privileges. The word PRIVILEGES after it is
  // optional and is not recorded.
  if (FToken == tsqlALL) {
    G.Privileges.Add(MakeElement<TSQLAllPrivilege>(&G));
    NextToken();
    if (FToken == tsqlPrivileges) NextToken();
  } else {
    do {
      if (FToken == tsqlCOMMA) NextToken();
      switch (FToken) {
      case tsqlDELETE:
        G.Privileges.Add(MakeElement<TSQLDeletePrivilege>(&G));
        NextToken();
        break;
      case tsqlINSERT:
        G.Privileges.Add(MakeElement<TSQLInsertPrivilege>(&G));
        NextToken();
        break;
      case tsqlSELECT:
        G.Privileges.Add(MakeElement<TSQLSelectPrivilege>(&G));
        NextToken();
        break;
      case tsqlUPDATE:
      case tsqlReferences: {
        // UPDATE and REFERENCES may be limited to columns, so they share this path. Columns stays
        // null when no parenthesis follows: "UPDATE (A, B)" stores two names, plain "UPDATE"
        // stores no list.
        std::unique_ptr<TSQLColumnPrivilege> P;
        if (FToken == tsqlUPDATE)
          P = MakeElement<TSQLUpdatePrivilege>(&G);
        else
          P = MakeElement<TSQLReferencePrivilege>(&G);
        NextToken();
        if (FToken == tsqlBraceOpen) {
          NextToken();
          P->Columns = std::make_unique<TSQLElementList>();
          for (;;) {
            P->Columns->Add(CreateIdentifier(P.get()));
            NextToken();
            ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
            if (FToken == tsqlBraceClose) break;
            NextToken();
          }
          NextToken();
        }
        G.Privileges.Add(std::move(P));
        break;
      }
      default:
        RaiseExpectedOneOf({tsqlDELETE, tsqlINSERT, tsqlReferences, tsqlSELECT, tsqlUPDATE});
      }
    } while (FToken == tsqlCOMMA);
  }
  Consume(tsqlON);
  G.TableName = CreateIdentifier(&G);
  NextToken();
  ParseGrantees(G, {.Objects = true, .Groups = true, .Public = true}, Revoke);
  // Only a grant reads WITH GRANT OPTION here. For a revoke the same flag was already set by
  // ParseGrantOrRevoke from the leading GRANT OPTION FOR.
  if (!Revoke && FToken == tsqlWITH) {
    NextToken();
    Consume(tsqlGrant);
    Consume(tsqlOption);
    G.GrantOption = true;
  }
}

// The token after the verb selects the form: a name starts a list of roles, EXECUTE a procedure
// privilege, and a privilege word a table privilege. The revoke nodes convert to their grant
// counterparts, so the same code fills both.
std::unique_ptr<TSQLStatement> TSQLParser::ParseGrantOrRevoke(bool Revoke) {
  Consume(Revoke ? tsqlrevoke : tsqlGrant);
  switch (FToken) {
  case tsqlIdentifier: {
    std::unique_ptr<TSQLRoleGrantStatement> G;
    if (Revoke)
      G = MakeElement<TSQLRoleRevokeStatement>(nullptr);
    else
      G = MakeElement<TSQLRoleGrantStatement>(nullptr);
    ParseRoleNames(G->Roles, G.get());
    // This only checks the word; ParseGrantees consumes it, so it must not be consumed here.
    Expect(Revoke ? tsqlFROM : tsqlTo);
    ParseGrantees(*G, {.Public = true}, Revoke);
    if (!Revoke && FToken == tsqlWITH) {
      NextToken();
      Consume(tsqlAdmin);
      Consume(tsqlOption);
      G->AdminOption = true;
    }
    return G;
  }
  case tsqlGrant:
    // REVOKE GRANT OPTION FOR falls through to the table branch. GRANT followed by GRANT leaves
    // the switch and reaches the error at the end.
    if (!Revoke) break;
    [[fallthrough]];
  case tsqlALL:
  case tsqlDELETE:
  case tsqlINSERT:
  case tsqlReferences:
  case tsqlSELECT:
  case tsqlUPDATE: {
    std::unique_ptr<TSQLTableGrantStatement> G;
    if (Revoke)
      G = MakeElement<TSQLTableRevokeStatement>(nullptr);
    else
      G = MakeElement<TSQLTableGrantStatement>(nullptr);
    // Only a revoke can get here with GRANT current. On a revoke node GrantOption therefore says
    // that GRANT OPTION FOR was written.
    if (FToken == tsqlGrant) {
      Consume(tsqlGrant);
      Consume(tsqlOption);
      Consume(tsqlFOR);
      G->GrantOption = true;
    }
    ParseTablePrivileges(*G, Revoke);
    return G;
  }
  case tsqlExecute: {
    Consume(tsqlExecute);
    Consume(tsqlON);
    Consume(tsqlProcedure);
    Expect(tsqlIdentifier);
    std::unique_ptr<TSQLProcedureGrantStatement> G;
    if (Revoke)
      G = MakeElement<TSQLProcedureRevokeStatement>(nullptr);
    else
      G = MakeElement<TSQLProcedureGrantStatement>(nullptr);
    G->ProcedureName = CreateIdentifier(G.get());
    NextToken();
    // Groups is left unset, so GROUP is refused for procedures although table privileges accept
    // it.
    ParseGrantees(*G, {.Objects = true, .Public = true}, Revoke);
    if (FToken == tsqlWITH) {
      NextToken();
      Consume(tsqlGrant);
      Consume(tsqlOption);
      G->GrantOption = true;
    }
    return G;
  }
  default:
    break;
  }
  // Reached only when no form matched. The set mirrors the case labels above and has to change
  // with them, or the message will list the wrong words.
  TSQLTokens Starts{tsqlIdentifier, tsqlALL,        tsqlDELETE, tsqlExecute,
                    tsqlINSERT,     tsqlReferences, tsqlSELECT, tsqlUPDATE};
  if (Revoke) Starts.Include(tsqlGrant);
  RaiseExpectedOneOf(Starts);
}

} // namespace kx
