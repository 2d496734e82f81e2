// The builder's SQL dialect: SELECT text in which authors name forms and
// fields by their captions in square brackets ([Clients], [Name],
// [Clients].[Name], c.[Name], [?City] for an optional condition), splice in
// the current values of the form that shows the query ([:Field], and
// [!Field] for the form above it) and the values of builder expressions in
// braces. TkxSQLParser turns it into Firebird SQL over the physical tables
// t<form id> and columns f<component id>: a text pass replaces the bracket
// and brace constructs (values as SQL literals, names as quoted identifiers
// with a marker), the SQL parser reads the result, a rewrite of the tree
// maps names and drops optional conditions, and the tree is printed back.
// It also yields what the scripts' query object writes with: the main
// table, the columns selected from it and the generated insert, update and
// delete statements.
#pragma once

#include "base/Exceptions.h"
#include "base/Variant.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TExpression;
class TExpressionBuilder;
class IExprRecordSet;
class TkxComponent;
class TkxForm;
class TNoFormRecordSet;
class TSession;
class TSsRecordSet;
class TSQLElement;
class TSQLExpression;
class TSQLIdentifierName;
class TSQLJoinTableReference;
class TSQLSelectStatement;
class TSQLSimpleTableReference;

// The translation's own errors (the scanner's, the parser's and the
// expression language's pass through as they are).
KX_DECLARE_EXCEPTION(ESQLDialectError, Exception);

// Where a value spliced into the SQL text comes from; it decides whether a
// number may go in unquoted.
enum class TSqlValueSource {
  DateField,    // a date edit: the date alone
  NumericField, // a numeric component: a number or Boolean unquoted
  OtherField,   // any other component: always quoted
  Expression,   // a brace expression: a number or Boolean unquoted
};

// The SQL literal of a value: "null"; a number or Boolean unquoted where the
// source allows it, with "." as the decimal separator; anything else in
// single quotes with every quote doubled. Dates are 'hh:nn:ss' on 30
// December 1899 (a time of day, midnight too), else 'yyyy-mm-dd' at
// midnight, else 'yyyy-mm-dd hh:nn:ss'; a date field's value is its date
// alone. No process-wide format setting is used.
std::string SqlLiteralOf(const Variant& Value, TSqlValueSource Source);

// One translation; create, Parse, read the results, free.
class TkxSQLParser {
public:
  // RecordSet is the context of value references and braces (may be null:
  // a script's query); both must outlive the parser.
  TkxSQLParser(TSession& ASession, TSsRecordSet* ARecordSet);
  ~TkxSQLParser();
  TkxSQLParser(const TkxSQLParser&) = delete;
  TkxSQLParser& operator=(const TkxSQLParser&) = delete;

  // The Firebird SQL of the first statement of the text; empty for any
  // statement but a SELECT (with or without WITH). Fills MainTable, Columns
  // and ParamNames for a SELECT.
  std::string Parse(std::string_view Sql);
  // The text pass alone: brackets and braces replaced, the rest as written.
  std::string PrepareText(std::string_view Sql);

  // After Parse: the physical main table ("t<id>", or a table named
  // directly), the columns of it in the select list, in order, and beside
  // each the alias it was given ("" when none).
  const std::string& MainTable() const { return FMainTable; }
  const std::vector<std::string>& Columns() const { return FColumns; }
  const std::vector<std::string>& ParamNames() const { return FParamNames; }

  // The statements a query object writes with (parameters named by the
  // aliases, else the columns; empty without columns, the delete always).
  std::string GetInsertSQL() const;
  std::string GetUpdateSQL() const;
  std::string GetDeleteSQL() const;
  std::string GetGeneratorName() const;

  TSession& Session;
  TSsRecordSet* RecordSet; // not owned

private:
  struct TFormContext;

  std::string ValueReference(char Kind, std::string_view FieldName);
  std::string ExpressionValue(std::string_view Text);
  IExprRecordSet& ExpressionRecordSet();

  void ProcessStatement(TSQLSelectStatement& S);
  void ProcessJoinTables(TSQLSelectStatement& S, TSQLJoinTableReference& Join);
  void ProcessTable(TSQLSelectStatement& S, TSQLSimpleTableReference& Table);
  void ProcessSelectParts(TSQLSelectStatement& S, const TFormContext& Ctx);
  void VisitJoinConditions(TSQLElement* Table, const TFormContext& Ctx);
  void VisitElement(TSQLElement* E, const TFormContext& Ctx);
  bool VisitExpression(TSQLExpression* E, const TFormContext& Ctx);
  void ResolveFieldName(TSQLIdentifierName& Name, const TFormContext& Ctx);
  void CollectMainTable(const TSQLSelectStatement& S);

  std::string FMainTable;
  std::vector<std::string> FColumns;
  std::vector<std::string> FParamNames;

  // Alive during one text pass: one builder for every brace of it.
  std::unique_ptr<TExpressionBuilder> FBuilder;
  std::unique_ptr<TExpression> FExpression;
  std::unique_ptr<TNoFormRecordSet> FNoForm; // braces without a context record set
};

} // namespace kx
