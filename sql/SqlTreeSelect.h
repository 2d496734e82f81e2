// Statement tree elements of a SELECT: the statement with its clauses, select
// list items, table references and joins, plans, order items, the WITH
// [RECURSIVE] list and the FIRST and SKIP row limits. The printed statement is
// the Firebird SQL that reports and the scripts' query objects finally run.
#pragma once

#include "sql/SqlTreeExpressions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class TSQLSelectPlan;
class TSQLSelectFirstElement;
class TSQLSelectSkipElement;
class TSQLWithSelectStatement;

class TSQLSelectStatement final : public TSQLDMLStatement {
public:
  explicit TSQLSelectStatement(TSQLElement* AParent);
  ~TSQLSelectStatement() override;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;

  bool All = false; // ALL was written; not printed
  bool Distinct = false;
  TSQLElementList Fields; // TSQLSelectField and TSQLSelectAsterisk elements
  std::unique_ptr<TSQLSelectFirstElement> First;
  std::unique_ptr<TSQLElementList> ForUpdate; // FOR UPDATE [OF ...] columns; not printed
  std::unique_ptr<TSQLElementList> Into;      // INTO variables of a select in a procedure body
  TSQLElementList OrderBy;                    // TSQLOrderByElement elements
  TSQLElementList GroupBy;                    // identifier names or expressions
  std::unique_ptr<TSQLExpression> Having;
  std::unique_ptr<TSQLSelectPlan> Plan;
  std::unique_ptr<TSQLSelectSkipElement> Skip;
  TSQLElementList Tables;                              // FROM items: table references
  std::unique_ptr<TSQLIdentifierName> TransactionName; // not printed
  std::unique_ptr<TSQLSelectStatement> Union;
  bool UnionAll = false;
  std::unique_ptr<TSQLExpression> Where;
  std::unique_ptr<TSQLWithSelectStatement> With;
};

// --- select list ---

class TSQLSelectElement : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

class TSQLSelectAsterisk final : public TSQLSelectElement {
public:
  using TSQLSelectElement::TSQLSelectElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLSelectField final : public TSQLSelectElement {
public:
  using TSQLSelectElement::TSQLSelectElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> AliasName;
  std::unique_ptr<TSQLExpression> Expression;
};

// --- table references ---

class TSQLTableReference : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

// A table, view or selectable procedure.
class TSQLSimpleTableReference final : public TSQLTableReference {
public:
  using TSQLTableReference::TSQLTableReference;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> AliasName;
  std::unique_ptr<TSQLIdentifierName> ObjectName;
  std::unique_ptr<TSQLElementList> Params; // procedure arguments; nil unless given
};

enum class TSQLJoinType : int32_t { jtNone, jtInner, jtLeft, jtRight, jtFullOuter };

class TSQLJoinTableReference final : public TSQLTableReference {
public:
  using TSQLTableReference::TSQLTableReference;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLExpression> JoinClause; // the ON condition
  TSQLJoinType JoinType = TSQLJoinType::jtNone;
  std::unique_ptr<TSQLTableReference> Left;
  std::unique_ptr<TSQLTableReference> Right;
};

// A derived table: a select in parentheses with its alias.
class TSQLSelectTableReference final : public TSQLTableReference {
public:
  using TSQLTableReference::TSQLTableReference;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> AliasName;
  std::unique_ptr<TSQLSelectStatement> Select;
};

// --- plans ---

class TSQLSelectPlan : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};

class TSQLSelectPlanItem : public TSQLSelectPlan {
public:
  using TSQLSelectPlan::TSQLSelectPlan;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> TableName;
};

class TSQLSelectNaturalPlan final : public TSQLSelectPlanItem {
public:
  using TSQLSelectPlanItem::TSQLSelectPlanItem;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
};

class TSQLSelectIndexedPlan final : public TSQLSelectPlanItem {
public:
  using TSQLSelectPlanItem::TSQLSelectPlanItem;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList Indexes;
};

class TSQLSelectOrderedPlan final : public TSQLSelectPlanItem {
public:
  using TSQLSelectPlanItem::TSQLSelectPlanItem;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> OrderIndex;
};

enum class TPlanJoinType : int32_t { pjtJoin, pjtSort, pjtMerge };

class TSQLSelectPlanExpr final : public TSQLSelectPlan {
public:
  using TSQLSelectPlan::TSQLSelectPlan;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList Items;
  TPlanJoinType JoinType = TPlanJoinType::pjtJoin;
};

// --- order items ---

enum class TSQLOrderDirection : int32_t { obAscending, obDescending };

class TSQLOrderByElement final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  std::unique_ptr<TSQLIdentifierName> Collation;
  std::unique_ptr<TSQLElement> Field; // an identifier name or a TSQLIntegerLiteral column number
  TSQLOrderDirection OrderBy = TSQLOrderDirection::obAscending;
};

// --- WITH list ---

class TSQLWithSelectElement final : public TSQLElement {
public:
  explicit TSQLWithSelectElement(TSQLElement* AParent);
  ~TSQLWithSelectElement() override;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  TSQLElementList Columns;                  // column names
  std::unique_ptr<TSQLIdentifierName> Name; // created here; the parser sets its name
  std::unique_ptr<TSQLSelectStatement> Select;
};

class TSQLWithSelectStatement final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  bool Recursive = false;
  TSQLElementList Elements; // TSQLWithSelectElement elements
};

// --- row limits ---

class TSQLSelectFirstElement final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int64_t Value = 0;
};

class TSQLSelectSkipElement final : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
  std::string PrintSQL(TSQLFormatOptions Options, int Indent) const override;
  int64_t Value = 0;
};

} // namespace kx
