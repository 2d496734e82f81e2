/*
 * Checks the exact SQL text printed by select trees put together by hand, and that destroying a
 * root frees what hangs below it. Small helpers build conditions, order items, WITH elements,
 * joins and plan items; a TSelectCase pairs a builder with format options and the wanted text. One
 * parameterised test serves four groups of cases: statements, WITH lists, table references and
 * plans. It builds the tree, prints it and compares the whole string, so even one changed blank or
 * line break fails a case. The last test prints nothing: it plants counting expressions in the
 * tree and reads the counter once the root is gone.
 */
#include "sql/SqlTreeSelect.h"

#include "SqlTreeBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kx {
namespace {

using namespace kx::test;
using enum TSQLFormatOption;
using enum TSQLBinaryOperation;
using enum TSQLJoinType;

using SelectPtr = std::unique_ptr<TSQLSelectStatement>;

// Keeps the order of the names, which becomes the order of the printed select list. Names are
// given in lower case and print in capitals: {"a", "b"} comes out as A, B.
std::vector<ExprPtr> Exprs(std::initializer_list<const char*> Names) {
  std::vector<ExprPtr> V;
  for (const char* N : Names)
    V.push_back(Ident(N));
  return V;
}

// Compares two names, which may be qualified: Eq("x.id", "y.pid") prints X.ID = Y.PID. EqInt is
// the same with a number on the right.
ExprPtr Eq(std::string_view L, std::string_view R) {
  return Bin(Ident(L), boEQ, Ident(R));
}
ExprPtr EqInt(std::string_view L, int64_t R) {
  return Bin(Ident(L), boEQ, Int(R));
}

// Appends one ORDER BY item, so the order of calls is the order of the printed items. Field may be
// a name, a column number or an expression, as it is taken as a plain TSQLElement.
void AddOrder(TSQLSelectStatement& S, std::unique_ptr<TSQLElement> Field,
              TSQLOrderDirection Dir = TSQLOrderDirection::obAscending,
              std::string_view Collation = {}) {
  auto O = std::make_unique<TSQLOrderByElement>(&S);
  // The parent has to be set before the move on the next line, because Field is null afterwards.
  Field->Parent = O.get();
  O->Field = std::move(Field);
  O->OrderBy = Dir;
  // Without a collation O->Collation stays null and no COLLATE is printed. With "pxw_cyrl" the
  // item b prints as B COLLATE PXW_CYRL.
  if (!Collation.empty()) {
    O->Collation = std::make_unique<TSQLIdentifierName>(O.get());
    O->Collation->SetName(Collation);
  }
  S.OrderBy.Add(std::move(O));
}

// SELECT A, B FROM T WHERE A = 1 GROUP BY A, B HAVING B = 2 PLAN (T NATURAL) ORDER BY A, B DESC
SelectPtr FullSelect() {
  // The parent pointers taken from S.get() stay valid after the return: moving a unique_ptr hands
  // over the pointer and leaves the statement at its address.
  auto S = Select(Exprs({"a", "b"}), {"t"});
  S->Where = Adopt(EqInt("a", 1), S.get());
  S->GroupBy.Add(Adopt(Name("a"), S.get()));
  S->GroupBy.Add(Adopt(Name("b"), S.get()));
  S->Having = Adopt(EqInt("b", 2), S.get());
  // JoinType is left at its default, which prints the word JOIN even for a single item. That is
  // why the expected texts read PLAN JOIN (T NATURAL).
  auto Plan = std::make_unique<TSQLSelectPlanExpr>(S.get());
  auto Item = std::make_unique<TSQLSelectNaturalPlan>(Plan.get());
  Item->TableName = Adopt(Name("t"), Item.get());
  // The item is complete before it is moved into the list, since Item is null from here on.
  Plan->Items.Add(std::move(Item));
  S->Plan = std::move(Plan);
  AddOrder(*S, Name("a"));
  // The only descending item. The other one shows that ascending order is silent by default and
  // gets ASC only under sfoForceAscending.
  AddOrder(*S, Name("b"), TSQLOrderDirection::obDescending);
  return S;
}

// Builds A from T joined by UNION to B from U. The second select hangs under the first one's
// Union, and All only chooses between UNION and UNION ALL.
SelectPtr UnionSelect(bool All) {
  auto S = Select(Exprs({"a"}), {"t"});
  S->Union = Adopt(Select(Exprs({"b"}), {"u"}), S.get());
  S->UnionAll = All;
  // The order belongs to the first select but must print after the second one, as it sorts the
  // whole union: SELECT A FROM T UNION SELECT B FROM U ORDER BY 1.
  AddOrder(*S, IntLit(1));
  return S;
}

// One row of the table. Name also becomes part of the test's name, so within one instantiation it
// must be unique and made of letters and digits that GoogleTest accepts.
struct TSelectCase {
  const char* Name;
  // A factory and not a finished tree: GoogleTest copies the parameters, while a tree held by
  // unique_ptr cannot be copied. Each run thus gets a fresh tree.
  std::function<std::unique_ptr<TSQLElement>()> Build;
  TSQLFormatOptions Options;
  std::string Expected;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& Os, const TSelectCase& C) {
  return Os << C.Name;
}

class SelectTable : public testing::TestWithParam<TSelectCase> {};

// The tree returned by Build is a temporary that lives to the end of the full expression, long
// enough for PrintSQL to return its string by value.
TEST_P(SelectTable, PrintsExactText) {
  EXPECT_EQ(GetParam().Build()->PrintSQL(GetParam().Options, 0), GetParam().Expected);
}

// In OneItemPerLineIndented the word WHERE stays on the FROM line and only its condition moves
// down. The GROUP BY fields start at the margin there, while the select list, which has an indent
// option set, is moved in by two blanks.
INSTANTIATE_TEST_SUITE_P(
    Statements, SelectTable,
    testing::Values(
        TSelectCase{"ItemsAndTables",
                    [] {
                      return Select(Exprs({"a", "b"}), {"t", "u"});
                    },
                    {},
                    "SELECT A, B FROM T, U"},
        TSelectCase{"EveryClause",
                    FullSelect,
                    {},
                    "SELECT A, B FROM T WHERE A = 1 GROUP BY A, B HAVING B = 2 PLAN JOIN (T "
                    "NATURAL) ORDER BY A, B DESC"},
        TSelectCase{"EveryClauseLowercase",
                    FullSelect,
                    {sfoLowercaseKeyword},
                    "select A, B from T where A = 1 group by A, B having B = 2 plan join (T "
                    "natural) order by A, B desc"},
        TSelectCase{"ForceAscending",
                    FullSelect,
                    {sfoForceAscending},
                    "SELECT A, B FROM T WHERE A = 1 GROUP BY A, B HAVING B = 2 PLAN JOIN (T "
                    "NATURAL) ORDER BY A ASC, B DESC"},
        TSelectCase{"OneItemPerLineIndented",
                    FullSelect,
                    {sfoOneFieldPerLine, sfoIndentFields, sfoWhereOnSeparateLine, sfoIndentWhere,
                     sfoOneGroupByFieldPerLine, sfoHavingOnSeparateLine, sfoPlanOnSeparateLine,
                     sfoIndentPlan, sfoOneOrderByFieldPerLine, sfoIndentOrderByFields},
                    "SELECT\n  A,\n  B\nFROM T WHERE\n  A = 1\nGROUP BY\nA,\nB\nHAVING\nB = "
                    "2\nPLAN\n  JOIN (T NATURAL)\nORDER BY\n  A,\n  B DESC"},
        TSelectCase{"OneFieldPerLineWithoutIndent",
                    [] {
                      return Select(Exprs({"a", "b"}), {"t"});
                    },
                    {sfoOneFieldPerLine},
                    "SELECT\nA,\nB\nFROM T"},
        TSelectCase{"OneTablePerLine",
                    [] {
                      return Select(Exprs({"a"}), {"t", "u"});
                    },
                    {sfoOneTablePerLine, sfoIndentTables},
                    "SELECT A FROM\n  T,\n  U"},
        TSelectCase{"Aliases",
                    [] {
                      // Made without the Select helper because both the field and the table need
                      // an alias. The field's alias is printed with AS, the table's without: X.ID
                      // AS CODE, T1 X.
                      auto S = std::make_unique<TSQLSelectStatement>(nullptr);
                      S->Fields.Add(Adopt(Field(Ident("x.id"), "code"), S.get()));
                      S->Tables.Add(Adopt(Table("t1", "x"), S.get()));
                      return S;
                    },
                    {},
                    "SELECT X.ID AS CODE FROM T1 X"},
        TSelectCase{"EmptySelectList", [] { return Select({}, {"t"}); }, {}, "SELECT FROM T"},
        // Firebird reads FIRST and SKIP before DISTINCT; ALL is the default and not printed.
        TSelectCase{"RowLimitsBeforeDistinct",
                    [] {
                      auto S = Select(Exprs({"a"}), {"t"});
                      S->Distinct = true;
                      S->First = std::make_unique<TSQLSelectFirstElement>(S.get());
                      S->First->Value = 10;
                      S->Skip = std::make_unique<TSQLSelectSkipElement>(S.get());
                      S->Skip->Value = 20;
                      return S;
                    },
                    {},
                    "SELECT FIRST 10 SKIP 20 DISTINCT A FROM T"},
        TSelectCase{"SkipAloneAndAll",
                    [] {
                      // All leaves no word in the text. SKIP keeps its capitals under
                      // sfoLowercaseKeyword, although select and from around it are lowered.
                      auto S = Select(Exprs({"a"}), {"t"});
                      S->All = true;
                      S->Skip = std::make_unique<TSQLSelectSkipElement>(S.get());
                      S->Skip->Value = 5;
                      return S;
                    },
                    {sfoLowercaseKeyword},
                    "select SKIP 5 A from T"},
        TSelectCase{"UnparsedPartsAreDropped",
                    [] {
                      // Both the FOR UPDATE list and the transaction name are filled in, yet the
                      // text equals that of the plain select. A change that starts to print either
                      // one fails here.
                      auto S = Select(Exprs({"a"}), {"t"});
                      S->ForUpdate = std::make_unique<TSQLElementList>();
                      S->ForUpdate->Add(Adopt(Name("a"), S.get()));
                      S->TransactionName = Adopt(Name("tr"), S.get());
                      return S;
                    },
                    {},
                    "SELECT A FROM T"},
        TSelectCase{"IntoOfABodySelectPrintsAtTheEnd",
                    [] {
                      auto S = Select(Exprs({"a", "b"}), {"t"});
                      AddOrder(*S, Name("a"));
                      // Into is a pointer to a list and has to be created before anything is
                      // added. Its names print with a colon, after ORDER BY: INTO :V, :W.
                      S->Into = std::make_unique<TSQLElementList>();
                      S->Into->Add(Adopt(Name("v"), S.get()));
                      S->Into->Add(Adopt(Name("w"), S.get()));
                      return S;
                    },
                    {},
                    "SELECT A, B FROM T ORDER BY A INTO :V, :W"},
        TSelectCase{"Union",
                    [] { return UnionSelect(false); },
                    {},
                    "SELECT A FROM T UNION SELECT B FROM U ORDER BY 1"},
        TSelectCase{"UnionAll",
                    [] { return UnionSelect(true); },
                    {},
                    "SELECT A FROM T UNION ALL SELECT B FROM U ORDER BY 1"},
        TSelectCase{"UnionOnSeparateLine",
                    [] { return UnionSelect(false); },
                    {sfoUnionOnSeparateLine},
                    "SELECT A FROM T\nUNION\nSELECT B FROM U\nORDER BY 1"},
        TSelectCase{
            "OrderByColumnNumberAndCollation",
            [] {
              // Covers three forms: a column number with a direction, a collation without one, and
              // both together, where COLLATE comes before DESC.
              auto S = Select(Exprs({"a", "b"}), {"t"});
              AddOrder(*S, IntLit(2), TSQLOrderDirection::obDescending);
              AddOrder(*S, Name("b"), TSQLOrderDirection::obAscending, "pxw_cyrl");
              AddOrder(*S, Name("a"), TSQLOrderDirection::obDescending, "unicode_ci");
              return S;
            },
            {},
            "SELECT A, B FROM T ORDER BY 2 DESC, B COLLATE PXW_CYRL, A COLLATE UNICODE_CI DESC"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Makes one element of a WITH list, "NAME (COLUMNS) AS (SELECT)". With no columns the first
// parentheses are left out, so x with {} prints X AS (...).
std::unique_ptr<TSQLWithSelectElement> WithElement(TSQLElement* Parent, std::string_view Name,
                                                   std::vector<std::string> Columns,
                                                   SelectPtr Select) {
  auto E = std::make_unique<TSQLWithSelectElement>(Parent);
  // Name is used right after construction, so the constructor must already have created it.
  E->Name->SetName(Name);
  // The parameters Name and Select hide the builder functions of the same names, hence the
  // qualified test::Name below.
  for (const auto& C : Columns)
    E->Columns.Add(Adopt(test::Name(C), E.get()));
  E->Select = Adopt(std::move(Select), E.get());
  return E;
}

INSTANTIATE_TEST_SUITE_P(
    WithLists, SelectTable,
    testing::Values(
        TSelectCase{"RecursiveWithColumns",
                    [] {
                      // The inner select reads T and the outer one reads R, the name that the WITH
                      // list defines. RECURSIVE is printed once, after WITH, and not per element.
                      auto S = Select(Exprs({"n"}), {"r"});
                      S->With = std::make_unique<TSQLWithSelectStatement>(S.get());
                      S->With->Recursive = true;
                      S->With->Elements.Add(
                          WithElement(S->With.get(), "r", {"n"}, Select(Exprs({"n"}), {"t"})));
                      return S;
                    },
                    {},
                    "WITH RECURSIVE R (N) AS (SELECT N FROM T) SELECT N FROM R"},
        TSelectCase{
            "TwoElementsWithoutColumns",
            [] {
              // The first element has no columns and the second has two, so both forms and the
              // comma between elements meet in one text. The lowercase option does reach the
              // selects inside the parentheses.
              auto S = Select(Exprs({"a"}), {"x", "y"});
              S->With = std::make_unique<TSQLWithSelectStatement>(S.get());
              S->With->Elements.Add(
                  WithElement(S->With.get(), "x", {}, Select(Exprs({"a"}), {"t"})));
              S->With->Elements.Add(
                  WithElement(S->With.get(), "y", {"b", "c"}, Select(Exprs({"b", "c"}), {"u"})));
              return S;
            },
            // The WITH words never go through the keyword case.
            {sfoLowercaseKeyword},
            "WITH X AS (select A from T), Y (B, C) AS (select B, C from U) select A from X, Y"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// T1 X LEFT JOIN T2 Y ON X.ID = Y.PID, optionally joined again on either side.
std::unique_ptr<TSQLTableReference> LeftJoin() {
  return Join(Table("t1", "x"), jtLeft, Table("t2", "y"), Eq("x.id", "y.pid"));
}

// Wraps one table reference in SELECT A FROM ..., for cases where the text around the reference
// matters, such as line breaks after FROM.
SelectPtr SelectFrom(std::unique_ptr<TSQLTableReference> From) {
  auto S = Select(Exprs({"a"}), {});
  S->Tables.Add(Adopt(std::move(From), S.get()));
  return S;
}

// A join on the right side gets parentheses by default and one on the left does not;
// sfoNoBracketRightJoin and sfoBracketLeftJoin reverse this. Without parentheses on the right, the
// two ON conditions follow each other, the inner join's first.
INSTANTIATE_TEST_SUITE_P(
    Tables, SelectTable,
    testing::Values(
        TSelectCase{
            "LeftJoin", [] { return LeftJoin(); }, {}, "T1 X LEFT JOIN T2 Y ON (X.ID = Y.PID)"},
        TSelectCase{"JoinWords",
                    [] {
                      // Each join becomes the left side of the next, so the chain prints flat.
                      // jtNone gives a bare JOIN.
                      auto J = Join(Table("a"), jtNone, Table("b"), Eq("a.id", "b.id"));
                      J = Join(std::move(J), jtInner, Table("c"), Eq("a.id", "c.id"));
                      J = Join(std::move(J), jtRight, Table("d"), Eq("a.id", "d.id"));
                      // A null condition leaves out ON altogether, so the text ends with the table
                      // name E.
                      return Join(std::move(J), jtFullOuter, Table("e"), nullptr);
                    },
                    {},
                    "A JOIN B ON (A.ID = B.ID) INNER JOIN C ON (A.ID = C.ID) RIGHT JOIN D ON (A.ID "
                    "= D.ID) FULL OUTER JOIN E"},
        TSelectCase{"JoinOnTheRightInParentheses",
                    [] { return Join(Table("a"), jtInner, LeftJoin(), Eq("a.id", "x.id")); },
                    {},
                    "A INNER JOIN (T1 X LEFT JOIN T2 Y ON (X.ID = Y.PID)) ON (A.ID = X.ID)"},
        TSelectCase{"NoBracketRightJoin",
                    [] { return Join(Table("a"), jtInner, LeftJoin(), Eq("a.id", "x.id")); },
                    {sfoNoBracketRightJoin},
                    "A INNER JOIN T1 X LEFT JOIN T2 Y ON (X.ID = Y.PID) ON (A.ID = X.ID)"},
        TSelectCase{"BracketLeftJoin",
                    [] { return Join(LeftJoin(), jtInner, Table("a"), Eq("a.id", "x.id")); },
                    {sfoBracketLeftJoin},
                    "(T1 X LEFT JOIN T2 Y ON (X.ID = Y.PID)) INNER JOIN A ON (A.ID = X.ID)"},
        TSelectCase{"JoinOnNewLine",
                    [] { return SelectFrom(LeftJoin()); },
                    {sfoOneTablePerLine},
                    "SELECT A FROM\nT1 X\nLEFT JOIN T2 Y ON (X.ID = Y.PID)"},
        TSelectCase{"JoinOnNewLineIndented",
                    [] { return SelectFrom(LeftJoin()); },
                    {sfoOneTablePerLine, sfoIndentTables},
                    "SELECT A FROM\n  T1 X\n  LEFT JOIN T2 Y ON (X.ID = Y.PID)"},
        TSelectCase{"DerivedTable",
                    [] {
                      // The derived table owns a whole select, printed in parentheses and followed
                      // by the alias. With neither select nor alias it prints an empty string, as
                      // the next case shows.
                      auto R = std::make_unique<TSQLSelectTableReference>(nullptr);
                      R->Select = Adopt(Select(Exprs({"a"}), {"t"}), R.get());
                      R->AliasName = Adopt(Name("d"), R.get());
                      return SelectFrom(std::move(R));
                    },
                    {},
                    "SELECT A FROM (SELECT A FROM T) D"},
        TSelectCase{"DerivedTableWithoutSelect",
                    [] { return std::make_unique<TSQLSelectTableReference>(nullptr); },
                    {},
                    ""},
        TSelectCase{"ProcedureArguments",
                    [] {
                      // The arguments stand between the procedure's name and its alias: GET_ROWS(1
                      // , 'a') P.
                      auto T = Table("get_rows", "p");
                      T->Params = std::make_unique<TSQLElementList>();
                      T->Params->Add(Adopt(Int(1), T.get()));
                      T->Params->Add(Adopt(Str("a"), T.get()));
                      return T;
                    },
                    // Always blank, comma, blank: not the list separator.
                    {sfoListNoSpaceBeforeComma},
                    "GET_ROWS(1 , 'a') P"},
        TSelectCase{"EmptyProcedureArguments",
                    [] {
                      auto T = Table("p");
                      // The list exists but is empty, which prints like no list at all: P and not
                      // P().
                      T->Params = std::make_unique<TSQLElementList>();
                      return T;
                    },
                    {},
                    "P"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Gives a plan item its table name and hands it back as the base class, so that items of different
// kinds can be added in one expression.
std::unique_ptr<TSQLSelectPlanItem> PlanItem(std::unique_ptr<TSQLSelectPlanItem> P,
                                             std::string_view Table) {
  P->TableName = Adopt(Name(Table), P.get());
  return P;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SelectTable,
    testing::Values(TSelectCase{
        "NestedPlans",
        [] {
          // A SORT holding a MERGE and three single tables. The nested plan is one item of the
          // outer list and prints its own word and parentheses.
          auto Outer = std::make_unique<TSQLSelectPlanExpr>(nullptr);
          Outer->JoinType = TPlanJoinType::pjtSort;
          auto Inner = std::make_unique<TSQLSelectPlanExpr>(Outer.get());
          Inner->JoinType = TPlanJoinType::pjtMerge;
          Inner->Items.Add(PlanItem(std::make_unique<TSQLSelectNaturalPlan>(Inner.get()), "t1"));
          auto Indexed = std::make_unique<TSQLSelectIndexedPlan>(Inner.get());
          Indexed->Indexes.Add(Adopt(Name("i1"), Indexed.get()));
          Indexed->Indexes.Add(Adopt(Name("i2"), Indexed.get()));
          Inner->Items.Add(PlanItem(std::move(Indexed), "t2"));
          // Inner is moved only now, when both of its items are in place, because the variable is
          // null after this line.
          Outer->Items.Add(std::move(Inner));
          auto Ordered = std::make_unique<TSQLSelectOrderedPlan>(Outer.get());
          Ordered->OrderIndex = Adopt(Name("pk_t3"), Ordered.get());
          Outer->Items.Add(PlanItem(std::move(Ordered), "t3"));
          // An ordered plan without an index prints just its table, T4, the same form as the plain
          // item T5 after it.
          Outer->Items.Add(PlanItem(std::make_unique<TSQLSelectOrderedPlan>(Outer.get()), "t4"));
          Outer->Items.Add(PlanItem(std::make_unique<TSQLSelectPlanItem>(Outer.get()), "t5"));
          return Outer;
        },
        {},
        "SORT (MERGE (T1 NATURAL , T2 INDEX (I1 , I2)) , T3 ORDER PK_T3 , T4 , T5)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// An expression that counts its destructions, to see the whole tree freed.
class TCounted final : public TSQLExpression {
public:
  explicit TCounted(int* Freed) : TSQLExpression(nullptr), FFreed(Freed) {}
  // Writes through the pointer during destruction, so the counter has to outlive every TCounted
  // that refers to it.
  ~TCounted() override { ++*FFreed; }
  std::string PrintSQL(TSQLFormatOptions, int) const override { return "C"; }

private:
  int* FFreed;
};

// Freeing follows the owning pointers and lists and not the Parent pointers, so most parts are put
// in place here without Adopt.
TEST(SqlSelectStatement, FreeingTheRootFreesEveryPart) {
  int Freed = 0;
  auto C = [&] { return std::make_unique<TCounted>(&Freed); };
  {
    // S lives in an inner block, so the tree is destroyed while Freed is still in scope and can be
    // read.
    auto S = Select({}, {});
    S->Fields.Add(Field(C()));
    S->Where = C();
    S->Having = C();
    S->GroupBy.Add(C());
    AddOrder(*S, C());
    auto Derived = std::make_unique<TSQLSelectTableReference>(S.get());
    Derived->Select = Select({}, {});
    Derived->Select->Where = C();
    S->Tables.Add(Join(std::move(Derived), jtInner, Table("t"), C()));
    S->Union = Select({}, {});
    S->Union->Fields.Add(Field(C()));
    S->With = std::make_unique<TSQLWithSelectStatement>(S.get());
    S->With->Elements.Add(WithElement(S->With.get(), "w", {}, Select({}, {})));
    // The list hands out its elements as a base type. The cast holds because the element at index
    // 0 was made by WithElement one line earlier.
    static_cast<TSQLWithSelectElement*>(S->With->Elements.Elements(0))->Select->Where = C();
    // A subquery inside an expression: the counter sits three owners down, below the field, the
    // EXISTS and its select.
    auto Sub = std::make_unique<TSQLExistsExpression>(nullptr);
    Sub->Select = Select({}, {});
    Sub->Select->Having = C();
    S->Fields.Add(Field(std::move(Sub)));
    // Building and moving must not destroy a part; otherwise the final count could be right for
    // the wrong reason.
    EXPECT_EQ(Freed, 0);
  }
  // One each for the field, WHERE, HAVING, GROUP BY, ORDER BY, the derived table's WHERE, the join
  // condition, the union's field, the WITH select's WHERE and the subquery's HAVING. A counter
  // planted in a new place raises this number.
  EXPECT_EQ(Freed, 10);
}

} // namespace
} // namespace kx
