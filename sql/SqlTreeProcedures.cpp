/*
 * Turns procedure, trigger and body statement trees back into Firebird procedural SQL. Each
 * element builds its own text by asking its children for theirs, so the text grows from the
 * innermost statement outwards and every enclosing level indents the finished lines once more. A
 * statement's text comes without the ";" that would close it; the block, body or IF that holds the
 * statement adds one, after asking SQLStatementEndsWithEnd whether the text already closes with
 * END. Keywords mostly pass through FormatKeyword, so the format options decide how they look.
 */
#include "sql/SqlTreeProcedures.h"

#include "base/CompilerQuirks.h"

namespace kx {

namespace {

// A statement of a block or body with the ";" that follows it.
std::string TerminatedSQL(const TSQLElement* Statement, TSQLFormatOptions Options, int Indent) {
  // The same test decides here, in BodySQL and before ELSE, so the three places must stay in step:
  // EXIT becomes "EXIT;", while a BEGIN ... END block stays as it is.
  std::string Text = PrintSQLOf(Statement, Options, Indent);
  if (!SQLStatementEndsWithEnd(Statement)) Text += ';';
  return Text;
}

// An inner statement on the lines after its header, indented.
std::string NestedSQL(const TSQLElement* Statement, TSQLFormatOptions Options, int Indent) {
  // No ";" is added here. WHILE (A) DO EXIT ends with the EXIT, so the one ";" that the enclosing
  // block puts after the WHILE closes both.
  return IndentLines(PrintSQLOf(Statement, Options, Indent));
}

std::string_view TriggerOperationText(TTriggerOperation O) {
  switch (O) {
  case TTriggerOperation::toDelete:
    return "DELETE";
  case TTriggerOperation::toInsert:
    return "INSERT";
  case TTriggerOperation::toUpdate:
    return "UPDATE";
  }
  // Reached only by a value outside the enumeration; the empty text then leaves no word in the
  // list of events.
  return "";
}

} // namespace

// Follows the branch that is printed last, down to a statement that holds no other. An IF with a
// block as true branch and EXIT after ELSE prints EXIT last, so the answer is false and it gets a
// ";"; without the ELSE the block comes last and the answer is true. A new statement type that
// holds another one needs a case here, or its text would get a ";" after END. Null gives false.
bool SQLStatementEndsWithEnd(const TSQLElement* Statement) {
  if (!Statement) return false;
  if (dynamic_cast<const TSQLStatementBlock*>(Statement)) return true;
  if (auto* I = dynamic_cast<const TSQLIFStatement*>(Statement))
    return SQLStatementEndsWithEnd(I->FalseBranch ? I->FalseBranch.get() : I->TrueBranch.get());
  if (auto* W = dynamic_cast<const TSQLWhileStatement*>(Statement))
    return SQLStatementEndsWithEnd(W->Statement.get());
  if (auto* F = dynamic_cast<const TSQLForStatement*>(Statement))
    return SQLStatementEndsWithEnd(F->Statement.get());
  if (auto* W = dynamic_cast<const TSQLWhenStatement*>(Statement))
    return SQLStatementEndsWithEnd(W->Statement.get());
  return false;
}

// --- procedures and triggers ---

std::string TSQLProcedureParamDef::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // The type follows the name after one space; a parameter without a type prints as the name
  // alone.
  std::string Result = PrintSQLOf(ParamName.get(), Options, Indent);
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (ParamType) Result += " " + ParamType->PrintSQL(Options, Indent);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result;
}

