/*
 * Prints the schema statements as Firebird SQL: generators, roles, domains, exceptions, indexes,
 * external functions, tables, views, databases, shadows, DROP and the constraints. Each method
 * puts its keywords around the text of its child elements, and an optional clause is left out when
 * its pointer is null, its list is empty or its number is zero. Families of statements share a
 * base printer for the common start, such as ALTER DOMAIN with the name, and the derived ones
 * append their clause. Constraints work the same way through HeadSQL, which supplies the optional
 * CONSTRAINT name in front of the kind.
 */
#include "sql/SqlTreeSchema.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"

namespace kx {

namespace {

using enum TSQLFormatOption;

// The items of a CREATE TABLE body or an ALTER TABLE operation list, each
// after the separator (from the second on) and the prefix.
void AppendItems(std::string& Body, const TSQLElementList& List, const TSQLLineBreakSeparators& S,
                 TSQLFormatOptions Options, int Indent) {
  // The separator depends on Body having text, not on the position in List, so several lists can
  // be joined in one Body. With columns A and B and one constraint, the second call finds B's text
  // and separates the constraint from it.
  for (const auto& Item : List) {
    if (!Body.empty()) Body += S.Separator;
    Body += S.Prefix + PrintSQLOf(Item.get(), Options, Indent + S.Indent);
  }
}

// CREATE TABLE and ALTER TABLE both take their layout from here, so columns and operations break
// and indent under the same two options.
TSQLLineBreakSeparators FieldSeparators(TSQLFormatOptions Options) {
  return LineBreakSeparators(Options.Contains(sfoOneFieldPerLine),
                             Options.Contains(sfoIndentFields));
}

// No action given and NO ACTION are different values: the first prints no clause at all, the
// second is spelled out. Callers test for fkaNone first, because the empty text here would leave a
// bare ON UPDATE or ON DELETE.
std::string_view ForeignKeyActionText(TForeignKeyAction A) {
  switch (A) {
  case TForeignKeyAction::fkaNone:
    return "";
  case TForeignKeyAction::fkaNoAction:
    return "NO ACTION";
  case TForeignKeyAction::fkaCascade:
    return "CASCADE";
  case TForeignKeyAction::fkaSetDefault:
    return "SET DEFAULT";
  case TForeignKeyAction::fkaSetNull:
    return "SET NULL";
  }
  return "";
}

// CHECK and COMPUTED BY require parentheses around the expression whatever it is, so they are
// added here and do not depend on WantsParentheses, which speaks of operands only.
std::string Parenthesised(const TSQLElement* E, TSQLFormatOptions Options, int Indent) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "(" + PrintSQLOf(E, Options, Indent) + ")";
  KX_GCC12_NO_FALSE_RESTRICT_END
}

} // namespace

// The name is printed with an indent of 0, as it stands in the middle of a line. It goes through
// the element's own printer, so quoting follows the parts of the name.
std::string TSQLCreateOrAlterStatement::NameSQL(TSQLFormatOptions Options) const {
  return PrintSQLOf(ObjectName.get(), Options, 0);
}

// The fallback for a statement that brings no printer of its own: just the name, without any
// keyword.
std::string TSQLCreateOrAlterStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return NameSQL(Options);
}

// --- generators and roles ---

std::string TSQLCreateGeneratorStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("CREATE GENERATOR ", Options) + NameSQL(Options);
}

// The value is printed even when it is 0, since TO needs a number and 0 is a normal value to reset
// a generator to.
std::string TSQLSetGeneratorStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("SET GENERATOR ", Options) + NameSQL(Options) +
         FormatKeyword(" TO ", Options) + std::to_string(NewValue);
}

std::string TSQLCreateRoleStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("CREATE ROLE ", Options) + NameSQL(Options);
}

// --- domains ---

std::string TSQLCreateDomainStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("CREATE DOMAIN ", Options) + NameSQL(Options);
  // The definition prints the type together with what belongs to it. Without one only CREATE
  // DOMAIN and the name remain.
  if (TypeDefinition) Result += " " + TypeDefinition->PrintSQL(Options, Indent);
  return Result;
}

// The common start of the ALTER DOMAIN forms below. They call it with the class name in front,
// which bypasses the virtual call; a plain PrintSQL call would enter the derived method again
// without end.
std::string TSQLAlterDomainStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("ALTER DOMAIN ", Options) + NameSQL(Options);
}

