/*
 * Turns the tree of a SELECT into Firebird SQL text. Each element prints itself and asks its
 * children for their text, so one call on the statement walks the whole tree, derived tables, WITH
 * selects and UNION operands included. The statement hands its clauses to a TSelectPrinter in the
 * order the grammar needs, and the printer carries the text and a pending line break from one
 * clause to the next. That flag is why the order of calls shapes the layout as well as the syntax.
 */
#include "sql/SqlTreeSelect.h"
#include "base/CompilerQuirks.h"

namespace kx {

namespace {

using enum TSQLFormatOption;

// Builds a select statement's text clause by clause; the pending flag says
// whether the next keyword starts a new line.
class TSelectPrinter {
public:
  // Start is the text that goes ahead of SELECT; it has to bring its own trailing blank, as the
  // WITH list does.
  TSelectPrinter(TSQLFormatOptions Options, int Indent, std::string Start)
      : FOptions(Options), FIndent(Indent), FResult(std::move(Start)) {}

  void Append(std::string_view Text) { FResult += Text; }
  void SetPending(bool Pending) { FPending = Pending; }
  bool Pending() const { return FPending; }
  bool Has(TSQLFormatOption O) const { return FOptions.Contains(O); }

  // Writes a comma-separated clause. An empty list writes nothing and leaves the pending flag
  // alone, so a break asked for by an earlier clause still reaches the next one that prints. An
  // empty keyword means that the caller has already written it.
  void ClauseList(std::string_view Keyword, const TSQLElementList& List,
                  TSQLFormatOption OnePerLine, TSQLFormatOption IndentItems) {
    if (List.Empty()) return;
    if (!Keyword.empty()) {
      FResult += FPending ? '\n' : ' ';
      FResult += FormatKeyword(Keyword, FOptions);
    }
    const bool One = Has(OnePerLine);
    TSQLLineBreakSeparators S = LineBreakSeparators(One, Has(IndentItems));
    std::string Items;
    for (const auto& Item : List) {
      // Testing the text built so far keeps a separator from opening the list.
      if (!Items.empty()) Items += S.Separator;
      Items += S.Prefix;
      Items += PrintSQLOf(Item.get(), FOptions, FIndent + S.Indent);
    }
    // Set only after the old value has placed this clause's keyword; from here on it speaks for
    // the next keyword.
    FPending = One;
    FResult += One ? '\n' : ' ';
    FResult += Items;
  }

  // The single-element counterpart of ClauseList. OnePerLine decides the break after the keyword
  // and the one before the next clause; the break before this keyword comes from the pending flag.
  // With OnePerLine set and nothing pending, WHERE gives " WHERE", a line feed and the condition.
  void Clause(std::string_view Keyword, const TSQLElement* Element, bool OnePerLine,
              bool IndentItem) {
    if (!Element) return;
    FResult += FPending ? '\n' : ' ';
    FResult += FormatKeyword(Keyword, FOptions);
    FResult += OnePerLine ? '\n' : ' ';
    FResult += LineBreakSeparators(OnePerLine, IndentItem).Prefix;
    FResult += Element->PrintSQL(FOptions, 0);
    FPending = OnePerLine;
  }