// Shared by procedures and triggers, which print their header up to AS and then append this. The
// declarations stand between AS and BEGIN, where Firebird expects them, each closed by its own
// ";".
std::string TSQLCreateOrAlterProcedureTriggerStatement::BodySQL(TSQLFormatOptions Options,
                                                                int Indent) const {
  std::string Result;
  for (const auto& V : LocalVariables)
    Result +=
        FormatKeyword("DECLARE VARIABLE ", Options) + PrintSQLOf(V.get(), Options, Indent) + ";\n";
  Result += FormatKeyword("BEGIN", Options) + "\n";
  // The option governs only the outermost body. Blocks nested inside it are indented by
  // TSQLStatementBlock whatever the option says.
  const bool IndentBlock = Options.Contains(TSQLFormatOption::sfoIndentProcedureBlock);
  for (const auto& S : Statements) {
    std::string Text = PrintSQLOf(S.get(), Options, Indent);
    if (IndentBlock) Text = IndentLines(Text);
    if (!SQLStatementEndsWithEnd(S.get())) Text += ';';
    Result += Text + "\n";
  }
  return Result + FormatKeyword("END", Options);
}

std::string TSQLAlterCreateProcedureStatement::PrintSQL(TSQLFormatOptions Options,
                                                        int Indent) const {
  // CREATE and ALTER share this printer and differ only in the first words, so the class of the
  // object decides which of them to print.
  const bool Alter = dynamic_cast<const TSQLAlterProcedureStatement*>(this) != nullptr;
  std::string Result =
      FormatKeyword(Alter ? "ALTER PROCEDURE " : "CREATE PROCEDURE ", Options) + NameSQL(Options);
  // The list is printed before its parentheses, so that an empty one leaves them out: a procedure
  // without parameters reads CREATE PROCEDURE P, not P (). RETURNS is dropped in the same way.
  std::string Input = PrintSQLList(&InputVariables, ListSeparator(Options), Options, Indent);
  if (!Input.empty()) Result += " (" + Input + ")";
  std::string Output = PrintSQLList(&OutputVariables, ListSeparator(Options), Options, Indent);
  if (!Output.empty()) Result += "\nRETURNS (" + Output + ")";
  return Result + "\n" + FormatKeyword("AS", Options) + "\n" + BodySQL(Options, Indent);
}

std::string TSQLAlterCreateTriggerStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  using enum TTriggerOperation;
  const bool Alter = dynamic_cast<const TSQLAlterTriggerStatement*>(this) != nullptr;
  std::string Result =
      FormatKeyword(Alter ? "ALTER TRIGGER " : "CREATE TRIGGER ", Options) + NameSQL(Options);
  // Only CREATE names the table. ALTER TRIGGER works on a trigger already bound to its table, and
  // Firebird's syntax has no FOR clause there.
  if (!Alter && TableName)
    Result += FormatKeyword(" FOR ", Options) + TableName->PrintSQL(Options, Indent);
  Result += "\n";
  // tsNone means that no state was given, so no word is printed.
  if (State != TTriggerState::tsNone)
    Result += std::string(State == TTriggerState::tsActive ? "ACTIVE" : "INACTIVE") + "\n";
  Result += FormatKeyword(Moment == TTriggerMoment::tmBefore ? "BEFORE " : "AFTER ", Options);
  std::string Ops;
  // The events print in this fixed order, however the set was filled: one holding toUpdate and
  // toDelete gives DELETE OR UPDATE. OR is added only once Ops has text, so it never leads the
  // list.
  for (TTriggerOperation O : {toDelete, toInsert, toUpdate}) {
    if (!Operations.Contains(O)) continue;
    if (!Ops.empty()) Ops += FormatKeyword(" OR ", Options);
    Ops += FormatKeyword(TriggerOperationText(O), Options);
  }
  Result += Ops + "\n";
  // Zero is Firebird's default position, so leaving the clause out of a CREATE TRIGGER means the
  // same.
  if (Position != 0)
    Result += FormatKeyword("POSITION ", Options) + std::to_string(Position) + "\n";
  return Result + FormatKeyword("AS", Options) + "\n" + BodySQL(Options, Indent);
}

// --- body statements ---