std::string TSQLAlterDomainDropDefaultStatement::PrintSQL(TSQLFormatOptions Options,
                                                          int Indent) const {
  return TSQLAlterDomainStatement::PrintSQL(Options, Indent) +
         FormatKeyword(" DROP DEFAULT", Options);
}

std::string TSQLAlterDomainDropCheckStatement::PrintSQL(TSQLFormatOptions Options,
                                                        int Indent) const {
  // The text it is read from; Firebird has no DROP CHECK.
  return TSQLAlterDomainStatement::PrintSQL(Options, Indent) +
         FormatKeyword(" DROP CONSTRAINT", Options);
}

std::string TSQLAlterDomainSetDefaultStatement::PrintSQL(TSQLFormatOptions Options,
                                                         int Indent) const {
  std::string Result = TSQLAlterDomainStatement::PrintSQL(Options, Indent);
  // The clause is printed only with a value behind it; without one the text stops after the
  // domain's name.
  if (DefaultValue)
    Result += FormatKeyword(" SET DEFAULT ", Options) + DefaultValue->PrintSQL(Options, 0);
  return Result;
}

std::string TSQLAlterDomainRenameStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = TSQLAlterDomainStatement::PrintSQL(Options, Indent);
  if (NewName) Result += " " + NewName->PrintSQL(Options, 0);
  return Result;
}

std::string TSQLAlterDomainTypeStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = TSQLAlterDomainStatement::PrintSQL(Options, Indent);
  // The keyword TYPE and the new type go together: without NewType neither is printed.
  if (NewType) Result += FormatKeyword(" TYPE ", Options) + NewType->PrintSQL(Options, Indent);
  return Result;
}

std::string TSQLAlterDomainAddCheckStatement::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  std::string Result = TSQLAlterDomainStatement::PrintSQL(Options, Indent);
  if (Check)
    Result += FormatKeyword(" ADD CHECK ", Options) + Parenthesised(Check.get(), Options, Indent);
  return Result;
}

// --- exceptions ---

std::string TSQLCreateExceptionStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  // ALTER EXCEPTION uses this printer too, and the object's class picks the first word. The
  // message follows the name directly, with no keyword between them.
  const bool Alter = dynamic_cast<const TSQLAlterExceptionStatement*>(this) != nullptr;
  std::string Result =
      FormatKeyword(Alter ? "ALTER EXCEPTION " : "CREATE EXCEPTION ", Options) + NameSQL(Options);
  if (ExceptionMessage) Result += " " + ExceptionMessage->PrintSQL(Options, 0);
  return Result;
}

// --- indexes ---

std::string TSQLCreateIndexStatement::PrintSQL(TSQLFormatOptions Format, int Indent) const {
  using enum TIndexOption;
  // The format options are called Format in this method because Options is the index's own set,
  // holding UNIQUE and the sort direction. Mixing up the two would test flags of the wrong
  // enumeration.
  std::string Result = FormatKeyword("CREATE ", Format);
  if (Options.Contains(ioUnique)) Result += FormatKeyword("UNIQUE ", Format);
  // ASCENDING wins should both directions be set. With neither, no word is printed and Firebird
  // builds an ascending index.
  if (Options.Contains(ioAscending))
    Result += FormatKeyword("ASCENDING ", Format);
  else if (Options.Contains(ioDescending))
    Result += FormatKeyword("DESCENDING ", Format);
  Result += FormatKeyword("INDEX ", Format) + NameSQL(Format) + FormatKeyword(" ON ", Format);
  if (TableName) Result += TableName->PrintSQL(Format, Indent);
  Result += " ";
  // The parentheses come with the column list, so an empty list does not print "()".
  if (!FieldNames.Empty())
    Result += "(" + PrintSQLList(&FieldNames, ListSeparator(Format), Format, Indent) + ")";
  return Result;
}

// One of the two words is always printed, as the flag has no third state for "unchanged".
std::string TSQLAlterIndexStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("ALTER INDEX ", Options) + NameSQL(Options) +
         FormatKeyword(Inactive ? " INACTIVE" : " ACTIVE", Options);
}

// --- external functions ---

