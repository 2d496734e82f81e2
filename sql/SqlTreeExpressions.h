// Statement tree elements for values and types: literals, identifier names,
// every expression class with its operator codes, and the data-type definition
// of CAST and the schema statements. The dialect translation renames
// identifiers, swaps comparison operands and changes operator codes in place,
// so the numbering of the operator enumerations is part of its contract.
#pragma once

#include "sql/SqlTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TSQLSelectStatement;

// --- literals (inside expressions only through TSQLLiteralExpression) ---

class TSQLLiteral : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

class TSQLNullLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLUserLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLValueLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLIntegerLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  // 64 bits: Firebird reads integer literals beyond 2^31 as BIGINT.
  int64_t Value = 0;
};

class TSQLFloatLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  double Value = 0;
  // The number as written, printed instead of Value when set: Firebird reads
  // a literal with a point as an exact NUMERIC whose scale is the digits
  // written. A rewrite that changes Value clears it.
  std::string Text;
};

class TSQLStringLiteral final : public TSQLLiteral {
public:
  using TSQLLiteral::TSQLLiteral;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::string Value;
};

// --- identifier names ---

// One dot-separated part of a name, and whether it was written in quotes.
struct TSQLNamePart {
  std::string Text;
  bool Quoted = false;
  friend bool operator==(const TSQLNamePart&, const TSQLNamePart&) = default;
};

// A name, possibly qualified ("X.ID" is one name). Name() is the parts joined
// by "."; the parts remember quoting, which the printer needs to keep the
// meaning of "Order" or "name" (Firebird reads unquoted names in upper case).
class TSQLIdentifierName : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;

  const std::string& Name() const { return FName; }
  // An unquoted name; each "." starts a new part. A rewrite that stores a
  // table or column name uses this, so no quoting of the old name survives.
  void SetName(std::string_view Name);
  // One quoted part holding Name as written (dots included).
  void SetQuotedName(std::string_view Name);
  // Appends a part to a qualified name, as the parser reads "T"."Name".
  void AddPart(std::string_view Text, bool Quoted);
  const std::vector<TSQLNamePart>& Parts() const { return FParts; }

private:
  std::vector<TSQLNamePart> FParts;
  std::string FName;
};

class TSQLCollation final : public TSQLIdentifierName {
public:
  using TSQLIdentifierName::TSQLIdentifierName;
};

// --- expressions ---

class TSQLExpression : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  // Whether the expression needs parentheses as an operand of an operator.
  virtual bool WantsParentheses() const { return false; }
};

class TSQLLiteralExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLLiteral> Literal;
};

class TSQLIdentifierExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int32_t ElementIndex = -1; // array subscript; -1 for a plain column reference
  std::unique_ptr<TSQLIdentifierName> Identifier;
  // A subscript given as ":name" (ElementIndex is then 2147483647).
  std::unique_ptr<TSQLIdentifierName> IndexParameter;
};

class TSQLParameterExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> Identifier;
};

class TSQLListExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList List;
};

// A sub-select used as a value or tested by EXISTS, SINGULAR, ALL, SOME, ANY.
class TSQLSelectionExpression : public TSQLExpression {
public:
  explicit TSQLSelectionExpression(TSQLElement* AParent);
  ~TSQLSelectionExpression() override;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLSelectStatement> Select;

protected:
  // The word before the parenthesised select; none prints the select bare.
  virtual std::string_view Word() const { return {}; }
};

// A sub-select as a value: the select in parentheses.
class TSQLSelectExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLExistsExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;

protected:
  std::string_view Word() const override { return "EXISTS"; }
};

class TSQLSingularExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;

protected:
  std::string_view Word() const override { return "SINGULAR"; }
};

class TSQLAllExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;

protected:
  std::string_view Word() const override { return "ALL"; }
};

class TSQLSomeExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;

protected:
  std::string_view Word() const override { return "SOME"; }
};

class TSQLAnyExpression final : public TSQLSelectionExpression {
public:
  using TSQLSelectionExpression::TSQLSelectionExpression;

protected:
  std::string_view Word() const override { return "ANY"; }
};

enum class TSQLUnaryOperation : int32_t { uoNot, uoMinus };

class TSQLUnaryExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> Operand;
  TSQLUnaryOperation Operation = TSQLUnaryOperation::uoNot;
};

