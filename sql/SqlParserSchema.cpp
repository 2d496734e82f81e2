// The grammar of the schema statements: CREATE and ALTER of every object
// kind (procedures and triggers have a file of their own), DROP, DECLARE
// EXTERNAL FUNCTION, and the column definitions, constraints and database
// files they contain.
#include "sql/SqlParser.h"

#include "sql/SqlTreeSchema.h"

namespace kx {

using enum TSQLToken;
using enum TExpressionOption;
using enum TParseTypeFlag;

namespace {

// The tokens that start a table constraint, and a column constraint.
const TSQLTokens TableConstraintStarts{tsqlCONSTRAINT, tsqlCHECK, tsqlFOREIGN, tsqlPRIMARY,
                                       tsqlUNIQUE};

// Attaches a name read before the element it names was made.
template <class T>
void Attach(std::unique_ptr<TSQLIdentifierName>& Field, std::unique_ptr<TSQLIdentifierName> Name,
            T* Owner) {
  // An unnamed constraint passes null here, and its name field then stays empty.
  if (!Name) return;
  // The name was made with a null parent because its owner did not exist yet, so the link is set
  // here before ownership moves to the field.
  Name->Parent = Owner;
  Field = std::move(Name);
}

} // namespace

// Steps onto the word for the object kind and leaves it current, so the chosen method starts on
// that word. ParseIndex relies on this to see UNIQUE or a direction, and the database methods to
// tell SCHEMA from DATABASE.
std::unique_ptr<TSQLStatement> TSQLParser::ParseCreateOrAlter(bool Alter) {
  NextToken();
  switch (FToken) {
  case tsqlASCENDING:
  case tsqlDESCENDING:
  case tsqlINDEX:
  case tsqlUNIQUE:
    // ALTER UNIQUE and ALTER ASCENDING also arrive here, and are refused inside ParseIndex, which
    // wants INDEX at once when altering.
    return ParseIndex(Alter);
  case tsqlDomain:
    return ParseDomain(Alter);
  case tsqlDatabase:
  case tsqlSchema:
    return Alter ? ParseAlterDatabase() : ParseCreateDatabase();
  case tsqlException:
    return ParseException(Alter);
  case tsqlGenerator:
    return ParseGenerator(Alter);
  case tsqlProcedure:
    return ParseProcedure(Alter);
  case tsqlROLE:
    return ParseRole(Alter);
  case tsqlShadow:
    return ParseCreateShadow(Alter);
  case tSQLTABLE:
    return Alter ? ParseAlterTable() : ParseCreateTable();
  case tsqlTrigger:
    return ParseTrigger(Alter);
  case tsqlVIEW:
    return ParseView(Alter);
  default:
    RaiseError("Expected database object type. Got: '" + FTokenText + "'");
  }
}

// --- generators, roles, exceptions ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseGenerator(bool Alter) {
  NextToken();
  Expect(tsqlIdentifier);
  // The name is checked first, so ALTER GENERATOR with no name reports the missing identifier and
  // only a named one gets this message.
  if (Alter) RaiseError("Alter generator statement unknown");
  auto G = MakeElement<TSQLCreateGeneratorStatement>(nullptr);
  G->ObjectName = CreateIdentifier(G.get());
  NextToken();
  return G;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseRole(bool Alter) {
  if (Alter) RaiseUnexpected();
  NextToken();
  Expect(tsqlIdentifier);
  auto R = MakeElement<TSQLCreateRoleStatement>(nullptr);
  R->ObjectName = CreateIdentifier(R.get());
  NextToken();
  return R;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseException(bool Alter) {
  NextToken();
  Expect(tsqlIdentifier);
  // The ALTER class can be held by this pointer because it derives from the CREATE class; both
  // carry a name and a message text.
  std::unique_ptr<TSQLCreateExceptionStatement> E;
  if (Alter)
    E = MakeElement<TSQLAlterExceptionStatement>(nullptr);
  else
    E = MakeElement<TSQLCreateExceptionStatement>(nullptr);
  E->ObjectName = CreateIdentifier(E.get());
  NextToken();
  Expect(tsqlString);
  E->ExceptionMessage = MakeElement<TSQLStringLiteral>(E.get());
  E->ExceptionMessage->Value = FTokenText;
  NextToken();
  return E;
}

// --- domains ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseDomain(bool Alter) {
  NextToken();
  Expect(tsqlIdentifier);
  if (!Alter) {
    auto D = MakeElement<TSQLCreateDomainStatement>(nullptr);
    D->ObjectName = CreateIdentifier(D.get());
    // ParseTypeDefinition steps off the current token before reading the type. That token may be
    // the domain name or the optional AS, so AS is made current only when it is there: D AS
    // INTEGER and D INTEGER both end up reading INTEGER.
    if (PeekToken() == tsqlAs) NextToken();
    D->TypeDefinition = ParseTypeDefinition(D.get(), {});
    return D;
  }
  // Which statement class to make depends on the word after the name, so the name is kept without
  // a parent until Attach hands it over below.
  auto Name = CreateIdentifier(nullptr);
  NextToken();
  std::unique_ptr<TSQLAlterDomainStatement> A;
  // Tells whether the chosen clause stopped on its own last token. The rename, DROP and SET
  // DEFAULT cases do, and need the final NextToken; the ADD and TYPE cases have already moved past
  // their end and clear the flag, or one token too many would be skipped.
  bool ReadPast = true;
  switch (FToken) {
  case tsqlIdentifier: {
    auto R = MakeElement<TSQLAlterDomainRenameStatement>(nullptr);
    R->NewName = CreateIdentifier(R.get());
    A = std::move(R);
    break;
  }
  case tsqlDROP:
    NextToken();
    if (FToken == tsqlCONSTRAINT)
      A = MakeElement<TSQLAlterDomainDropCheckStatement>(nullptr);
    else if (FToken == tsqlDEFAULT)
      A = MakeElement<TSQLAlterDomainDropDefaultStatement>(nullptr);
    else
      RaiseUnexpected();
    break;
  case tsqlSET: {
    NextToken();
    Expect(tsqlDEFAULT);
    NextToken();
    auto S = MakeElement<TSQLAlterDomainSetDefaultStatement>(nullptr);
    S->DefaultValue = ParseLiteral(S.get());
    A = std::move(S);
    break;
  }
  case tsqlAdd: {
    NextToken();
    // The word CONSTRAINT is optional and leaves no trace in the tree: ADD CONSTRAINT CHECK and
    // ADD CHECK give the same statement. No constraint name is taken here.
    if (FToken == tsqlCONSTRAINT) NextToken();
    Expect(tsqlCHECK);
    auto C = MakeElement<TSQLAlterDomainAddCheckStatement>(nullptr);
    C->Check = ParseCheckConstraint(C.get(), false);
    A = std::move(C);
    ReadPast = false;
    break;
  }
  case tsqlType: {
    auto T = MakeElement<TSQLAlterDomainTypeStatement>(nullptr);
    // TYPE is still current, as ParseTypeDefinition does the step onto the type.
    T->NewType = ParseTypeDefinition(T.get(), {ptfAlterDomain});
    A = std::move(T);
    ReadPast = false;
    break;
  }
  default:
    RaiseExpectedOneOf({tsqlIdentifier, tsqlAdd, tsqlDROP, tsqlSET, tsqlType});
  }
  Attach(A->ObjectName, std::move(Name), A.get());
  if (ReadPast) NextToken();
  return A;
}

// Entered on CHECK and left past the closing brace. Columns is false for a domain's check and true
// for both table and column constraints, where it adds eoTableConstraint to the expression
// options.
std::unique_ptr<TSQLExpression> TSQLParser::ParseCheckConstraint(TSQLElement* Parent,
                                                                 bool Columns) {
  NextToken();
  Consume(tsqlBraceOpen);
  TExpressionOptions Options{eoCheckConstraint};
  if (Columns) Options = Options + eoTableConstraint;
  auto E = ParseExpression(Parent, Options);
  Consume(tsqlBraceClose);
  return E;
}

// --- indexes and views ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseIndex(bool Alter) {
  if (Alter) {
    Consume(tsqlINDEX);
    Expect(tsqlIdentifier);
    auto A = MakeElement<TSQLAlterIndexStatement>(nullptr);
    A->ObjectName = CreateIdentifier(A.get());
    NextToken();
    ExpectOneOf({tsqlActive, tsqlInactive});
    A->Inactive = FToken == tsqlInactive;
    NextToken();
    return A;
  }
  auto C = MakeElement<TSQLCreateIndexStatement>(nullptr);
  // UNIQUE has to come before the direction. CREATE UNIQUE DESCENDING INDEX I ON T (A, B) sets
  // ioUnique and ioDescending; with no direction word neither direction option is set, so the tree
  // keeps that apart from an explicit ASCENDING.
  if (FToken == tsqlUNIQUE) {
    C->Options.Include(TIndexOption::ioUnique);
    NextToken();
  }
  if (FToken == tsqlASCENDING) {
    C->Options.Include(TIndexOption::ioAscending);
    NextToken();
  } else if (FToken == tsqlDESCENDING) {
    C->Options.Include(TIndexOption::ioDescending);
    NextToken();
  }
  Consume(tsqlINDEX);
  C->ObjectName = CreateIdentifier(C.get());
  NextToken();
  Consume(tsqlON);
  C->TableName = CreateIdentifier(C.get());
  NextToken();
  Consume(tsqlBraceOpen);
  // The opening brace was consumed just above because ParseIdentifierList starts on the first
  // name; it also takes the closing brace.
  ParseIdentifierList(C.get(), C->FieldNames);
  return C;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseView(bool Alter) {
  if (Alter) RaiseUnexpected();
  Consume(tsqlVIEW);
  Expect(tsqlIdentifier);
  auto V = MakeElement<TSQLCreateViewStatement>(nullptr);
  V->ObjectName = CreateIdentifier(V.get());
  NextToken();
  // The column names are optional, and Fields stays empty without them.
  if (FToken == tsqlBraceOpen) {
    NextToken();
    ParseIdentifierList(V.get(), V->Fields);
  }
  Consume(tsqlAs);
  V->Select = ParseSelect(V.get(), {});
  // WITH is left over by ParseSelect, and all three words WITH CHECK OPTION must then be present.
  if (FToken == tsqlWITH) {
    NextToken();
    Consume(tsqlCHECK);
    Consume(tsqlOption);
    V->WithCheckOption = true;
  }
  return V;
}

// Entered on the first name, with the opening brace already read, and left past the closing one.
// An empty list is refused by the first Expect.
void TSQLParser::ParseIdentifierList(TSQLElement* Parent, TSQLElementList& List) {
  Expect(tsqlIdentifier);
  for (;;) {
    // False on the first pass, where a name is current. For A, B) the loop adds A, finds the
    // comma, comes round, steps over it here, adds B and stops at the brace.
    if (FToken == tsqlCOMMA) NextToken();
    List.Add(CreateIdentifier(Parent));
    NextToken();
    if (FToken != tsqlCOMMA) break;
  }
  Consume(tsqlBraceClose);
}

// For callers standing on the word before the brace, such as KEY or UNIQUE: it steps over that
// word and the brace, then reads the names.
void TSQLParser::ParseColumnList(TSQLElement* Parent, TSQLElementList& List) {
  NextToken();
  Consume(tsqlBraceOpen);
  ParseIdentifierList(Parent, List);
}

// --- tables ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseCreateTable() {
  Consume(tSQLTABLE);
  Expect(tsqlIdentifier);
  auto T = MakeElement<TSQLCreateTableStatement>(nullptr);
  T->ObjectName = CreateIdentifier(T.get());
  NextToken();
  if (FToken == tsqlExternal) {
    NextToken();
    // The word FILE is optional after EXTERNAL, but the file name string is not.
    if (FToken == tsqlFile) NextToken();
    Expect(tsqlString);
    T->ExternalFileName = MakeElement<TSQLStringLiteral>(T.get());
    T->ExternalFileName->Value = FTokenText;
    NextToken();
  }
  Expect(tsqlBraceOpen);
  do {
    // Steps over the opening brace on the first pass and over a comma on later ones. A comma just
    // before the closing brace is therefore an error, since an element must follow it.
    NextToken();
    if (FToken == tsqlIdentifier) {
      // Column definitions come before the table constraints.
      if (!T->Constraints.Empty()) RaiseUnexpected();
      T->FieldDefs.Add(ParseColumnDefinition(T.get()));
    } else if (TableConstraintStarts.Contains(FToken)) {
      T->Constraints.Add(ParseTableConstraint(T.get()));
    } else {
      RaiseExpectedOneOf(TableConstraintStarts + TSQLTokens{tsqlIdentifier});
    }
    // An element's parser must stop right after the element. This check catches leftover words
    // there and guarantees that the loop either meets a comma or ends.
    ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
  } while (FToken != tsqlBraceClose);
  NextToken();
  return T;
}

