// The SQL parser: a recursive-descent parser of Firebird's statement language
// (queries, data and transaction statements, privileges, schema statements,
// procedures and triggers), building the statement tree that the dialect
// translation rewrites and prints. Errors name the line and position of the
// scanner, so an author can find the fault in the text that was written.
#pragma once

#include "base/Exceptions.h"
#include "sql/SqlScanner.h"
#include "sql/SqlTreeSelect.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

class TSQLStatement;
class TSQLInsertStatement;
class TSQLUpdateStatement;
class TSQLDeleteStatement;
class TSQLExecuteProcedureStatement;
class TSQLGrantStatement;
class TSQLTableGrantStatement;
class TSQLTableFieldDef;
class TSQLTableConstraintDef;
class TSQLForeignKeyDefinition;
class TSQLDatabaseFileInfo;
class TSQLAlterTableStatement;

// A syntax error: the message starts with "Error: line L, pos C: ".
class ESQLParser : public Exception {
public:
  ESQLParser(std::string Msg, int32_t ALine, int32_t AColumn, std::string AFileName)
      : Exception(std::move(Msg)), Column(AColumn), FileName(std::move(AFileName)), Line(ALine) {}
  const char* ClassName() const noexcept override { return "ESQLParser"; }
  int32_t Column;
  std::string FileName;
  int32_t Line;
};

enum class TSelectFlag : uint8_t {
  sfSingleTon, // a sub-select used as a value: "*" is refused in its select list
  sfUnion,     // the second part of a UNION: no ORDER BY and FOR UPDATE of its own
  sfInto,      // a SELECT of a procedure body: an INTO list may follow
};
using TSelectFlags = TSQLFlagSet<TSelectFlag>;

// Where an expression stands; only some of them change what is accepted.
enum class TExpressionOption : uint8_t {
  eoCheckConstraint,
  eoTableConstraint,
  eoComputedBy,
  eoOnlyNull,
  eoFieldValue,
  eoSelectvalue,
  eoParamValue,
  eoWhereClause,
  eoJoin,
  eoHaving,
  eoListValue,
  eoIF,
};
using TExpressionOptions = TSQLFlagSet<TExpressionOption>;

enum class TParseTypeFlag : uint8_t {
  ptfAllowDomainName,
  ptfAlterDomain,
  ptfAllowConstraint,
  ptProcedureParam,
  ptfTableFieldDef,
  ptfCast,
  ptfExternalFunction,
  ptfExternalFunctionResult,
};
using TParseTypeFlags = TSQLFlagSet<TParseTypeFlag>;

class TSQLParser {
public:
  // Parses the text of a stream the caller keeps.
  explicit TSQLParser(std::istream& Input);
  virtual ~TSQLParser();
  TSQLParser(const TSQLParser&) = delete;
  TSQLParser& operator=(const TSQLParser&) = delete;

  // The next statement of the text, or nil at its end. A ";" after a
  // statement stays current, so the next call parses the statement after it.
  // Raises ESQLParser, ESQLScannerError and, for numbers out of range,
  // EConvertError.
  std::unique_ptr<TSQLElement> Parse();

  // Nesting beyond this many levels is refused: printing and freeing a tree
  // recurse, so a deeper tree could exhaust the stack of a request thread.
  // A link of an operator or join chain is one level, a nested expression
  // (parentheses, arguments) four, a sub-select or NOT one more, and a
  // statement of a procedure body four: a body prints each nesting level
  // indented again, so its text grows with the square of the depth.
  static constexpr int MaxDepth = 1000;

  // --- rules, public for the grammar's other users ---
  std::unique_ptr<TSQLSelectStatement> ParseSelect(TSQLElement* Parent, TSelectFlags Flags);
  std::unique_ptr<TSQLExpression> ParseExpression(TSQLElement* Parent, TExpressionOptions Options);
  // "(" expressions ")"; nil for an empty list; the ")" stays current.
  std::unique_ptr<TSQLElementList> ParseValueList(TSQLElement* Parent, TExpressionOptions Options);
  // The literal of the current token, which stays current.
  std::unique_ptr<TSQLLiteral> ParseLiteral(TSQLElement* Parent);
  // A data type; starts by reading the token after the current one.
  std::unique_ptr<TSQLTypeDefinition> ParseTypeDefinition(TSQLElement* Parent,
                                                          TParseTypeFlags Flags);

