/*
 * Prints the trees of data, transaction, call, connection and privilege statements as Firebird
 * SQL. Each PrintSQL builds its text from left to right, passing the format options and an indent
 * down to its child elements, and leaves the tree unchanged. INSERT, UPDATE and DELETE share the
 * helpers for lists and WHERE breaks, while the grant and revoke statements share base-class
 * methods for privileges and grantees. Optional clauses mostly carry their own leading blank, so
 * leaving one out leaves no gap. The only state changed here is the source of an INSERT, which is
 * either a select or a value list.
 */
#include "sql/SqlTreeStatements.h"

#include "base/CompilerQuirks.h"

namespace kx {

namespace {

using enum TSQLFormatOption;

// Items in order, the separator and then the prefix before every item but
// the first: the column and value lists of INSERT.
std::string PrefixedList(const TSQLElementList& List, const TSQLLineBreakSeparators& S,
                         TSQLFormatOptions Options, int Indent) {
  std::string Result;
  for (const auto& Item : List) {
    // The first item gets no prefix here because it follows the opening parenthesis, and the
    // caller has put the prefix before that.
    if (!Result.empty()) Result += S.Separator + S.Prefix;
    Result += PrintSQLOf(Item.get(), Options, Indent + S.Indent);
  }
  return Result;
}

// The two breaks around the WHERE keyword of UPDATE and DELETE.
struct TWhereBreaks {
  std::string Before;
  // Holds the indentation of the condition as well as the break.
  std::string After;
};

// BreakBefore counts only while sfoWhereOnSeparateLine is off: it then picks a line feed or a
// blank before WHERE, and the condition stays on the keyword's line. With the option on, WHERE
// stands alone on its line and the condition starts the next one, two blanks in if sfoIndentWhere
// is set.
TWhereBreaks WhereBreaks(TSQLFormatOptions Options, bool BreakBefore) {
  if (!Options.Contains(sfoWhereOnSeparateLine)) return {BreakBefore ? "\n" : " ", " "};
  return {"\n", Options.Contains(sfoIndentWhere) ? "\n  " : "\n"};
}

// Gives the whole clause with its leading break, or nothing without a condition, so callers can
// append the result unchecked.
std::string WhereSQL(const TSQLExpression* Where, TSQLFormatOptions Options, int Indent,
                     bool BreakBefore) {
  if (!Where) return {};
  TWhereBreaks B = WhereBreaks(Options, BreakBefore);
  // The indent passed down grows by the length of After, line feed included: 1 for a blank or a
  // bare line feed, 3 for a line feed with two blanks.
  return B.Before + FormatKeyword("WHERE", Options) + B.After +
         Where->PrintSQL(Options, Indent + static_cast<int>(B.After.size()));
}

} // namespace

// --- data-modification statements ---

void TSQLInsertStatement::SetSelect(std::unique_ptr<TSQLSelectStatement> ASelect) {
  // Dropping the values first keeps at most one source present. Passing null leaves the statement
  // with no source at all.
  FValues.reset();
  FSelect = std::move(ASelect);
}

// An empty list is still a source, unlike a null one, and prints as "VALUES ()".
void TSQLInsertStatement::SetValues(std::unique_ptr<TSQLElementList> AValues) {
  FSelect.reset();
  FValues = std::move(AValues);
}

// Break separates the table, the column list, VALUES and the value list, so one option moves all
// of them. With blank breaks and no prefix, table T, columns A and B and values 1 and 2 give
// "INSERT INTO T (A, B) VALUES (1, 2)".
std::string TSQLInsertStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const bool OnePerLine = Options.Contains(sfoOneFieldPerLine);
  const std::string Break = OnePerLine ? "\n" : " ";
  TSQLLineBreakSeparators S = LineBreakSeparators(OnePerLine, Options.Contains(sfoIndentFields));
  std::string Result =
      FormatKeyword("INSERT INTO ", Options) + PrintSQLOf(TableName.get(), Options, Indent) + Break;
  // No column list and an empty one print alike, without parentheses.
  if (Fields && !Fields->Empty())
    Result += S.Prefix + "(" + PrefixedList(*Fields, S, Options, Indent) + ")" + Break;
  if (FSelect) {
    Result += FSelect->PrintSQL(Options, Indent);
  } else if (FValues) {
    // An empty list prints as "()" so that the text reads back as it was
    // written instead of losing its source.
    Result += FormatKeyword("VALUES", Options) + Break + S.Prefix + "(" +
              PrefixedList(*FValues, S, Options, Indent) + ")";
  }
  return Result;
}

std::string TSQLUpdatePair::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return PrintSQLOf(FieldName.get(), Options, Indent) + " = " +
         PrintSQLOf(Value.get(), Options, Indent);
}