std::unique_ptr<TSQLTableFieldDef> TSQLParser::ParseColumnDefinition(TSQLElement* Parent) {
  auto D = MakeElement<TSQLTableFieldDef>(Parent);
  D->FieldName = CreateIdentifier(D.get());
  // COMPUTED is only peeked at, because in the ordinary case ParseTypeDefinition needs the column
  // name to be the current token.
  if (PeekToken() == tsqlComputed) {
    NextToken();
    Consume(tsqlComputed);
    // BY may be left out, so COMPUTED (A + B) and COMPUTED BY (A + B) give the same tree.
    if (FToken == tsqlBY) NextToken();
    Consume(tsqlBraceOpen);
    D->ComputedBy = ParseExpression(D.get(), {eoComputedBy});
    Consume(tsqlBraceClose);
  } else {
    D->FieldType =
        ParseTypeDefinition(D.get(), {ptfAllowDomainName, ptfAllowConstraint, ptfTableFieldDef});
  }
  return D;
}

// Returns null and leaves the token alone when the constraint is unnamed. Otherwise it stops on
// the word for the constraint kind, and the caller must give the parentless name to its owner
// through Attach.
std::unique_ptr<TSQLIdentifierName> TSQLParser::ParseConstraintName() {
  if (FToken != tsqlCONSTRAINT) return nullptr;
  NextToken();
  std::unique_ptr<TSQLIdentifierName> Name = CreateIdentifier(nullptr);
  NextToken();
  return Name;
}