// The stored numbers are relied on by the dialect translation.
enum class TSQLBinaryOperation : int32_t {
  boAnd,        // 0
  boOr,         // 1
  boEQ,         // 2
  boLT,         // 3
  boGT,         // 4
  boLE,         // 5
  boGE,         // 6
  boNE,         // 7
  boConcat,     // 8
  boAdd,        // 9
  boSubtract,   // 10
  boMultiply,   // 11
  boDivide,     // 12
  boIn,         // 13
  boIs,         // 14
  boIsNot,      // 15
  boLike,       // 16
  boContaining, // 17
  boStarting,   // 18
};
std::string_view SQLBinaryOperationText(TSQLBinaryOperation Op);
// Concatenation and the four arithmetic operators: they bind tighter than
// every comparison in Firebird.
bool IsSQLArithmeticOperation(TSQLBinaryOperation Op);

class TSQLBinaryExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool WantsParentheses() const override { return true; }
  std::unique_ptr<TSQLExpression> Left;
  TSQLBinaryOperation Operation = TSQLBinaryOperation::boAnd;
  std::unique_ptr<TSQLExpression> Right;
};

enum class TSQLTernaryOperation : int32_t { toLikeEscape, toBetween };

class TSQLTernaryExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool WantsParentheses() const override { return true; }
  std::unique_ptr<TSQLExpression> Left;
  std::unique_ptr<TSQLExpression> Middle;
  TSQLTernaryOperation Operation = TSQLTernaryOperation::toLikeEscape;
  std::unique_ptr<TSQLExpression> Right;
};

class TSQLGenIDExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> Generator;
  std::unique_ptr<TSQLExpression> Value;
};

class TSQLFunctionCallExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLElementList> Arguments; // nil for a call without arguments
  std::string FunctionName;                   // as written
  // Written in double quotes: Firebird then takes the case as written.
  bool FunctionNameQuoted = false;
};

enum class TSQLAggregateFunction : int32_t { afCount, afSum, afAVG, afMax, afMin };
enum class TSQLAggregateOption : int32_t { aoNone, aoAsterisk, aoAll, aoDistinct };
std::string_view SQLAggregateFunctionText(TSQLAggregateFunction F);

class TSQLAggregateFunctionExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLAggregateFunction Aggregate = TSQLAggregateFunction::afCount;
  std::unique_ptr<TSQLExpression> Expression;
  TSQLAggregateOption Option = TSQLAggregateOption::aoNone;
};

class TSQLTypeDefinition;

class TSQLCastExpression final : public TSQLExpression {
public:
  explicit TSQLCastExpression(TSQLElement* AParent);
  ~TSQLCastExpression() override;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLTypeDefinition> NewType;
  std::unique_ptr<TSQLExpression> Value;
};

enum class TSQLExtractElement : int32_t {
  eeYear,
  eeMonth,
  eeWeek,
  eeDay,
  eeWeekDay,
  eeYearDay,
  eeHour,
  eeMinute,
  eeSecond,
  eeMilliSecond
};
std::string_view SQLExtractElementText(TSQLExtractElement E);

class TSQLExtractExpression final : public TSQLExpression {
public:
  using TSQLExpression::TSQLExpression;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLExtractElement Element = TSQLExtractElement::eeYear;
  std::unique_ptr<TSQLExpression> Value;
};

// --- data types ---

enum class TSQLDataType : int32_t {
  sdtDomain,
  sdtSmallInt,
  sdtInteger,
  sdtFloat,
  sdtDoublePrecision,
  sdtDecimal,
  sdtNumeric,
  sdtDate,
  sdtDateTime,
  sdtTime,
  sdtChar,
  sdtVarChar,
  sdtNChar,
  sdtNVarChar,
  sdtCstring,
  sdtBlob
};
// The printed type word; empty for sdtDomain (the domain name prints instead).
std::string_view SQLDataTypeText(TSQLDataType T);

// One column, domain, parameter, variable or cast type.
class TSQLTypeDefinition final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int32_t ArrayDim = 0; // 0: not an array
  int32_t BlobType = 0;
  bool ByValue = false; // an external function's result returned by value
  std::string CharSet;
  std::unique_ptr<TSQLCollation> Collation;
  std::unique_ptr<TSQLExpression> Check;
  std::unique_ptr<TSQLElement> Constraint; // a column constraint (TSQLFieldConstraint)
  TSQLDataType DataType = TSQLDataType::sdtDomain;
  std::unique_ptr<TSQLLiteral> DefaultValue;
  bool NotNull = false;
  int32_t Len = 0; // length, precision or segment size; 0: none
  uint8_t Scale = 0;
  std::string TypeName; // the domain name for sdtDomain
  // The domain name was written in quotes: Firebird then takes its case as written.
  bool TypeNameQuoted = false;
};

} // namespace kx