std::string TSQLUpdateStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const bool OnePerLine = Options.Contains(sfoOneFieldPerLine);
  TSQLLineBreakSeparators S = LineBreakSeparators(OnePerLine, Options.Contains(sfoIndentFields));
  std::string Pairs;
  for (const auto& Pair : Values) {
    if (!Pairs.empty()) Pairs += S.Separator;
    // Every pair gets the prefix, the first included, because the first one starts after the break
    // behind SET and not after a parenthesis.
    Pairs += S.Prefix + PrintSQLOf(Pair.get(), Options, Indent + S.Indent);
  }
  std::string Result = FormatKeyword("UPDATE ", Options);
  if (TableName) Result += TableName->PrintSQL(Options, Indent) + " ";
  // Cutting the comma off the separator leaves its line feed or blank, so the break after SET
  // matches the breaks between the pairs.
  Result += FormatKeyword("SET", Options) + S.Separator.substr(1) + Pairs;
  // With one pair per line WHERE starts a new line too, even if its own option is off.
  return Result + WhereSQL(WhereClause.get(), Options, Indent, OnePerLine);
}

std::string TSQLDeleteStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  std::string Result =
      FormatKeyword("DELETE FROM ", Options) + PrintSQLOf(TableName.get(), Options, Indent);
  // The alias must come before WHERE, whose condition may refer to it.
  if (AliasName) Result += " " + AliasName->PrintSQL(Options, Indent);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result + WhereSQL(WhereClause.get(), Options, Indent, false);
}

// --- transaction statements ---

std::string TSQLTransactionStatement::ClausesSQL(TSQLFormatOptions Options, bool WorkFirst) const {
  // COMMIT reads WORK before the transaction name, ROLLBACK after it.
  std::string Result;
  // WorkFirst picks one of the two places for WORK, and the opposite tests keep it from printing
  // twice. With a transaction T this gives "COMMIT WORK TRANSACTION T" but "ROLLBACK TRANSACTION T
  // WORK".
  if (Work && WorkFirst) Result += FormatKeyword(" WORK", Options);
  if (TransactionName)
    Result += FormatKeyword(" TRANSACTION ", Options) + TransactionName->PrintSQL(Options, 0);
  if (Work && !WorkFirst) Result += FormatKeyword(" WORK", Options);
  if (Release) Result += FormatKeyword(" RELEASE", Options);
  return Result;
}

std::string TSQLRollBackStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("ROLLBACK", Options) + ClausesSQL(Options, false);
}

std::string TSQLCommitStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Result = FormatKeyword("COMMIT", Options) + ClausesSQL(Options, true);
  // RETAIN belongs to COMMIT alone here, so it is added after the shared clauses.
  if (Retain) Result += FormatKeyword(" RETAIN", Options);
  return Result;
}

// --- calls and client statements ---

std::string TSQLExecuteProcedureStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("EXECUTE PROCEDURE", Options);
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  // Without its keyword the transaction name would read back as the procedure.
  if (TransactionName)
    Result += FormatKeyword(" TRANSACTION ", Options) + TransactionName->PrintSQL(Options, Indent);
  if (ProcedureName) Result += " " + ProcedureName->PrintSQL(Options, Indent);
  // Parentheses appear only around actual arguments; a call without any is just the name.
  if (!Params.Empty())
    Result += "(" + PrintSQLList(&Params, ListSeparator(Options), Options, Indent) + ")";
  if (!OutParams.Empty()) {
    std::string Out;
    for (const auto& P : OutParams) {
      if (!Out.empty()) Out += ListSeparator(Options);
      // The colon marks a variable and is added here, so the elements must print bare names:
      // "RETURNING_VALUES :A" for the name A.
      Out += ":" + PrintSQLOf(P.get(), Options, Indent);
    }
    Result += FormatKeyword(" RETURNING_VALUES ", Options) + Out;
  }
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result;
}

std::string TSQLSetISQLStatement::PrintSQL(TSQLFormatOptions, int) const {
  // SET is a command of the client and not of the server, so as a comment it stays readable in a
  // script while the server skips it.
  return "-- SET " + Arguments;
}

// The database name is always printed; the other clauses appear only when their value is not
// empty, or not 0 for the cache.
std::string TSQLConnectStatement::PrintSQL(TSQLFormatOptions Options, int) const {
  // The order the grammar reads them: USER, PASSWORD, ROLE, CACHE.
  std::string Result = FormatKeyword("CONNECT ", Options) + QuoteSQLString(DatabaseName, Options);
  if (!UserName.empty())
    Result += FormatKeyword(" USER ", Options) + QuoteSQLString(UserName, Options);
  if (!Password.empty())
    Result += FormatKeyword(" PASSWORD ", Options) + QuoteSQLString(Password, Options);
  if (!Role.empty()) Result += FormatKeyword(" ROLE ", Options) + QuoteSQLString(Role, Options);
  if (Cache != 0) Result += FormatKeyword(" CACHE ", Options) + std::to_string(Cache);
  return Result;
}