std::string TSQLDeclareExternalFunctionStatement::PrintSQL(TSQLFormatOptions Options,
                                                           int Indent) const {
  // One string serves both layouts: every clause starts with Break, which is either a new line
  // with two spaces or a single space, so the clauses need no test of their own.
  const std::string Break = Options.Contains(sfoMultilineDeclareFunction) ? "\n  " : " ";
  std::string Result = FormatKeyword("DECLARE EXTERNAL FUNCTION ", Options) + NameSQL(Options);
  if (!Arguments.Empty())
    Result += Break + PrintSQLList(&Arguments, ListSeparator(Options), Options, Indent);
  // FREE_IT is part of the RETURNS clause and is therefore printed only inside this branch;
  // without a return type the flag has no effect.
  if (ReturnType) {
    Result += Break + FormatKeyword("RETURNS ", Options) + ReturnType->PrintSQL(Options, Indent);
    // FREE_IT makes the engine free the result: without it the function's
    // memory would leak or be freed twice.
    if (FreeIt) Result += FormatKeyword(" FREE_IT", Options);
  }
  // Both clauses are required by Firebird's syntax and are printed even for empty names, which
  // then appear as empty quoted strings.
  Result += Break + FormatKeyword("ENTRY_POINT ", Options) + QuoteSQLString(EntryPoint, Options);
  Result += Break + FormatKeyword("MODULE_NAME ", Options) + QuoteSQLString(ModuleName, Options);
  return Result;
}

// --- tables ---

std::string TSQLTableFieldDef::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = PrintSQLOf(FieldName.get(), Options, Indent);
  // A computed column takes its type from the expression, so COMPUTED BY wins and FieldType is not
  // printed beside it.
  if (ComputedBy)
    Result +=
        FormatKeyword(" COMPUTED BY ", Options) + Parenthesised(ComputedBy.get(), Options, Indent);
  else if (FieldType)
    Result += " " + FieldType->PrintSQL(Options, Indent);
  return Result;
}

std::string TSQLCreateTableStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  TSQLLineBreakSeparators S = FieldSeparators(Options);
  // Columns and constraints go into one Body, columns first, so that a single separated list fills
  // the parentheses and the first constraint is divided from the last column.
  std::string Body;
  AppendItems(Body, FieldDefs, S, Options, Indent);
  AppendItems(Body, Constraints, S, Options, Indent);
  std::string Result = FormatKeyword("CREATE TABLE ", Options) + NameSQL(Options);
  // The external file belongs between the table's name and the opening parenthesis, which is why
  // the head is completed before Body is added.
  if (ExternalFileName)
    Result += FormatKeyword(" EXTERNAL FILE ", Options) + ExternalFileName->PrintSQL(Options, 0);
  return Result + (Options.Contains(sfoOneFieldPerLine) ? " (\n" : " (") + Body + ")";
}

std::string TSQLAlterTableStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Body;
  // The operations form one list under a single ALTER TABLE. It has no parentheses, unlike the
  // column list of CREATE TABLE.
  AppendItems(Body, Operations, FieldSeparators(Options), Options, Indent);
  return FormatKeyword("ALTER TABLE ", Options) + NameSQL(Options) +
         (Options.Contains(sfoOneFieldPerLine) ? "\n" : " ") + Body;
}

// Prints only the name of the column or constraint concerned. The operations below put their
// keywords before it and their new value after it, and call it by class name to avoid entering
// their own override.
std::string TSQLAlterTableOperation::PrintSQL(TSQLFormatOptions Options, int) const {
  return PrintSQLOf(ObjectName.get(), Options, 0);
}

// A bare DROP with a name means a column in ALTER TABLE; a constraint needs the word CONSTRAINT,
// as the next method prints it.
std::string TSQLDropTableFieldOperation::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("DROP ", Options) + TSQLAlterTableOperation::PrintSQL(Options, Indent);
}

std::string TSQLDropTableConstraintOperation::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  return FormatKeyword("DROP CONSTRAINT ", Options) +
         TSQLAlterTableOperation::PrintSQL(Options, Indent);
}

std::string TSQLAlterTableFieldNameOperation::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  std::string Result =
      FormatKeyword("ALTER COLUMN ", Options) + TSQLAlterTableOperation::PrintSQL(Options, Indent);
  // A rename is marked by TO: with ObjectName A and NewName B the text is ALTER COLUMN A TO B.
  if (NewName) Result += FormatKeyword(" TO ", Options) + NewName->PrintSQL(Options, 0);
  return Result;
}