// The optional name comes first but the class depends on the word after it, so the name waits in a
// local until the constraint is built. Every branch ends past its constraint, on what
// ParseCreateTable expects to be a comma or closing brace.
std::unique_ptr<TSQLTableConstraintDef> TSQLParser::ParseTableConstraint(TSQLElement* Parent) {
  std::unique_ptr<TSQLIdentifierName> Name = ParseConstraintName();
  std::unique_ptr<TSQLTableConstraintDef> C;
  switch (FToken) {
  case tsqlCHECK: {
    auto K = MakeElement<TSQLTableCheckConstraintDef>(Parent);
    K->Check = ParseCheckConstraint(K.get(), true);
    C = std::move(K);
    break;
  }
  case tsqlFOREIGN: {
    NextToken();
    Expect(tsqlKEY);
    auto F = MakeElement<TSQLTableForeignKeyConstraintDef>(Parent);
    // KEY is still current, and ParseColumnList steps over it.
    ParseColumnList(F.get(), F->FieldList);
    // Checked but not consumed, because ParseForeignKeyDefinition steps over REFERENCES itself;
    // column constraints enter it on the same word.
    Expect(tsqlReferences);
    F->Definition = ParseForeignKeyDefinition(F.get());
    C = std::move(F);
    break;
  }
  case tsqlPRIMARY: {
    NextToken();
    Expect(tsqlKEY);
    auto P = MakeElement<TSQLTablePrimaryKeyConstraintDef>(Parent);
    ParseColumnList(P.get(), P->FieldList);
    C = std::move(P);
    break;
  }
  case tsqlUNIQUE: {
    auto U = MakeElement<TSQLTableUniqueConstraintDef>(Parent);
    ParseColumnList(U.get(), U->FieldList);
    C = std::move(U);
    break;
  }
  default:
    RaiseExpectedOneOf({tsqlCHECK, tsqlFOREIGN, tsqlPRIMARY, tsqlUNIQUE});
  }
  Attach(C->ConstraintName, std::move(Name), C.get());
  return C;
}