// --- privileges ---

std::string TSQLInsertPrivilege::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("INSERT", Options);
}

std::string TSQLDeletePrivilege::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("DELETE", Options);
}

std::string TSQLSelectPrivilege::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("SELECT", Options);
}

std::string TSQLAllPrivilege::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("ALL PRIVILEGES", Options);
}

// Brings its own leading blank so that the derived privileges can append it to their keyword:
// "UPDATE (A)" limits the privilege to a column, while a bare "UPDATE" covers the whole table.
std::string TSQLColumnPrivilege::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Text = PrintSQLList(Columns.get(), ListSeparator(Options), Options, 0);
  return Text.empty() ? std::string() : " (" + Text + ")";
}

std::string TSQLUpdatePrivilege::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("UPDATE", Options) + TSQLColumnPrivilege::PrintSQL(Options, Indent);
}

std::string TSQLReferencePrivilege::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("REFERENCES", Options) + TSQLColumnPrivilege::PrintSQL(Options, Indent);
}

// --- grantees ---

std::string TSQLKindGrantee::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // Kind() must end in a blank, as nothing else separates it from the name that the base class
  // prints. A user grantee has no kind and prints through the inherited method alone.
  return FormatKeyword(Kind(), Options) + TSQLGrantee::PrintSQL(Options, Indent);
}

// PUBLIC is a keyword, so the name inherited from the identifier base is left out.
std::string TSQLPublicGrantee::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("PUBLIC", Options);
}

// --- grant and revoke statements ---

std::string TSQLGrantStatement::GranteesSQL(TSQLFormatOptions Options, int Indent,
                                            bool Revoke) const {
  // Both words carry blanks on each side, so the caller adds none. Revoke comes from the calling
  // statement, since the revoke classes derive from the grant classes and share this method.
  return FormatKeyword(Revoke ? " FROM " : " TO ", Options) +
         PrintSQLList(&Grantees, ListSeparator(Options), Options, Indent);
}

// The middle part that GRANT and REVOKE have in common, as in "SELECT ON T".
std::string TSQLTableGrantStatement::PrivilegesOnSQL(TSQLFormatOptions Options, int Indent) const {
  return PrintSQLList(&Privileges, ListSeparator(Options), Options, Indent) +
         FormatKeyword(" ON ", Options) + PrintSQLOf(TableName.get(), Options, Indent);
}

std::string TSQLTableGrantStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("GRANT ", Options) + PrivilegesOnSQL(Options, Indent) +
                       GranteesSQL(Options, Indent, false);
  if (GrantOption) Result += FormatKeyword(" WITH GRANT OPTION", Options);
  return Result;
}

std::string TSQLTableRevokeStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("REVOKE ", Options);
  // The same flag that ends a grant with WITH GRANT OPTION stands before the privileges here, and
  // then the statement takes back only the right to pass them on, not the privileges themselves.
  if (GrantOption) Result += FormatKeyword("GRANT OPTION FOR ", Options);
  return Result + PrivilegesOnSQL(Options, Indent) + GranteesSQL(Options, Indent, true);
}

std::string TSQLProcedureGrantStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = FormatKeyword("GRANT EXECUTE ON PROCEDURE ", Options) +
                       PrintSQLOf(ProcedureName.get(), Options, Indent) +
                       GranteesSQL(Options, Indent, false);
  // The option comes after the grantees, as in "GRANT EXECUTE ON PROCEDURE P TO U WITH GRANT
  // OPTION".
  if (GrantOption) Result += FormatKeyword(" WITH GRANT OPTION", Options);
  return Result;
}

std::string TSQLProcedureRevokeStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("REVOKE EXECUTE ON PROCEDURE ", Options) +
         PrintSQLOf(ProcedureName.get(), Options, Indent) + GranteesSQL(Options, Indent, true);
}

std::string TSQLRoleGrantStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // A role is granted as such, so there is no ON part, and the right to pass it on is called ADMIN
  // OPTION instead of GRANT OPTION.
  std::string Result = FormatKeyword("GRANT ", Options) +
                       PrintSQLList(&Roles, ListSeparator(Options), Options, Indent) +
                       GranteesSQL(Options, Indent, false);
  if (AdminOption) Result += FormatKeyword(" WITH ADMIN OPTION", Options);
  return Result;
}

std::string TSQLRoleRevokeStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("REVOKE ", Options) +
         PrintSQLList(&Roles, ListSeparator(Options), Options, Indent) +
         GranteesSQL(Options, Indent, true);
}

} // namespace kx