std::string TSQLAlterTableFieldTypeOperation::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  std::string Result =
      FormatKeyword("ALTER COLUMN ", Options) + TSQLAlterTableOperation::PrintSQL(Options, Indent);
  if (NewType) Result += FormatKeyword(" TYPE ", Options) + NewType->PrintSQL(Options, Indent);
  return Result;
}

std::string TSQLAlterTableFieldPositionOperation::PrintSQL(TSQLFormatOptions Options,
                                                           int Indent) const {
  // The position is printed whatever its value. With ObjectName ID and NewPosition 3 this gives
  // ALTER COLUMN ID POSITION 3.
  return FormatKeyword("ALTER COLUMN ", Options) +
         TSQLAlterTableOperation::PrintSQL(Options, Indent) + FormatKeyword(" POSITION ", Options) +
         std::to_string(NewPosition);
}

// Gives typed access to Element. A null result means only that no element is set; an element of
// another class throws EInvalidCast, so a caller cannot mistake it for an empty operation. The
// operation keeps ownership of the object returned.
TSQLTableFieldDef* TSQLAlterTableAddFieldOperation::FieldDef() const {
  auto* F = dynamic_cast<TSQLTableFieldDef*>(Element.get());
  if (Element && !F) throw EInvalidCast("Invalid type cast");
  return F;
}

std::string TSQLAlterTableAddFieldOperation::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // Without an element even the ADD is left out. The text comes from the element's virtual
  // printer, so printing does not go through FieldDef and its type check.
  if (!Element) return {};
  return FormatKeyword("ADD ", Options) + Element->PrintSQL(Options, Indent);
}

// Follows the same rule as FieldDef: null for an empty operation, an exception for an element that
// is not a table constraint.
TSQLTableConstraintDef* TSQLAlterTableAddConstraintOperation::ConstraintDef() const {
  auto* C = dynamic_cast<TSQLTableConstraintDef*>(Element.get());
  if (Element && !C) throw EInvalidCast("Invalid type cast");
  return C;
}

std::string TSQLAlterTableAddConstraintOperation::PrintSQL(TSQLFormatOptions Options,
                                                           int Indent) const {
  // A named constraint prints its own CONSTRAINT clause; an unnamed one
  // starts with its kind, as Firebird reads ADD PRIMARY KEY (...).
  std::string Result = FormatKeyword("ADD ", Options);
  if (Element) Result += Element->PrintSQL(Options, Indent);
  return Result;
}

// --- views ---

std::string TSQLCreateViewStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("CREATE VIEW ", Options) + NameSQL(Options);
  // The column list is optional in a view; without it the columns take their names from the
  // select. Either way the head ends in AS and a space, ready for the select.
  if (Fields.Empty())
    Result += " AS ";
  else
    Result += " (" + PrintSQLList(&Fields, ListSeparator(Options), Options, Indent) + ") AS ";
  if (Select) Result += Select->PrintSQL(Options, Indent);
  // The option makes Firebird refuse rows the view would not show.
  if (WithCheckOption) Result += FormatKeyword(" WITH CHECK OPTION", Options);
  return Result;
}

// --- databases and shadows ---

std::string TSQLDatabaseFileInfo::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Result = FormatKeyword("FILE ", Options) + QuoteSQLString(FileName, Options);
  // The length counts database pages, not bytes. Length 500 with StartPage 501 prints LENGTH 500
  // PAGES STARTING AT 501 after the file name; zero or less leaves the clause out.
  if (Length > 0)
    Result += FormatKeyword(" LENGTH ", Options) + std::to_string(Length) +
              FormatKeyword(" PAGES", Options);
  // Both clauses may be given; the start page places the file.
  if (StartPage > 0) Result += FormatKeyword(" STARTING AT ", Options) + std::to_string(StartPage);
  return Result;
}

std::string TSQLCreateDatabaseStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const std::string Break = Options.Contains(sfoMultilineCreateDatabase) ? "\n  " : " ";
  // SCHEMA and DATABASE are two spellings of the same statement in Firebird; UseSchema keeps the
  // one that was chosen.
  std::string Result = FormatKeyword(UseSchema ? "CREATE SCHEMA " : "CREATE DATABASE ", Options) +
                       QuoteSQLString(FileName, Options);
  if (!UserName.empty())
    Result += Break + FormatKeyword("USER ", Options) + QuoteSQLString(UserName, Options);
  // A password without a user still authenticates the creation.
  if (!Password.empty()) {
    // USER and PASSWORD share a line in the multiline layout, so after a user one space is enough.
    // Without a user the password starts its own clause and takes Break.
    Result += UserName.empty() ? Break : std::string(" ");
    Result += FormatKeyword("PASSWORD ", Options) + QuoteSQLString(Password, Options);
  }
  // Zero stands for "not given" here and for Length, which leaves the choice to the server.
  if (PageSize != 0)
    Result += Break + FormatKeyword("PAGE_SIZE ", Options) + std::to_string(PageSize);
  if (Length != 0) Result += Break + FormatKeyword("LENGTH ", Options) + std::to_string(Length);
  if (CharSet)
    Result +=
        Break + FormatKeyword("DEFAULT CHARACTER SET ", Options) + CharSet->PrintSQL(Options, 0);
  // The secondary files come last, each as a clause of its own that begins with the word FILE. No
  // comma stands between them.
  for (const auto& F : SecondaryFiles)
    Result += Break + PrintSQLOf(F.get(), Options, Indent);
  return Result;
}

std::string TSQLAlterDatabaseStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const std::string Break = Options.Contains(sfoMultilineCreateDatabase) ? "\n  " : " ";
  // ADD is printed once, in the head, and the file clauses follow it. The line layout is governed
  // by the same option as CREATE DATABASE.
  std::string Result =
      FormatKeyword(UseSchema ? "ALTER SCHEMA ADD" : "ALTER DATABASE ADD", Options);
  for (const auto& F : Operations)
    Result += Break + PrintSQLOf(F.get(), Options, Indent);
  return Result;
}

std::string TSQLCreateShadowStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const std::string Break = Options.Contains(sfoMultilineCreateShadow) ? "\n  " : " ";
  // A shadow has a number in place of a name, so NameSQL is not used here.
  std::string Result = FormatKeyword("CREATE SHADOW ", Options) + std::to_string(Number);
  // The order of number, MANUAL, CONDITIONAL and file name is fixed by the grammar. Without MANUAL
  // Firebird treats the shadow as AUTO, its default.
  if (Manual) Result += FormatKeyword(" MANUAL", Options);
  if (Conditional) Result += FormatKeyword(" CONDITIONAL", Options);
  Result += " " + QuoteSQLString(FileName, Options);
  // This length applies to the first file only; the secondary files print their own.
  if (Length != 0)
    Result += FormatKeyword(" LENGTH ", Options) + std::to_string(Length) +
              FormatKeyword(" PAGES", Options);
  for (const auto& F : SecondaryFiles)
    Result += Break + PrintSQLOf(F.get(), Options, Indent);
  return Result;
}

// --- DROP ---

std::string TSQLDropStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  // The kind of object comes from DropObjectKeyword, so a DROP that needs only a different word
  // can use this method as it is.
  return FormatKeyword("DROP " + std::string(DropObjectKeyword()) + " ", Options) +
         PrintSQLOf(ObjectName.get(), Options, 0);
}

// A shadow is dropped by its number, held as text in ObjectName. It is taken from Name() as
// stored, since the name printer treats its input as an identifier and may quote it.
std::string TSQLDropShadowStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("DROP SHADOW ", Options) + (ObjectName ? ObjectName->Name() : std::string());
}

// --- constraints ---

std::string TSQLConstraintDef::PrintSQL(TSQLFormatOptions Options, int) const {
  // An unnamed constraint gives an empty text, which HeadSQL relies on to tell whether a space is
  // needed.
  if (!ConstraintName) return {};
  return FormatKeyword("CONSTRAINT ", Options) + ConstraintName->PrintSQL(Options, 0);
}

// The start of every constraint printer below. The class name in the call matters: the derived
// PrintSQL methods call HeadSQL, so a virtual call from here would recurse without end. The space
// is added only after a name, giving CONSTRAINT PK_T PRIMARY KEY with one and PRIMARY KEY without.
std::string TSQLConstraintDef::HeadSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Head = TSQLConstraintDef::PrintSQL(Options, Indent);
  if (!Head.empty()) Head += ' ';
  return Head;
}