// Reads one or more constraints written one after another without commas. The caller must already
// be on one of the starting words, since the loop body runs before the test. A single constraint
// is returned as it is, and two or more are wrapped in a TSQLFieldConstraintList, so users of the
// result must handle both shapes.
std::unique_ptr<TSQLElement> TSQLParser::ParseFieldConstraints(TSQLElement* Parent) {
  static const TSQLTokens Starts{tsqlCONSTRAINT, tsqlCHECK, tsqlPRIMARY, tsqlReferences,
                                 tsqlUNIQUE};
  std::vector<std::unique_ptr<TSQLFieldConstraint>> Items;
  bool HasKey = false; // a primary key or unique constraint
  // PRIMARY KEY and UNIQUE share one flag, so PRIMARY KEY UNIQUE is refused just like UNIQUE
  // UNIQUE. Checks and references are not limited.
  auto Key = [&] {
    if (HasKey) RaiseError("Only one primary/unique field constraint allowed");
    HasKey = true;
  };
  do {
    // Read on every pass, so each constraint in the run can have its own name.
    std::unique_ptr<TSQLIdentifierName> Name = ParseConstraintName();
    std::unique_ptr<TSQLFieldConstraint> C;
    switch (FToken) {
    case tsqlCHECK: {
      auto K = MakeElement<TSQLCheckFieldConstraint>(Parent);
      K->Expression = ParseCheckConstraint(K.get(), true);
      C = std::move(K);
      break;
    }
    case tsqlPRIMARY:
      Key();
      NextToken();
      Expect(tsqlKEY);
      C = MakeElement<TSQLPrimaryKeyFieldConstraint>(Parent);
      NextToken();
      break;
    case tsqlReferences: {
      auto F = MakeElement<TSQLForeignKeyFieldConstraint>(Parent);
      F->Definition = ParseForeignKeyDefinition(F.get());
      C = std::move(F);
      break;
    }
    case tsqlUNIQUE:
      Key();
      C = MakeElement<TSQLUniqueFieldConstraint>(Parent);
      NextToken();
      break;
    default:
      RaiseExpectedOneOf({tsqlCHECK, tsqlPRIMARY, tsqlReferences, tsqlUNIQUE});
    }
    Attach(C->ConstraintName, std::move(Name), C.get());
    Items.push_back(std::move(C));
  } while (Starts.Contains(FToken));
  // The vector element is an lvalue and a unique_ptr cannot be copied, so the move must be
  // explicit.
  if (Items.size() == 1) return std::move(Items.front());
  auto L = MakeElement<TSQLFieldConstraintList>(Parent);
  for (auto& C : Items) {
    // Each constraint was made as a child of the column's element, before it was known that a list
    // was needed. Its parent is now pointed at the list that owns it.
    C->Parent = L.get();
    L->List.Add(std::move(C));
  }
  return L;
}