  // Moves the text out, so this has to be the last call on the printer.
  std::string Take() { return std::move(FResult); }

private:
  TSQLFormatOptions FOptions;
  int FIndent;
  std::string FResult;
  bool FPending = false;
};

// Each word ends in a blank because "JOIN " is appended directly; jtNone leaves a bare JOIN.
std::string_view JoinWord(TSQLJoinType T) {
  switch (T) {
  case TSQLJoinType::jtNone:
    return "";
  case TSQLJoinType::jtInner:
    return "INNER ";
  case TSQLJoinType::jtLeft:
    return "LEFT ";
  case TSQLJoinType::jtRight:
    return "RIGHT ";
  case TSQLJoinType::jtFullOuter:
    return "FULL OUTER ";
  }
  return "";
}

std::string_view PlanJoinWord(TPlanJoinType T) {
  switch (T) {
  case TPlanJoinType::pjtJoin:
    return "JOIN ";
  case TPlanJoinType::pjtSort:
    return "SORT ";
  case TPlanJoinType::pjtMerge:
    return "MERGE ";
  }
  return "";
}

} // namespace

// --- the statement ---

TSQLSelectStatement::TSQLSelectStatement(TSQLElement* AParent) : TSQLDMLStatement(AParent) {}

// Defined here because the header only forward-declares the plan, FIRST, SKIP and WITH classes
// before this one, and unique_ptr needs the complete types to delete them.
TSQLSelectStatement::~TSQLSelectStatement() = default;

std::string TSQLSelectStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  TSelectPrinter P(Options, Indent, With ? With->PrintSQL(Options, Indent) : std::string());
  P.Append(FormatKeyword("SELECT", Options));
  // Firebird reads the row limits before DISTINCT; after it they do not parse.
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (First) P.Append(" " + First->PrintSQL(Options, 0));
  // Firebird's grammar has FIRST ahead of SKIP, so these two lines cannot trade places.
  if (Skip) P.Append(" " + Skip->PrintSQL(Options, 0));
  if (Distinct) P.Append(" " + FormatKeyword("DISTINCT", Options));
  KX_GCC12_NO_FALSE_RESTRICT_END
  P.SetPending(P.Has(sfoOneFieldPerLine));
  // SELECT is already written, hence the empty keyword. A list with items sets the pending flag
  // itself; the value set above counts only when Fields is empty.
  P.ClauseList("", Fields, sfoOneFieldPerLine, sfoIndentFields);
  P.ClauseList("FROM", Tables, sfoOneTablePerLine, sfoIndentTables);
  P.Clause("WHERE", Where.get(), P.Has(sfoWhereOnSeparateLine), P.Has(sfoIndentWhere));
  P.ClauseList("GROUP BY", GroupBy, sfoOneGroupByFieldPerLine, sfoIndentGroupByFields);
  P.Clause("HAVING", Having.get(), P.Has(sfoHavingOnSeparateLine), P.Has(sfoIndentHaving));
  // Lets the option put UNION on a new line even if the clause before asked for no break. The test
  // on Union keeps the flag from leaking into PLAN or ORDER BY when there is no union; PLAN below
  // does the same.
  if (Union) P.SetPending(P.Pending() || P.Has(sfoUnionOnSeparateLine));
  // The operand is a full select statement, so a chain of unions prints by recursion, each select
  // writing the next.
  P.Clause(UnionAll ? "UNION ALL" : "UNION", Union.get(), P.Has(sfoUnionOnSeparateLine), false);
  if (Plan) P.SetPending(P.Pending() || P.Has(sfoPlanOnSeparateLine));
  P.Clause("PLAN", Plan.get(), P.Has(sfoPlanOnSeparateLine), P.Has(sfoIndentPlan));
  // Comes after the union operand, where Firebird applies the sort to the combined rows.
  P.ClauseList("ORDER BY", OrderBy, sfoOneOrderByFieldPerLine, sfoIndentOrderByFields);
  // Only a select of a procedure body has INTO variables; Firebird refuses
  // such a select without them and reads them at its very end.
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (Into && !Into->Empty()) {
    std::string Variables;
    for (const auto& V : *Into) {
      if (!Variables.empty()) Variables += ", ";
      // The colon is added here, so the elements must print bare names: A and B become "INTO :A,
      // :B", on one line under all options.
      Variables += ":" + PrintSQLOf(V.get(), Options, Indent);
    }
    P.Append(" " + FormatKeyword("INTO", Options) + " " + Variables);
  }
  KX_GCC12_NO_FALSE_RESTRICT_END
  return P.Take();
}

// --- select list ---

std::string TSQLSelectAsterisk::PrintSQL(TSQLFormatOptions, int) const {
  return "*";
}

std::string TSQLSelectField::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Result = PrintSQLOf(Expression.get(), Options, 0);
  if (AliasName) Result += " AS " + AliasName->PrintSQL(Options, 0);
  return Result;
}

// --- table references ---

std::string TSQLSimpleTableReference::PrintSQL(TSQLFormatOptions Options, int) const {
  // Arguments follow the name directly and the alias comes last, as in "P(1 , 2) X". A missing or
  // empty argument list prints no parentheses.
  std::string Result = PrintSQLOf(ObjectName.get(), Options, 0);
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (Params && !Params->Empty())
    Result += "(" + PrintSQLList(Params.get(), " , ", Options, 0) + ")";
  if (AliasName) Result += " " + AliasName->PrintSQL(Options, 0);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result;
}

std::string TSQLSelectTableReference::PrintSQL(TSQLFormatOptions Options, int) const {
  // Without a select the alias is dropped too, as it would otherwise read as a table name.
  if (!Select) return {};
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  std::string Result = "(" + Select->PrintSQL(Options, 0) + ")";
  if (AliasName) Result += " " + AliasName->PrintSQL(Options, 0);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result;
}