// Prints what follows REFERENCES but not the word itself, which the column and table forms of the
// foreign key add before calling this.
std::string TSQLForeignKeyDefinition::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = PrintSQLOf(TableName.get(), Options, Indent);
  // Without columns the key refers to the primary key; "()" would not parse.
  if (!FieldList.Empty()) {
    // The space is needed only when a table name stands before the list.
    if (!Result.empty()) Result += ' ';
    Result += "(" + PrintSQLList(&FieldList, ListSeparator(Options), Options, Indent) + ")";
  }
  // The action text is a string_view, which has no "+" with a string literal, hence the
  // std::string around it. The whole clause then passes through FormatKeyword as one piece.
  if (OnUpdate != TForeignKeyAction::fkaNone)
    Result += FormatKeyword(" ON UPDATE " + std::string(ForeignKeyActionText(OnUpdate)), Options);
  if (OnDelete != TForeignKeyAction::fkaNone)
    Result += FormatKeyword(" ON DELETE " + std::string(ForeignKeyActionText(OnDelete)), Options);
  return Result;
}

// A column constraint applies to the column it is written after, so it names no columns. The table
// forms further down add a list.
std::string TSQLUniqueFieldConstraint::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return HeadSQL(Options, Indent) + FormatKeyword("UNIQUE", Options);
}

std::string TSQLPrimaryKeyFieldConstraint::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return HeadSQL(Options, Indent) + FormatKeyword("PRIMARY KEY", Options);
}

std::string TSQLForeignKeyFieldConstraint::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = HeadSQL(Options, Indent);
  // Without a definition only the optional CONSTRAINT head remains; REFERENCES is not printed
  // without a target.
  if (Definition)
    Result += FormatKeyword("REFERENCES ", Options) + Definition->PrintSQL(Options, Indent);
  return Result;
}

std::string TSQLCheckFieldConstraint::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = HeadSQL(Options, Indent);
  if (Expression)
    Result +=
        FormatKeyword("CHECK", Options) + " " + Parenthesised(Expression.get(), Options, Indent);
  return Result;
}

// Constraints of one column follow each other with spaces; a comma would end the column's
// definition.
std::string TSQLFieldConstraintList::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return PrintSQLList(&List, " ", Options, Indent);
}

std::string TSQLTableCheckConstraintDef::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = HeadSQL(Options, Indent);
  if (Check)
    Result += FormatKeyword("CHECK", Options) + " " + Parenthesised(Check.get(), Options, Indent);
  return Result;
}

// The columns the constraint covers, shared by the UNIQUE, PRIMARY KEY and FOREIGN KEY table
// forms. The parentheses are printed even around an empty list, so these constraints need at least
// one column to give valid SQL.
std::string TSQLTableFieldsConstraintDef::FieldListSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "(" + PrintSQLList(&FieldList, ListSeparator(Options), Options, Indent) + ")";
  KX_GCC12_NO_FALSE_RESTRICT_END
}

// The keyword carries a trailing space here, unlike in the column form, because the column list
// follows.
std::string TSQLTableUniqueConstraintDef::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return HeadSQL(Options, Indent) + FormatKeyword("UNIQUE ", Options) +
         FieldListSQL(Options, Indent);
}

std::string TSQLTablePrimaryKeyConstraintDef::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  return HeadSQL(Options, Indent) + FormatKeyword("PRIMARY KEY ", Options) +
         FieldListSQL(Options, Indent);
}

std::string TSQLTableForeignKeyConstraintDef::PrintSQL(TSQLFormatOptions Options,
                                                       int Indent) const {
  // Two column lists can appear: this one holds the table's own columns, the one in Definition the
  // columns referred to, as in FOREIGN KEY (A) REFERENCES T (B) ON DELETE CASCADE.
  std::string Result = HeadSQL(Options, Indent) + FormatKeyword("FOREIGN KEY ", Options) +
                       FieldListSQL(Options, Indent);
  if (Definition)
    Result += FormatKeyword(" REFERENCES ", Options) + Definition->PrintSQL(Options, Indent);
  return Result;
}

} // namespace kx