std::unique_ptr<TSQLForeignKeyDefinition>
TSQLParser::ParseForeignKeyDefinition(TSQLElement* Parent) {
  using enum TForeignKeyAction;
  // Steps over REFERENCES, on which both callers leave the parser.
  NextToken();
  Expect(tsqlIdentifier);
  auto D = MakeElement<TSQLForeignKeyDefinition>(Parent);
  D->TableName = CreateIdentifier(D.get());
  NextToken();
  // Without a column list the key refers to the table's primary key.
  if (FToken == tsqlBraceOpen) {
    NextToken();
    ParseIdentifierList(D.get(), D->FieldList);
  }
  // Reads at most two ON clauses, with DELETE and UPDATE in either order. A third ON is left for
  // the caller, and without any clause both actions keep their initial values.
  for (int Clause = 0; Clause < 2 && FToken == tsqlON; ++Clause) {
    NextToken();
    if (FToken != tsqlDELETE && FToken != tsqlUPDATE) RaiseExpectedOneOf({tsqlDELETE, tsqlUPDATE});
    // The reference picks the field before the action is known, so the switch below serves both
    // events. ON DELETE SET NULL ON UPDATE CASCADE stores fkaSetNull in OnDelete on the first pass
    // and fkaCascade in OnUpdate on the second.
    TForeignKeyAction& Action = FToken == tsqlDELETE ? D->OnDelete : D->OnUpdate;
    NextToken();
    switch (FToken) {
    case tsqlCASCADE:
      Action = fkaCascade;
      break;
    case tsqlNO:
      NextToken();
      Expect(tsqlAction);
      Action = fkaNoAction;
      break;
    case tsqlSET:
      NextToken();
      if (FToken == tsqlDEFAULT)
        Action = fkaSetDefault;
      else if (FToken == tsqlNULL)
        Action = fkaSetNull;
      else
        RaiseExpectedOneOf({tsqlDEFAULT, tsqlNULL});
      break;
    default:
      RaiseExpectedOneOf({tsqlCASCADE, tsqlNO, tsqlSET});
    }
    // Each case stops on the last word of its action, be it CASCADE, ACTION, DEFAULT or NULL, so
    // one step here suits them all.
    NextToken();
  }
  return D;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseAlterTable() {
  Consume(tSQLTABLE);
  Expect(tsqlIdentifier);
  auto A = MakeElement<TSQLAlterTableStatement>(nullptr);
  A->ObjectName = CreateIdentifier(A.get());
  do {
    // Steps over the table name the first time and over a comma after that. Each operation must
    // therefore stop right after itself, or the loop test would miss the comma.
    NextToken();
    A->Operations.Add(ParseAlterTableOperation(*A));
  } while (FToken == tsqlCOMMA);
  return A;
}

// Entered on ALTER, ADD or DROP and left past the operation. The statement is passed in so that
// each operation can be made as its child.
std::unique_ptr<TSQLElement> TSQLParser::ParseAlterTableOperation(TSQLAlterTableStatement& A) {
  switch (FToken) {
  case tsqlALTER: {
    NextToken();
    // COLUMN is optional, so ALTER A TYPE INTEGER and ALTER COLUMN A TYPE INTEGER read alike.
    if (FToken == tsqlCOLUMN) NextToken();
    // The word after the column name decides the operation class, so the name is held without a
    // parent until Attach.
    auto Name = CreateIdentifier(nullptr);
    NextToken();
    std::unique_ptr<TSQLAlterTableOperation> Op;
    switch (FToken) {
    case tsqlPosition: {
      NextToken();
      Expect(tsqlIntegerNumber);
      auto P = MakeElement<TSQLAlterTableFieldPositionOperation>(&A);
      P->NewPosition = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
      NextToken();
      Op = std::move(P);
      break;
    }
    case tsqlType: {
      auto T = MakeElement<TSQLAlterTableFieldTypeOperation>(&A);
      T->NewType =
          ParseTypeDefinition(T.get(), {ptfAllowDomainName, ptfAllowConstraint, ptfTableFieldDef});
      Op = std::move(T);
      break;
    }
    case tsqlTo: {
      NextToken();
      auto N = MakeElement<TSQLAlterTableFieldNameOperation>(&A);
      N->NewName = CreateIdentifier(N.get());
      // Only this case and POSITION step past their last token themselves; ParseTypeDefinition has
      // already done so for TYPE.
      NextToken();
      Op = std::move(N);
      break;
    }
    default:
      RaiseExpectedOneOf({tsqlPosition, tsqlType, tsqlTo});
    }
    Attach(Op->ObjectName, std::move(Name), Op.get());
    return Op;
  }
  case tsqlAdd:
    NextToken();
    if (FToken == tsqlIdentifier) {
      auto Op = MakeElement<TSQLAlterTableAddFieldOperation>(&A);
      Op->Element = ParseColumnDefinition(Op.get());
      return Op;
    }
    if (TableConstraintStarts.Contains(FToken)) {
      auto Op = MakeElement<TSQLAlterTableAddConstraintOperation>(&A);
      Op->Element = ParseTableConstraint(Op.get());
      return Op;
    }
    // This call must not return: there is no break, and control would otherwise run on into the
    // DROP case.
    RaiseExpectedOneOf(TableConstraintStarts + TSQLTokens{tsqlIdentifier});
  case tsqlDROP: {
    NextToken();
    // Both classes share a base that holds the name, so only the class differs. DROP CONSTRAINT C
    // makes a constraint operation and DROP C a column one.
    std::unique_ptr<TSQLDropTableElementOperation> Op;
    if (FToken == tsqlCONSTRAINT) {
      NextToken();
      Expect(tsqlIdentifier);
      Op = MakeElement<TSQLDropTableConstraintOperation>(&A);
    } else {
      Expect(tsqlIdentifier);
      Op = MakeElement<TSQLDropTableFieldOperation>(&A);
    }
    Op->ObjectName = CreateIdentifier(Op.get());
    NextToken();
    return Op;
  }
  default:
    RaiseExpectedOneOf({tsqlALTER, tsqlAdd, tsqlDROP});
  }
}

// --- databases and shadows ---

void TSQLParser::ParseOptionalText(TSQLToken Keyword, std::string& Into) {
  if (FToken != Keyword) return;
  NextToken();
  Expect(tsqlString);
  Into = FTokenText;
  NextToken();
}

// Entered on LENGTH and left past the number and an optional PAGE or PAGES, so LENGTH = 500 PAGES
// and LENGTH 500 both return 500. The flag chooses the conversion: the database's and shadow's own
// files go through IntegerOrZero, the files of a FILE clause through SQLTokenToInteger.
int32_t TSQLParser::ParseLength(bool ZeroWhenTooLarge) {
  NextToken();
  if (FToken == tsqlEQ) NextToken();
  Expect(tsqlIntegerNumber);
  // The number must be converted before NextToken, as both conversions work from the current
  // token.
  const int32_t Length =
      ZeroWhenTooLarge ? IntegerOrZero() : static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
  NextToken();
  if (FToken == tsqlPage || FToken == tsqlPages) NextToken();
  return Length;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseCreateDatabase() {
  auto D = MakeElement<TSQLCreateDatabaseStatement>(nullptr);
  // The current token is still DATABASE or SCHEMA here, and the next step would lose which one was
  // written.
  D->UseSchema = FToken == tsqlSchema;
  NextToken();
  Expect(tsqlString);
  D->FileName = FTokenText;
  NextToken();
  // From here on each clause is optional but the order is fixed. A clause out of place is not
  // matched by any later test and is left as the current token on return.
  ParseOptionalText(tsqlUSER, D->UserName);
  ParseOptionalText(tsqlPassword, D->Password);
  if (FToken == tsqlPageSize) {
    NextToken();
    if (FToken == tsqlEQ) NextToken();
    Expect(tsqlIntegerNumber);
    D->PageSize = IntegerOrZero();
    NextToken();
  }
  if (FToken == tsqlLength) D->Length = ParseLength(true);
  if (FToken == tsqlDEFAULT) {
    NextToken();
    Consume(tsqlCHARACTER);
    Consume(tsqlSET);
    D->CharSet = CreateIdentifier(D.get());
    NextToken();
  }
  while (FToken == tsqlFile)
    D->SecondaryFiles.Add(ParseFileClause(D.get()));
  return D;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseAlterDatabase() {
  auto A = MakeElement<TSQLAlterDatabaseStatement>(nullptr);
  A->UseSchema = FToken == tsqlSchema;
  NextToken();
  // The first file needs ADD, though the loop below would also accept a bare FILE.
  Expect(tsqlAdd);
  while (FToken == tsqlAdd || FToken == tsqlFile) {
    // ADD may be repeated or left out between files: ADD FILE 'a' FILE 'b' ADD FILE 'c' gives
    // three operations.
    if (FToken == tsqlAdd) NextToken();
    Expect(tsqlFile);
    A->Operations.Add(ParseFileClause(A.get()));
  }
  return A;
}

// Shared by CREATE DATABASE, ALTER DATABASE and CREATE SHADOW. Entered on FILE and left on the
// first token that belongs to no clause of this file, which lets callers loop while they see
// another FILE.
std::unique_ptr<TSQLDatabaseFileInfo> TSQLParser::ParseFileClause(TSQLElement* Parent) {
  Consume(tsqlFile);
  Expect(tsqlString);
  auto F = MakeElement<TSQLDatabaseFileInfo>(Parent);
  F->FileName = FTokenText;
  NextToken();
  bool HasLength = false;
  bool HasStart = false;
  // LENGTH and STARTING may come in either order and each at most once. LENGTH 100 LENGTH 200
  // raises on the second pass because HasLength is already set, and the loop leaves early if a
  // clause is missing.
  for (int Clause = 0; Clause < 2; ++Clause) {
    if (FToken == tsqlLength) {
      if (HasLength) RaiseUnexpected();
      HasLength = true;
      F->Length = ParseLength(false);
    } else if (FToken == tsqlSTARTING) {
      if (HasStart) RaiseUnexpected();
      HasStart = true;
      NextToken();
      // AT and PAGE are optional, but PAGE is accepted only after AT: STARTING 501, STARTING AT
      // 501 and STARTING AT PAGE 501 all set StartPage to 501.
      if (FToken == tsqlAt) {
        NextToken();
        if (FToken == tsqlPage) NextToken();
      }
      Expect(tsqlIntegerNumber);
      F->StartPage = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
      NextToken();
    } else {
      break;
    }
  }
  return F;
}

// A shadow is identified by a number instead of a name, so the tree has Number where other objects
// have ObjectName.
std::unique_ptr<TSQLStatement> TSQLParser::ParseCreateShadow(bool Alter) {
  if (Alter) RaiseUnexpected();
  Consume(tsqlShadow);
  Expect(tsqlIntegerNumber);
  auto S = MakeElement<TSQLCreateShadowStatement>(nullptr);
  S->Number = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
  NextToken();
  if (FToken == tsqlManual) {
    S->Manual = true;
    NextToken();
  } else if (FToken == tsqlAuto) {
    NextToken();
  }
  if (FToken == tsqlConditional) {
    S->Conditional = true;
    NextToken();
  }
  Expect(tsqlString);
  S->FileName = FTokenText;
  NextToken();
  if (FToken == tsqlLength) S->Length = ParseLength(true);
  while (FToken == tsqlFile)
    S->SecondaryFiles.Add(ParseFileClause(S.get()));
  return S;
}

// --- DROP and external functions ---

std::unique_ptr<TSQLStatement> TSQLParser::ParseDrop() {
  NextToken();
  std::unique_ptr<TSQLDropStatement> D;
  switch (FToken) {
  case tsqlDomain:
    D = MakeElement<TSQLDropDomainStatement>(nullptr);
    break;
  case tsqlDatabase:
    D = MakeElement<TSQLDropDatabaseStatement>(nullptr);
    break;
  case tsqlException:
    D = MakeElement<TSQLDropExceptionStatement>(nullptr);
    break;
  case tsqlExternal:
    // This kind has two words, so the first is stepped over here and FUNCTION stays current for
    // the shared NextToken after the switch.
    NextToken();
    Expect(tsqlFUNCTION);
    D = MakeElement<TSQLDropExternalFunctionStatement>(nullptr);
    break;
  case tsqlGenerator:
    D = MakeElement<TSQLDropGeneratorStatement>(nullptr);
    break;
  case tsqlINDEX:
    D = MakeElement<TSQLDropIndexStatement>(nullptr);
    break;
  case tsqlProcedure:
    D = MakeElement<TSQLDropProcedureStatement>(nullptr);
    break;
  case tsqlROLE:
    D = MakeElement<TSQLDropRoleStatement>(nullptr);
    break;
  case tsqlShadow:
    D = MakeElement<TSQLDropShadowStatement>(nullptr);
    break;
  case tSQLTABLE:
    D = MakeElement<TSQLDropTableStatement>(nullptr);
    break;
  case tsqlTrigger:
    D = MakeElement<TSQLDropTriggerStatement>(nullptr);
    break;
  case tsqlVIEW:
    D = MakeElement<TSQLDropViewStatement>(nullptr);
    break;
  default:
    RaiseError("Expected database object type. Got: '" + FTokenText + "'");
  }
  NextToken();
  if (dynamic_cast<TSQLDropShadowStatement*>(D.get())) {
    // A shadow is named by its number.
    Expect(tsqlIntegerNumber);
    D->ObjectName = MakeElement<TSQLIdentifierName>(D.get());
    // The digits are stored as an unquoted name part, so DROP SHADOW 2 has the ObjectName 2 and
    // every DROP statement can be read through the same field.
    D->ObjectName->AddPart(FTokenText, false);
  } else {
    D->ObjectName = CreateIdentifier(D.get());
  }
  NextToken();
  return D;
}

std::unique_ptr<TSQLStatement> TSQLParser::ParseDeclareExternalFunction() {
  NextToken();
  if (FToken != tsqlExternal) RaiseExpectedOneOf({tsqlExternal});
  Consume(tsqlExternal);
  Consume(tsqlFUNCTION);
  Expect(tsqlIdentifier);
  auto X = MakeElement<TSQLDeclareExternalFunctionStatement>(nullptr);
  X->ObjectName = CreateIdentifier(X.get());
  // Argument types follow the name without braces. ParseTypeDefinition would step straight onto
  // RETURNS and take it for a type, so a function without arguments is spotted by peeking.
  if (PeekToken() != tsqlReturns) {
    // Each call steps off the current token, which is the function name the first time and a comma
    // afterwards. For F INTEGER, CHAR(10) RETURNS the loop adds two types and stops on RETURNS.
    do
      X->Arguments.Add(ParseTypeDefinition(X.get(), {ptfExternalFunction}));
    while (FToken == tsqlCOMMA);
  } else {
    NextToken();
  }
  // Both branches arrive on RETURNS. It is only checked, since ParseTypeDefinition steps over it.
  Expect(tsqlReturns);
  X->ReturnType = ParseTypeDefinition(X.get(), {ptfExternalFunctionResult});
  if (FToken == tsqlFreeIt) {
    X->FreeIt = true;
    NextToken();
  }
  // The entry point and the module name are both required, in this order.
  Consume(tsqlEntrypoint);
  Expect(tsqlString);
  X->EntryPoint = FTokenText;
  NextToken();
  Consume(tsqlModuleName);
  Expect(tsqlString);
  X->ModuleName = FTokenText;
  NextToken();
  return X;
}

} // namespace kx