// Prints the left side, the join words, the right side and then the condition. A nested join on
// the left needs no brackets, since joins group from the left, and gets them only on request. One
// on the right is bracketed unless the option forbids it: "A JOIN (B JOIN C ON (x)) ON (y)".
std::string TSQLJoinTableReference::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  TSQLLineBreakSeparators S =
      LineBreakSeparators(Options.Contains(sfoOneTablePerLine), Options.Contains(sfoIndentTables));
  std::string Separator = S.Separator.substr(1); // LF or a blank, without the comma
  std::string L = PrintSQLOf(Left.get(), Options, Indent);
  if (Options.Contains(sfoBracketLeftJoin) &&
      dynamic_cast<const TSQLJoinTableReference*>(Left.get()))
    L = "(" + L + ")";
  std::string R = PrintSQLOf(Right.get(), Options, Indent + S.Indent);
  if (!Options.Contains(sfoNoBracketRightJoin) &&
      dynamic_cast<const TSQLJoinTableReference*>(Right.get()))
    R = "(" + R + ")";
  std::string Result = L + Separator + S.Prefix +
                       FormatKeyword(std::string(JoinWord(JoinType)) + "JOIN ", Options) + R;
  std::string Condition = PrintSQLOf(JoinClause.get(), Options, Indent);
  // Tests the printed text and not the pointer, so a condition without text drops ON and its
  // parentheses together.
  if (!Condition.empty()) Result += FormatKeyword(" ON ", Options) + "(" + Condition + ")";
  return Result;
}

// --- plans ---

std::string TSQLSelectPlanItem::PrintSQL(TSQLFormatOptions Options, int) const {
  return PrintSQLOf(TableName.get(), Options, 0);
}

std::string TSQLSelectNaturalPlan::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return TSQLSelectPlanItem::PrintSQL(Options, Indent) + FormatKeyword(" NATURAL", Options);
}

std::string TSQLSelectIndexedPlan::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return TSQLSelectPlanItem::PrintSQL(Options, Indent) + FormatKeyword(" INDEX", Options) + " (" +
         PrintSQLList(&Indexes, ListSeparator(Options), Options, Indent) + ")";
}

std::string TSQLSelectOrderedPlan::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = TSQLSelectPlanItem::PrintSQL(Options, Indent);
  // Without an index this prints the same as a plain plan item.
  if (OrderIndex) Result += FormatKeyword(" ORDER ", Options) + OrderIndex->PrintSQL(Options, 0);
  return Result;
}

std::string TSQLSelectPlanExpr::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // The join word carries its own blank, giving "SORT (" or "MERGE (" before the items.
  return FormatKeyword(PlanJoinWord(JoinType), Options) + "(" +
         PrintSQLList(&Items, ListSeparator(Options), Options, Indent) + ")";
}

// --- order items ---

std::string TSQLOrderByElement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = PrintSQLOf(Field.get(), Options, Indent);
  // Firebird wants the collation right after the sort item, before the direction.
  if (Collation) Result += FormatKeyword(" COLLATE ", Options) + Collation->PrintSQL(Options, 0);
  // Ascending is SQL's default, so ASC is written only when the option forces it; DESC is always
  // written.
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (OrderBy == TSQLOrderDirection::obDescending || Options.Contains(sfoForceAscending))
    Result +=
        " " + FormatKeyword(OrderBy == TSQLOrderDirection::obDescending ? "DESC" : "ASC", Options);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Result;
}

// --- WITH list ---

TSQLWithSelectElement::TSQLWithSelectElement(TSQLElement* AParent)
    : TSQLElement(AParent), Name(std::make_unique<TSQLIdentifierName>(this)) {}

TSQLWithSelectElement::~TSQLWithSelectElement() = default;

std::string TSQLWithSelectElement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = PrintSQLOf(Name.get(), Options, Indent);
  // The column list is optional: "R (A, B) AS (...)" with it, "R AS (...)" without.
  if (!Columns.Empty()) Result += " (" + PrintSQLList(&Columns, ", ", Options, Indent) + ")";
  Result += " AS (" + PrintSQLOf(Select.get(), Options, Indent) + ")";
  return Result;
}

std::string TSQLWithSelectStatement::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Result = "WITH ";
  if (Recursive) Result += "RECURSIVE ";
  Result += PrintSQLList(&Elements, ", ", Options, Indent);
  // The statement appends SELECT straight after this text, so the blank must stay.
  Result += ' ';
  return Result;
}

// --- row limits ---

std::string TSQLSelectFirstElement::PrintSQL(TSQLFormatOptions, int) const {
  // A limit is absent when the statement holds no element for it, so a Value of 0 still prints, as
  // "FIRST 0". SKIP works the same way.
  return "FIRST " + std::to_string(Value);
}

std::string TSQLSelectSkipElement::PrintSQL(TSQLFormatOptions, int) const {
  return "SKIP " + std::to_string(Value);
}

} // namespace kx