std::string TSQLStatementBlock::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Inner;
  for (const auto& S : Statements) {
    // The line break goes between statements only; the last one is followed by the break before
    // END.
    if (!Inner.empty()) Inner += '\n';
    Inner += TerminatedSQL(S.get(), Options, Indent);
  }
  return FormatKeyword("BEGIN", Options) + "\n" + IndentLines(Inner) + "\n" +
         FormatKeyword("END", Options);
}

std::string TSQLAssignStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = PrintSQLOf(Variable.get(), Options, Indent);
  if (Expression) Result += " = " + Expression->PrintSQL(Options, Indent);
  return Result;
}

std::string TSQLIFStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // The parentheses belong to the IF syntax and are printed here, whatever the condition is. The
  // branches print on their own indented lines.
  std::string Result =
      FormatKeyword("IF (", Options) + PrintSQLOf(Condition.get(), Options, Indent) +
      FormatKeyword(") THEN", Options) + "\n" + NestedSQL(TrueBranch.get(), Options, Indent);
  if (!FalseBranch) return Result;
  // A true branch that does not end with END needs its ";" before ELSE.
  if (!SQLStatementEndsWithEnd(TrueBranch.get())) Result += ';';
  return Result + "\n" + FormatKeyword("ELSE", Options) + "\n" +
         NestedSQL(FalseBranch.get(), Options, Indent);
}

std::string TSQLForStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("FOR ", Options);
  // The select must come before INTO, since Firebird reads the INTO variables as the targets of
  // its columns.
  if (Select) Result += Select->PrintSQL(Options, Indent) + "\n";
  TSQLLineBreakSeparators S =
      LineBreakSeparators(Options.Contains(TSQLFormatOption::sfoOneFieldPerLine),
                          Options.Contains(TSQLFormatOption::sfoIndentFields));
  std::string Variables;
  for (const auto& V : FieldList) {
    if (!Variables.empty()) Variables += S.Separator;
    // Each target gets a ":" in front, which marks it as a variable rather than a column. The
    // added S.Indent tells the element how far the prefix has already moved it.
    Variables += S.Prefix + ":" + PrintSQLOf(V.get(), Options, Indent + S.Indent);
  }
  return Result + FormatKeyword("INTO", Options) + "\n" + Variables + "\n" +
         FormatKeyword("DO", Options) + "\n" + NestedSQL(Statement.get(), Options, Indent);
}

std::string TSQLWhileStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("WHILE (", Options) + PrintSQLOf(Condition.get(), Options, Indent) +
         FormatKeyword(") DO", Options) + "\n" + NestedSQL(Statement.get(), Options, Indent);
}

std::string TSQLWhenStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("WHEN ", Options);
  // AnyError wins: when it is set, the entries in Errors are not printed.
  Result += AnyError ? FormatKeyword("ANY", Options)
                     : PrintSQLList(&Errors, ListSeparator(Options), Options, Indent);
  return Result + FormatKeyword(" DO", Options) + "\n" +
         NestedSQL(Statement.get(), Options, Indent);
}

std::string TSQLExceptionStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("EXCEPTION ", Options) + PrintSQLOf(ExceptionName.get(), Options, Indent);
}

std::string TSQLExitStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("EXIT", Options);
}

std::string TSQLSuspendStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("SUSPEND", Options);
}

std::string TSQLPostEventStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("POST_EVENT ", Options);
  // An empty event name is still a name ('' reads back as one); only a
  // column takes its place.
  if (!EventName.empty() || !ColName) return Result + QuoteSQLString(EventName, Options);
  // Reached only with an empty EventName and a column present, so ColName is not null here.
  return Result + ColName->PrintSQL(Options, Indent);
}

// --- error conditions of WHEN ---

std::string TSQLWhenSQLError::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("SQLCODE ", Options) + std::to_string(ErrorCode);
}

std::string TSQLWhenGDSError::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("GDSCODE ", Options) + std::to_string(GDSErrorNumber);
}

std::string TSQLWhenException::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("EXCEPTION ", Options) + PrintSQLOf(ExceptionName.get(), Options, Indent);
}

} // namespace kx