  TSQLToken CurrentToken() const { return FToken; }
  const std::string& CurrentTokenText() const { return FTokenText; }
  TSQLScanner& Scanner() { return *FScanner; }

protected:
  // Every element the parser makes is made here, stamped with the position.
  template <class T>
  std::unique_ptr<T> MakeElement(TSQLElement* Parent) {
    auto E = std::make_unique<T>(Parent);
    Stamp(*E);
    return E;
  }
  virtual void Stamp(TSQLElement& Element);
  // An identifier element from the current token, which must be an identifier.
  std::unique_ptr<TSQLIdentifierName> CreateIdentifier(TSQLElement* Parent);

  // --- token handling ---
  TSQLToken NextToken();
  TSQLToken PeekToken();
  void Expect(TSQLToken T);
  void ExpectOneOf(const TSQLTokens& Set);
  void Consume(TSQLToken T);
  void ConsumeOneOf(const TSQLTokens& Set);
  void CheckNotEnd();
  [[noreturn]] void RaiseUnexpected();
  [[noreturn]] void RaiseError(std::string_view Message);
  [[noreturn]] void RaiseExpectedOneOf(const TSQLTokens& Set);

  // Counts nesting for MaxDepth; a rule holds one while it recurses.
  class TDepthGuard {
  public:
    TDepthGuard(TSQLParser& P, int Levels = 1);
    ~TDepthGuard() { FParser.FDepth -= FLevels; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
    // One more level for this rule (a link of an operator chain).
    void Deeper();

  private:
    TSQLParser& FParser;
    int FLevels;
  };

private:
  // SELECT parts.
  std::unique_ptr<TSQLWithSelectStatement> ParseWith(TSQLElement* Parent);
  void ParseSelectList(TSQLSelectStatement& S, TSelectFlags Flags);
  void ParseFromList(TSQLSelectStatement& S);
  std::unique_ptr<TSQLTableReference> ParseTableReference(TSQLElement* Parent);
  void ParseGroupBy(TSQLSelectStatement& S);
  void ParseOrderBy(TSQLSelectStatement& S);
  std::unique_ptr<TSQLSelectPlan> ParsePlan(TSQLElement* Parent);
  std::unique_ptr<TSQLElementList> ParseForUpdate(TSQLElement* Parent);
  // INTO variables (INTO current) into a list.
  void ParseInto(TSQLElement* Parent, TSQLElementList& List);
  int64_t ParseRowLimit();

