// The SELECT grammar of the parser: WITH lists, select lists with their row
// limits, FROM lists and joins, grouping, unions, plans and ordering.
#include "sql/SqlParser.h"

#include "base/Utf8.h"

namespace kx {

using enum TSQLToken;
using enum TSelectFlag;

// On entry FToken is WITH or SELECT; on return it is the first token the statement did not use.
// The clauses are tried once each in this fixed order, so one written out of place stays unread
// and is left to the caller.
std::unique_ptr<TSQLSelectStatement> TSQLParser::ParseSelect(TSQLElement* Parent,
                                                             TSelectFlags Flags) {
  TDepthGuard Guard(*this);
  auto S = MakeElement<TSQLSelectStatement>(Parent);
  if (FToken == tsqlWITH) S->With = ParseWith(S.get());
  Expect(tsqlSELECT);
  // ParseSelectList starts by stepping over the current token, so the token just before the list
  // has to stay current here. That is why the transaction word is only peeked at, and why no
  // NextToken follows the transaction name.
  if (PeekToken() == tsqlTransaction) {
    Consume(tsqlSELECT);
    NextToken();
    S->TransactionName = CreateIdentifier(S.get());
  }
  ParseSelectList(*S, Flags);
  ParseFromList(*S);
  if (FToken == tsqlWHERE) {
    NextToken();
    S->Where = ParseExpression(S.get(), {TExpressionOption::eoWhereClause});
  }
  if (FToken == tsqlGROUP) ParseGroupBy(*S);
  if (FToken == tsqlHAVING) {
    // The check comes before HAVING is consumed, and it relies on ParseGroupBy having already
    // filled GroupBy.
    if (S->GroupBy.Empty()) RaiseError("HAVING without GROUP BY clause not allowed");
    NextToken();
    S->Having = ParseExpression(S.get(), {TExpressionOption::eoHaving});
  }
  if (FToken == tsqlUNION) {
    NextToken();
    if (FToken == tsqlALL) {
      S->UnionAll = true;
      NextToken();
    }
    // Unions nest to the right: in A UNION B UNION C, A holds B and B holds C, while UnionAll sits
    // on the select to the left of the word. The caller's flags are passed on, so a singleton
    // select also refuses * in its union members.
    S->Union = ParseSelect(S.get(), Flags + sfUnion);
    // Only list entries are counted and * is one entry, so "SELECT A, B" against "SELECT C" fails
    // with 2 <> 1. B was already compared with C inside the recursive call, so each level checks
    // just its direct neighbour.
    if (S->Fields.Count() != S->Union->Fields.Count())
      RaiseError("Field count mismatch in select union : " + std::to_string(S->Fields.Count()) +
                 " <> " + std::to_string(S->Union->Fields.Count()));
  }
  if (FToken == tsqlPlan) {
    NextToken();
    S->Plan = ParsePlan(S.get());
  }
  // ORDER BY and FOR UPDATE belong to the union as a whole. A member parsed with sfUnion leaves
  // those words current, the recursion unwinds, and the outermost select picks them up. PLAN, read
  // above, has no such test and can belong to a member.
  if (!Flags.Contains(sfUnion)) {
    if (FToken == tsqlORDER) ParseOrderBy(*S);
    if (FToken == tsqlFOR) S->ForUpdate = ParseForUpdate(S.get());
  }
  // Without sfInto the word INTO is left unread. ParseInto does its own step past the current
  // token, so INTO must not be consumed here.
  if (Flags.Contains(sfInto) && FToken == tsqlINTO) {
    S->Into = std::make_unique<TSQLElementList>();
    ParseInto(S.get(), *S->Into);
  }
  return S;
}

// Enters on WITH and returns with FToken on the SELECT of the main query, which ParseSelect
// expects next.
std::unique_ptr<TSQLWithSelectStatement> TSQLParser::ParseWith(TSQLElement* Parent) {
  auto W = MakeElement<TSQLWithSelectStatement>(Parent);
  NextToken();
  if (FToken == tsqlRecursive) {
    W->Recursive = true;
    NextToken();
  }
  for (;;) {
    Expect(tsqlIdentifier);
    auto E = MakeElement<TSQLWithSelectElement>(W.get());
    E->Name->AddPart(FTokenText, FTokenQuoted);
    Stamp(*E->Name);
    NextToken();
    if (FToken == tsqlBraceOpen) {
      // The NextToken at the top steps over the opening parenthesis on the first pass and over a
      // comma on later ones. CreateIdentifier does not advance, so each name needs its own step
      // after it.
      do {
        NextToken();
        E->Columns.Add(CreateIdentifier(E.get()));
        NextToken();
        ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
      } while (FToken != tsqlBraceClose);
      NextToken();
    }
    Consume(tsqlAs);
    Consume(tsqlBraceOpen);
    Expect(tsqlSELECT);
    E->Select = ParseSelect(E.get(), {});
    Consume(tsqlBraceClose);
    W->Elements.Add(std::move(E));
    // After an element only a comma or the main SELECT may follow. A comma is skipped below so
    // that the next pass starts on a name.
    ExpectOneOf({tsqlCOMMA, tsqlSELECT});
    if (FToken != tsqlCOMMA) break;
    NextToken();
  }
  return W;
}

// Enters on FIRST or SKIP and leaves FToken after the number. Only an integer literal is accepted,
// not an expression or a parameter.
int64_t TSQLParser::ParseRowLimit() {
  NextToken();
  Expect(tsqlIntegerNumber);
  int64_t Value = SQLTokenToInteger(FTokenText, 32);
  NextToken();
  return Value;
}

// Enters on the token before the list and returns on FROM, which ParseFromList consumes. A field
// followed by anything but a comma or FROM is an error, so a select without FROM does not parse.
void TSQLParser::ParseSelectList(TSQLSelectStatement& S, TSelectFlags Flags) {
  bool First = true;
  do {
    NextToken();
    // DISTINCT, ALL, FIRST and SKIP are looked for only ahead of the first field, not after each
    // comma.
    if (First) {
      First = false;
      // Firebird writes the row limits before DISTINCT; the opposite order
      // is read too and gives the same tree.
      auto Quantifier = [&] {
        // The lambda runs before and after the row limits, and this test lets only one of the runs
        // take a word. "DISTINCT FIRST 5 A" and "FIRST 5 DISTINCT A" both set Distinct and a limit
        // of 5.
        if (S.Distinct || S.All) return;
        if (FToken == tsqlDISTINCT)
          S.Distinct = true;
        else if (FToken == tsqlALL)
          S.All = true;
        else
          return;
        NextToken();
      };
      Quantifier();
      if (FToken == tsqlFIRST) {
        auto F = MakeElement<TSQLSelectFirstElement>(&S);
        F->Value = ParseRowLimit();
        S.First = std::move(F);
      }
      if (FToken == tsqlSKIP) {
        auto K = MakeElement<TSQLSelectSkipElement>(&S);
        K->Value = ParseRowLimit();
        S.Skip = std::move(K);
      }
      Quantifier();
    }
    if (FToken == tsqlMUL) {
      if (Flags.Contains(sfSingleTon)) RaiseError("* not allowed in singleton select");
      S.Fields.Add(MakeElement<TSQLSelectAsterisk>(&S));
      NextToken();
    } else {
      auto F = MakeElement<TSQLSelectField>(&S);
      F->Expression = ParseExpression(F.get(), {TExpressionOption::eoSelectvalue});
      // AS is optional: "A B" and "A AS B" build the same field, and the tree does not record
      // which was written.
      if (FToken == tsqlIdentifier || FToken == tsqlAs) {
        if (FToken == tsqlAs) NextToken();
        F->AliasName = CreateIdentifier(F.get());
        NextToken();
      }
      S.Fields.Add(std::move(F));
    }
    ExpectOneOf({tsqlCOMMA, tsqlFROM});
  } while (FToken != tsqlFROM);
}

void TSQLParser::ParseFromList(TSQLSelectStatement& S) {
  Consume(tsqlFROM);
  for (;;) {
    S.Tables.Add(ParseTableReference(&S));
    if (FToken != tsqlCOMMA) break;
    NextToken();
  }
}

// Reads one operand (a sub-select, a parenthesised reference or a name), then wraps it in a join
// node for each join that follows. Returns on the first token after the last join condition.
std::unique_ptr<TSQLTableReference> TSQLParser::ParseTableReference(TSQLElement* Parent) {
  TDepthGuard Guard(*this);
  std::unique_ptr<TSQLTableReference> R;
  if (FToken == tsqlBraceOpen) {
    NextToken();
    // A parenthesis can open a sub-select or merely group a join; the token after it decides. The
    // alias of a sub-select is read without a test, unlike that of a plain table, where it is
    // optional.
    if (FToken == tsqlSELECT) {
      auto D = MakeElement<TSQLSelectTableReference>(Parent);
      D->Select = ParseSelect(D.get(), {});
      Consume(tsqlBraceClose);
      if (FToken == tsqlAs) NextToken();
      D->AliasName = CreateIdentifier(D.get());
      NextToken();
      R = std::move(D);
    } else {
      // The recursive call reads the joins inside the parentheses, so "(A JOIN B ON X) JOIN C ON
      // Y" returns here with the first join complete, ready to become the left side of the second.
      R = ParseTableReference(Parent);
      Consume(tsqlBraceClose);
    }
  } else {
    auto T = MakeElement<TSQLSimpleTableReference>(Parent);
    T->ObjectName = CreateIdentifier(T.get());
    NextToken();
    if (FToken == tsqlBraceOpen) {
      T->Params = ParseValueList(T.get(), {TExpressionOption::eoParamValue});
      // ParseValueList stops on the closing parenthesis, so it is stepped over here.
      NextToken();
    }
    if (FToken == tsqlIdentifier || FToken == tsqlAs) {
      if (FToken == tsqlAs) NextToken();
      T->AliasName = CreateIdentifier(T.get());
      NextToken();
    }
    R = std::move(T);
  }
  static const TSQLTokens JoinWords{tsqlFULL, tsqlINNER, tsqlJOIN, tsqlLEFT, tsqlOUTER, tsqlRIGHT};
  while (JoinWords.Contains(FToken)) {
    // Joins nest to the left, one tree level per join.
    Guard.Deeper();
    auto J = MakeElement<TSQLJoinTableReference>(Parent);
    // R was created under the outer Parent. It must be pointed at the join before the move,
    // because R is empty afterwards.
    R->Parent = J.get();
    J->Left = std::move(R);
    switch (FToken) {
    case tsqlFULL:
      J->JoinType = TSQLJoinType::jtFullOuter;
      break;
    case tsqlINNER:
      J->JoinType = TSQLJoinType::jtInner;
      break;
    case tsqlLEFT:
      J->JoinType = TSQLJoinType::jtLeft;
      break;
    case tsqlRIGHT:
      J->JoinType = TSQLJoinType::jtRight;
      break;
    // A bare JOIN gets jtNone, which keeps it apart from a written INNER JOIN.
    default:
      J->JoinType = TSQLJoinType::jtNone;
      break;
    }
    if (FToken != tsqlJOIN) {
      NextToken();
      if (FToken == tsqlOUTER) {
        if (FPreviousToken != tsqlFULL && FPreviousToken != tsqlLEFT && FPreviousToken != tsqlRIGHT)
          RaiseError("OUTER without preceding LEFT, RIGHT or FULL");
        NextToken();
      }
    }
    Consume(tsqlJOIN);
    // The right side is a full table reference and takes the joins that follow it directly. In "A
    // JOIN B ON X JOIN C ON Y" it stops at ON and the loop nests left; in "A JOIN B JOIN C ON X ON
    // Y" it returns B JOIN C ON X, and ON Y is left for the outer join.
    J->Right = ParseTableReference(J.get());
    Consume(tsqlON);
    J->JoinClause = ParseExpression(J.get(), {TExpressionOption::eoJoin});
    R = std::move(J);
  }
  return R;
}

void TSQLParser::ParseGroupBy(TSQLSelectStatement& S) {
  Consume(tsqlGROUP);
  Expect(tsqlBY);
  // Group keys are names with at most one qualifier, as in T.F. Positions and expressions are not
  // read here, unlike the numbers ORDER BY takes.
  do {
    NextToken();
    auto Id = CreateIdentifier(&S);
    NextToken();
    if (FToken == tsqlDOT) {
      NextToken();
      Expect(tsqlIdentifier);
      Id->AddPart(FTokenText, FTokenQuoted);
      NextToken();
    }
    S.GroupBy.Add(std::move(Id));
  } while (FToken == tsqlCOMMA);
}

void TSQLParser::ParseOrderBy(TSQLSelectStatement& S) {
  Consume(tsqlORDER);
  Expect(tsqlBY);
  do {
    NextToken();
    auto O = MakeElement<TSQLOrderByElement>(&S);
    if (FToken == tsqlIdentifier) {
      auto Id = CreateIdentifier(O.get());
      // The dot is peeked at so that FToken stays on the last token of the key. The NextToken
      // shared by names and numbers below then steps past either kind.
      if (PeekToken() == tsqlDOT) {
        NextToken();
        NextToken();
        Expect(tsqlIdentifier);
        Id->AddPart(FTokenText, FTokenQuoted);
      }
      O->Field = std::move(Id);
    } else if (FToken == tsqlIntegerNumber) {
      // A number is kept as a literal: "ORDER BY 2 DESC" stores the value 2 and does not look up
      // the field in the select list.
      auto L = MakeElement<TSQLIntegerLiteral>(O.get());
      L->Value = SQLTokenToInteger(FTokenText, 32);
      O->Field = std::move(L);
    } else {
      RaiseExpectedOneOf({tsqlIdentifier, tsqlIntegerNumber});
    }
    NextToken();
    if (FToken == tsqlCOLLATE) {
      NextToken();
      Expect(tsqlIdentifier);
      auto C = MakeElement<TSQLIdentifierName>(O.get());
      C->AddPart(FTokenText, FTokenQuoted);
      O->Collation = std::move(C);
      NextToken();
    }
    switch (FToken) {
    case tsqlASC:
    case tsqlASCENDING:
      O->OrderBy = TSQLOrderDirection::obAscending;
      NextToken();
      break;
    case tsqlDESC:
    case tsqlDESCENDING:
      O->OrderBy = TSQLOrderDirection::obDescending;
      NextToken();
      break;
    // With no direction word OrderBy keeps the value the element was created with.
    default:
      break;
    }
    S.OrderBy.Add(std::move(O));
  } while (FToken == tsqlCOMMA);
}

// Recursive: an expression holds items, and each item is a table plan or another expression. Both
// branches must end on their own last token, because the NextToken at the end steps past it.
std::unique_ptr<TSQLSelectPlan> TSQLParser::ParsePlan(TSQLElement* Parent) {
  TDepthGuard Guard(*this);
  std::unique_ptr<TSQLSelectPlan> Result;
  if (FToken == tsqlIdentifier) {
    // A table item is legal only inside an expression, and the class of Parent tells the two cases
    // apart. "PLAN T NATURAL" is refused, while "PLAN (T NATURAL)" parses.
    if (!dynamic_cast<TSQLSelectPlanExpr*>(Parent))
      RaiseExpectedOneOf({tsqlJOIN, tsqlMERGE, tsqlSORT});
    // The table name comes before the word that decides the plan class, so it is made without a
    // parent and adopted once P exists.
    auto Table = MakeElement<TSQLIdentifierName>(nullptr);
    Table->AddPart(FTokenText, FTokenQuoted);
    NextToken();
    std::unique_ptr<TSQLSelectPlanItem> P;
    if (FToken == tsqlINDEX) {
      auto I = MakeElement<TSQLSelectIndexedPlan>(Parent);
      NextToken();
      Expect(tsqlBraceOpen);
      do {
        NextToken();
        I->Indexes.Add(CreateIdentifier(I.get()));
        NextToken();
        ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
      } while (FToken != tsqlBraceClose);
      P = std::move(I);
    } else if (FToken == tsqlNatural) {
      P = MakeElement<TSQLSelectNaturalPlan>(Parent);
    } else if (FToken == tsqlORDER) {
      auto O = MakeElement<TSQLSelectOrderedPlan>(Parent);
      NextToken();
      O->OrderIndex = CreateIdentifier(O.get());
      P = std::move(O);
    } else {
      RaiseExpectedOneOf({tsqlINDEX, tsqlNatural, tsqlORDER});
    }
    Table->Parent = P.get();
    P->TableName = std::move(Table);
    Result = std::move(P);
  } else if (FToken == tsqlBraceOpen || FToken == tsqlJOIN || FToken == tsqlMERGE ||
             FToken == tsqlSORT) {
    auto E = MakeElement<TSQLSelectPlanExpr>(Parent);
    // A bare parenthesis counts as a join, so "PLAN (T NATURAL)" gives a pjtJoin expression with
    // one item.
    E->JoinType = FToken == tsqlMERGE  ? TPlanJoinType::pjtMerge
                  : FToken == tsqlSORT ? TPlanJoinType::pjtSort
                                       : TPlanJoinType::pjtJoin;
    if (FToken != tsqlBraceOpen) NextToken();
    Expect(tsqlBraceOpen);
    do {
      NextToken();
      E->Items.Add(ParsePlan(E.get()));
      ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
    } while (FToken != tsqlBraceClose);
    Result = std::move(E);
  } else {
    RaiseExpectedOneOf({tsqlIdentifier, tsqlJOIN, tsqlMERGE, tsqlSORT});
  }
  NextToken();
  return Result;
}

// The list is never null on return, so a null ForUpdate on the select means the clause was absent
// and an empty list means it named no columns.
std::unique_ptr<TSQLElementList> TSQLParser::ParseForUpdate(TSQLElement* Parent) {
  Consume(tsqlFOR);
  Expect(tsqlUPDATE);
  auto List = std::make_unique<TSQLElementList>();
  NextToken();
  // Firebird writes FOR UPDATE [OF column, ...]; OF is no keyword of ours.
  if (FToken == tsqlEOF || FToken == tsqlSEMICOLON) return List;
  // OF is recognised in either case but only unquoted, so a column named "OF" in quotes is still
  // read as a column.
  if (FToken == tsqlIdentifier && !FTokenQuoted && AsciiUpperCase(FTokenText) == "OF") NextToken();
  for (;;) {
    List->Add(CreateIdentifier(Parent));
    NextToken();
    if (FToken != tsqlCOMMA) break;
    NextToken();
  }
  return List;
}

void TSQLParser::ParseInto(TSQLElement* Parent, TSQLElementList& List) {
  do {
    NextToken();
    // The colon is optional and not kept: "INTO :A, :B" and "INTO A, B" give the same list.
    if (FToken == tsqlCOLON) NextToken();
    List.Add(CreateIdentifier(Parent));
    NextToken();
  } while (FToken == tsqlCOMMA);
}

} // namespace kx