  // Expression levels, loosest first.
  std::unique_ptr<TSQLExpression> ParseOr(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseAnd(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseNot(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseComparison(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseInOperand(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseAddition(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseMultiplication(TSQLElement* Parent,
                                                      TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParsePrefix(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseParentheses(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParsePrimary(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseIdentifierOrCall(TSQLElement* Parent,
                                                        TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseAggregate(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseCast(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseExtract(TSQLElement* Parent, TExpressionOptions Options);
  std::unique_ptr<TSQLExpression> ParseGenId(TSQLElement* Parent, TExpressionOptions Options);

  // Data type parts.
  void ParseCharacterType(TSQLTypeDefinition& T, TParseTypeFlags Flags);
  void ParseBlobDetails(TSQLTypeDefinition& T);
  void ParseCharacterSet(TSQLTypeDefinition& T);
  void ParseCollation(TSQLTypeDefinition& T);
  // DEFAULT, NOT NULL, CHECK, constraints, COLLATE and BY VALUE.
  void ParseTypeClauses(TSQLTypeDefinition& T, TParseTypeFlags Flags);
  int32_t RequireLength();
  // The current integer number as a 32-bit value, or 0 when it does not fit.
  int32_t IntegerOrZero() const;
  // Keyword followed by a required string into Into; nothing without Keyword.
  void ParseOptionalText(TSQLToken Keyword, std::string& Into);
  // LENGTH current: [=] number [PAGE | PAGES]; a number beyond 32 bits is 0
  // or an error.
  int32_t ParseLength(bool ZeroWhenTooLarge);

  // Data, transaction, call and privilege statements; each starts at its
  // first keyword.
  std::unique_ptr<TSQLInsertStatement> ParseInsert(TSQLElement* Parent);
  std::unique_ptr<TSQLUpdateStatement> ParseUpdate(TSQLElement* Parent);
  std::unique_ptr<TSQLDeleteStatement> ParseDelete(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseCommit();
  std::unique_ptr<TSQLStatement> ParseRollback();
  std::unique_ptr<TSQLExecuteProcedureStatement> ParseExecuteProcedure(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseSetGenerator();
  std::unique_ptr<TSQLStatement> ParseConnect();
  std::unique_ptr<TSQLStatement> ParseGrantOrRevoke(bool Revoke);
  void ParseTablePrivileges(TSQLTableGrantStatement& G, bool Revoke);
  void ParseRoleNames(TSQLElementList& Roles, TSQLElement* Parent);
  struct TGranteeKinds {
    bool Objects = false; // procedures, triggers, views and PUBLIC
    bool Groups = false;
    bool Public = false;
  };
  void ParseGrantees(TSQLGrantStatement& G, TGranteeKinds Kinds, bool Revoke);

  // Schema statements.
  std::unique_ptr<TSQLStatement> ParseCreateOrAlter(bool Alter);
  std::unique_ptr<TSQLStatement> ParseGenerator(bool Alter);
  std::unique_ptr<TSQLStatement> ParseRole(bool Alter);
  std::unique_ptr<TSQLStatement> ParseException(bool Alter);
  std::unique_ptr<TSQLStatement> ParseDomain(bool Alter);
  std::unique_ptr<TSQLStatement> ParseIndex(bool Alter);
  std::unique_ptr<TSQLStatement> ParseView(bool Alter);
  std::unique_ptr<TSQLStatement> ParseCreateTable();
  std::unique_ptr<TSQLStatement> ParseAlterTable();
  std::unique_ptr<TSQLElement> ParseAlterTableOperation(TSQLAlterTableStatement& A);
  std::unique_ptr<TSQLTableFieldDef> ParseColumnDefinition(TSQLElement* Parent);
  // The name after an optional CONSTRAINT, or none.
  std::unique_ptr<TSQLIdentifierName> ParseConstraintName();
  std::unique_ptr<TSQLTableConstraintDef> ParseTableConstraint(TSQLElement* Parent);
  std::unique_ptr<TSQLElement> ParseFieldConstraints(TSQLElement* Parent);
  std::unique_ptr<TSQLForeignKeyDefinition> ParseForeignKeyDefinition(TSQLElement* Parent);
  // CHECK current: "(" condition ")"; without Columns only VALUE names the value.
  std::unique_ptr<TSQLExpression> ParseCheckConstraint(TSQLElement* Parent, bool Columns);
  // Names up to ")" (read past); the first name is current.
  void ParseIdentifierList(TSQLElement* Parent, TSQLElementList& List);
  // The keyword before "(" is current: "(" names ")".
  void ParseColumnList(TSQLElement* Parent, TSQLElementList& List);
  std::unique_ptr<TSQLStatement> ParseCreateDatabase();
  std::unique_ptr<TSQLStatement> ParseAlterDatabase();
  std::unique_ptr<TSQLDatabaseFileInfo> ParseFileClause(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseCreateShadow(bool Alter);
  std::unique_ptr<TSQLStatement> ParseDrop();
  std::unique_ptr<TSQLStatement> ParseDeclareExternalFunction();

  // Procedures, triggers and the statements of their bodies.
  std::unique_ptr<TSQLStatement> ParseProcedure(bool Alter);
  std::unique_ptr<TSQLStatement> ParseTrigger(bool Alter);
  void ParseParamList(TSQLElement* Parent, TSQLElementList& List);
  void ParseLocalVariables(TSQLElement* Parent, TSQLElementList& List);
  void ParseStatementBlock(TSQLElement* Parent, TSQLElementList& List);
  std::unique_ptr<TSQLStatement> ParseStatement(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseAssignment(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseIf(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseFor(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseWhile(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParseWhen(TSQLElement* Parent);
  std::unique_ptr<TSQLStatement> ParsePostEvent(TSQLElement* Parent);

  std::istream& FInput;
  std::unique_ptr<TSQLScanner> FScanner;
  TSQLToken FToken = TSQLToken::tsqlUnknown;
  std::string FTokenText;
  bool FTokenQuoted = false;
  TSQLToken FPreviousToken = TSQLToken::tsqlUnknown;
  TSQLToken FPeekedToken = TSQLToken::tsqlUnknown;
  std::string FPeekedText;
  bool FPeekedQuoted = false;
  int FDepth = 0;
};

// The integer value of a number token's text: decimal, or Firebird's 0x
// notation (up to 8 digits a 32-bit, up to 16 a 64-bit two's complement
// value). Raises EConvertError ""text" is an invalid integer" when the
// value does not fit Bits bits.
int64_t SQLTokenToInteger(std::string_view Text, int Bits);

// The statement of the text printed back, one statement only; for tools,
// tests and the benchmark.
std::string ParseAndPrintSQL(std::string_view Text, TSQLFormatOptions Options = {});

} // namespace kx
