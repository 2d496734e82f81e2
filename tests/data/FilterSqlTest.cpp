// Filters over the items of the "filters" database: one row per filter with
// the WHERE text it gives and the items the statement selects on Firebird,
// over every field class, paths through lookups, the region tree and the
// time formats; then the errors with their messages and positions.
//
// The items (id: name, price, since, hour/minute/second times, active, no,
// region, supplier):
//   1 Apple     1.5     2024-02-01 10:30:00 10:15:00      10:15:30      1 31 France  Acme
//   2 Pear      1.5001  2024-02-05 10:59:59 10:15:59.9999 10:15:30.9999 0 2  Germany Birch
//   3 Plum      1.4999  2024-03-01 11:00:00 10:16:00      10:15:31      1 -  Japan   Cobalt
//   4 O'Brien   10      2023-12-31 09:59:59 10:14:59      10:15:29      0 4  World   O'Hara
//   5 ' or 1=1 -- -5    2024-02-29                                      1 5  D10     Deep
//   6 x and     0                                                       0 6  Asia    -
//   7 $1F       20                                                        7  Europe  -
//   8 1e999     1000000                                                   8  D1      -
//   9 '         -1.5                                                      9  France  -
//  10 Quince    1.5                                                       10 -       Acme
// Regions: World > Europe > France, Germany; World > Asia > Japan; D1 > D2 >
// ... > D10 (ids 2000000001 to 2000000010). Suppliers: Acme (France), Birch
// (Japan), Cobalt (none), O'Hara (Germany), Deep (D10).
#include "FilterDatabase.h"

#include "base/SqlLiterals.h"
#include "base/Utf8.h"
#include "data/SqlLookups.h"
#include "expr/FilterParsers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// One filter over the items form and everything it must give. The texts and the rows check each
// other: a condition that reads well may select the wrong items, and the right items may come from
// a condition that only suits this data. An item with null in the compared column is in neither a
// test nor its negation: [Active] = 1 gives 1, 3 and 5, [Active] notin '1' gives 2, 4 and 6, and
// items 7 to 10 are in neither list.
struct TFilterCase {
  // Becomes part of the gtest name, so it must be unique in its table and made of letters and
  // digits.
  const char* Name;
  // A question mark lets a clause drop out when its value is null. A dropped clause goes together
  // with the operator after it, so [?Color] = NULL() & [Name] = 'Plum' leaves t3.f301='Plum'; at
  // the end of a filter or group 1=1 takes its place, since an "and" is already written. An empty
  // item in a list stands for null: [Color] in 'red;' adds "or t3.f303 is null".
  const char* Filter;
  // Compared character by character, so spaces count, as the one that ends "t3.f303 is null ".
  // Number bounds have a relative tolerance: for 1.5 it is 1.5*2e-12, or 3e-12 either way. Its
  // width is taken from the number without its sign, so -5 gives -5-5*2e-12 to -5+5*2e-12 and the
  // lower bound stays the lower one. A strict comparison has no tolerance: [Price] > 10 is just
  // t3.f304>10.
  const char* Where; // {branch:N}: the quoted branch ids of region N
  // In ascending order, as IdsSelect sorts them. For [Region] = 2 the list is 1, 2, 7, 9: item 7
  // is in Europe itself, 2 in Germany, 1 and 9 in France. Item 10 has no region, so the <> 2 row
  // leaves it out too.
  std::vector<int64_t> Ids;
  // Last, so that a row may omit it; such a row then also checks that the filter added no join.
  const char* Joins = "t3"; // {regions}: the path select of the regions
};

// clang-format off
const TFilterCase kFilterCases[] = {
    {"EditEqual", "[Name] = 'Pear'", "t3.f301='Pear'", {2}},
    {"EditContaining", "[Name] == 'e'", "t3.f301 containing 'e'", {1, 2, 4, 8, 10}},
    {"EditNotContaining", "[Name] # 'e'", "t3.f301 not containing 'e'", {3, 5, 6, 7, 9}},
    {"TextEndingInAndGetsNothingAfterIt", "[Name] = 'x and' & [?Color] = NULL()",
     "t3.f301='x and' and  1=1 ", {6}},
    {"OptionalDroppedInsideGroup", "{[?Color] = NULL() | [Name] = 'Plum'} & [Price] < 2",
     "(t3.f301='Plum') and t3.f304<2", {3}},
    {"OptionalDroppedOutsideGroup", "[?Color] = NULL() & [Name] = 'Plum'", "t3.f301='Plum'", {3}},
    {"GroupOfDroppedGoes", "[Name] = 'Plum' & {[?Color] = NULL() & [?Notes] = NULL()}",
     "t3.f301='Plum' and ( 1=1 )", {3}},
    {"MemoContaining", "[Notes] == 'ju'", "t3.f302 containing 'ju'", {2}},
    {"ComboIn", "[Color] in 'red;BLUE'", "(lower(t3.f303) in ('red','blue'))", {1, 4}},
    {"ComboNotInLeavesOutNull", "[Color] notin 'red'", "(lower(t3.f303) not in ('red'))", {2, 4}},
    {"ComboNotInWithEmpty", "[Color] notin 'red;'",
     "(lower(t3.f303) not in ('red') and t3.f303 is not null)", {2, 4}},
    {"ComboInWithEmpty", "[Color] in 'red;'", "(lower(t3.f303) in ('red') or t3.f303 is null)",
     {1, 3, 5, 6, 7, 8, 9, 10}},
    {"NullValue", "[Color] = NULL()", "t3.f303 is null ", {3, 5, 6, 7, 8, 9, 10}},
    {"NullValueNotEqual", "[Color] <> NULL()", "t3.f303 is not null ", {1, 2, 4}},
    // The tolerance bounds take 1.5 and leave out 1.5001 and 1.4999.
    {"NumberEqualHasATolerance", "[Price] = 1.5",
     "t3.f304>=1.5-1.5*2e-12 and t3.f304<=1.5+1.5*2e-12", {1, 10}},
    {"NumberFromText", "[Price] = '1.5'",
     "t3.f304>=1.5-1.5*2e-12 and t3.f304<=1.5+1.5*2e-12", {1, 10}},
    {"NumberFractionFromExpression", "[Price] = 3 / 2",
     "t3.f304>=1.5-1.5*2e-12 and t3.f304<=1.5+1.5*2e-12", {1, 10}},
    {"NumberAtLeast", "[Price] >= 1.5", "t3.f304>=1.5-1.5*2e-12", {1, 2, 4, 7, 8, 10}},
    {"NumberAtMost", "[Price] <= 1.5", "t3.f304<=1.5+1.5*2e-12", {1, 3, 5, 6, 9, 10}},
    {"NumberNotEqual", "[Price] <> 1.5", "(t3.f304<1.5-1.5*2e-12 or t3.f304>1.5+1.5*2e-12)",
     {2, 3, 4, 5, 6, 7, 8, 9}},
    {"NumberNegative", "[Price] = -5", "t3.f304>=-5-5*2e-12 and t3.f304<=-5+5*2e-12", {5}},
    {"NumberGreater", "[Price] > 10", "t3.f304>10", {7, 8}},
    {"NumberIn", "[Price] in '1.5;-5'",
     "(t3.f304>=1.5-1.5*2e-12 and t3.f304<=1.5+1.5*2e-12 or t3.f304>=-5-5*2e-12 and "
     "t3.f304<=-5+5*2e-12)", {1, 5, 10}},
    {"NumberNotIn", "[Price] notin '1.5;0'",
     "((t3.f304<1.5-1.5*2e-12 or t3.f304>1.5+1.5*2e-12) and (t3.f304<0-0*2e-12 or "
     "t3.f304>0+0*2e-12) )", {2, 3, 4, 5, 7, 8, 9}},
    {"DateEqual", "[Since] = '01.02.2024'", "t3.f305='2024-02-01'", {1}},
    {"DateAtLeast", "[Since] >= '05.02.2024'", "t3.f305>='2024-02-05'", {2, 3, 5}},
    {"DateIn", "[Since] in '01.02.2024;29.02.2024'", "(t3.f305 in ('2024-02-01','2024-02-29'))",
     {1, 5}},
    {"DateNotIn", "[Since] notin '01.02.2024'", "(t3.f305 not in ('2024-02-01'))", {2, 3, 4, 5}},
    {"TimeHour", "[AtHour] = '10:20'",
     "t3.f306>='10:00:00:0000' and t3.f306<='10:59:59:9999'", {1, 2}},
    {"TimeMinute", "[AtMinute] = '10:15'",
     "t3.f307>='10:15:00:0000' and t3.f307<='10:15:59:9999'", {1, 2}},
    {"TimeSecond", "[AtSecond] = '10:15:30'",
     "t3.f308>='10:15:30:0000' and t3.f308<='10:15:30:9999'", {1, 2}},
    {"TimeNotEqual", "[AtMinute] <> '10:15'",
     "(t3.f307<'10:15:00:0000' or t3.f307>'10:15:59:9999')", {3, 4}},
    {"TimeAtLeastFromItsBegin", "[AtMinute] >= '10:15:45'", "t3.f307>='10:15:00:0000'",
     {1, 2, 3}},
    {"TimeAtMostToItsEnd", "[AtHour] <= '10:00'", "t3.f306<='10:59:59:9999'", {1, 2, 4}},
    {"TimeGreater", "[AtSecond] > '10:15:30'", "t3.f308>'10:15:30.000'", {2, 3}},
    {"TimeIn", "[AtMinute] in '10:14;10:16'",
     "(t3.f307>='10:14:00:0000' and t3.f307<='10:14:59:9999' or t3.f307>='10:16:00:0000' and "
     "t3.f307<='10:16:59:9999')", {3, 4}},
    {"TimeNotIn", "[AtHour] notin '10:00'",
     "((t3.f306<'10:00:00:0000' or t3.f306>'10:59:59:9999') )", {3, 4}},
    {"CheckBox", "[Active] = 1", "t3.f309=1", {1, 3, 5}},
    {"CheckBoxInWithEmpty", "[Active] in '0;'", "(t3.f309 in (0) or t3.f309 is null)",
     {2, 4, 6, 7, 8, 9, 10}},
    {"CheckBoxNotIn", "[Active] notin '1'", "(t3.f309 not in (1))", {2, 4, 6}},
    {"Counter", "[No] = 2", "t3.f310=2", {2}},
    {"CounterWrittenAsTheParsedInteger", "[No] = '+4'", "t3.f310=4", {4}},
    {"CounterNotInLeavesOutNull", "[No] notin '2;4'", "(t3.f310 not in (2,4))",
     {1, 5, 6, 7, 8, 9, 10}},
    {"CounterNotInWithEmpty", "[No] notin '2;4;'",
     "(t3.f310 not in (2,4) and t3.f310 is not null)", {1, 5, 6, 7, 8, 9, 10}},
    {"CounterInWithEmpty", "[No] in '2;4;'", "(t3.f310 in (2,4) or t3.f310 is null)", {2, 3, 4}},
    {"RecordId", "[RecNo] >= 9", "t3.id>=9", {9, 10}},
    {"RecordIdIn", "[RecNo] in '1;3'", "(t3.id in (1,3))", {1, 3}},
    // A tree lookup matches the record and all its descendants.
    {"TreeEqualTakesDescendants", "[Region] = 2", "{branch:2} containing '\\' || t3.f312 || '\\'",
     {1, 2, 7, 9}},
    {"TreeNotEqualLeavesThemOut", "[Region] <> 2",
     "not ({branch:2} containing '\\' || t3.f312 || '\\')", {3, 4, 5, 6, 8}},
    {"TreeLeaf", "[Region] = 3", "{branch:3} containing '\\' || t3.f312 || '\\'", {1, 9}},
    {"TreeDeepBranch", "[Region] = 2000000009",
     "{branch:2000000009} containing '\\' || t3.f312 || '\\'", {5}},
    {"TreeIn", "[Region] in '5;2000000001'",
     "({branch:5} containing '\\' || t3.f312 || '\\' or {branch:2000000001} containing '\\' || "
     "t3.f312 || '\\')", {3, 5, 6, 8}},
    {"TreeNotIn", "[Region] notin '1'", "(not ({branch:1} containing '\\' || t3.f312 || '\\') )",
     {5, 8}},
    {"Lookup", "[Supplier] = 4", "t3.f313=4", {4}},
    {"LookupInWithEmpty", "[Supplier] in '1;2;'", "(t3.f313 in (1,2) or t3.f313 is null)",
     {1, 2, 6, 7, 8, 9, 10}},
    {"LookupNotIn", "[Supplier] notin '1'", "(t3.f313 not in (1))", {2, 3, 4, 5}},
    {"Path", "[Supplier|Name] = 'Acme'", "a0.f201='Acme'", {1, 10},
     "t3 left join t2 a0 on t3.f313=a0.id"},
    {"PathOfTwoSteps", "[Supplier|Region|Name] == 'Japan'", "a1.f101 containing 'Japan'", {2},
     "t3 left join t2 a0 on t3.f313=a0.id left join ({regions}) a1 on a0.f202=a1.id"},
    {"PathJoinedOnce", "[Supplier|Name] == 'o' & [Supplier|Region] = 2",
     "a0.f201 containing 'o' and {branch:2} containing '\\' || a0.f202 || '\\'", {4},
     "t3 left join t2 a0 on t3.f313=a0.id"},
    {"PathThroughRequiredTreeIsInner", "[Region|Name] == 'Asia'", "a0.f101 containing 'Asia'",
     {3, 6}, "t3 inner join ({regions}) a0 on t3.f312=a0.id"},
    {"PathToARecordId", "[Supplier|No] = 4", "a0.id=4", {4}, "t3 left join t2 a0 on t3.f313=a0.id"},
    {"FileByDescription", "[Manual] == 'manual'", "t3.f317d containing 'manual'", {1}},
    {"PictureBySourceName", "[Photo] = 'apple.png'", "t3.f316src='apple.png'", {1}},
    // An object field stands for the field it shows, through its box's join.
    {"ObjectField", "[SupplierName] == 'h'", "a0.f201 containing 'h'", {2, 4},
     "t3 left join t2 a0 on t3.f313=a0.id"},
    {"ObjectFieldShowingATreeLookup", "[SupplierRegion] = 4",
     "{branch:4} containing '\\' || a0.f202 || '\\'", {4},
     "t3 left join t2 a0 on t3.f313=a0.id"},
};
// clang-format on

class FilterSql : public TFilterSuite<::testing::TestWithParam<TFilterCase>> {
public:
  // The tables are built before there is a database, so their texts hold markers that can be
  // filled in only while the suite's Db is alive. The expected branch ids come from
  // GetTreeBranchIds, so the text check covers how the condition is put together, and the selected
  // items show whether the branch is the right one.
  static std::string Expand(const std::string& Text) { return ExpandFilterText(Db->Session, Text); }
};

// The checks are EXPECTs, so when a text differs the rows are still compared, which tells a change
// of wording from a change of meaning.
TEST_P(FilterSql, WhereAndRows) {
  const TFilterCase& C = GetParam();
  // Both fields stay null here: the rows of the table take their values from literals and
  // expressions in the filter itself.
  TValueRecord Values;
  TParsedFilter P = ParseOver(Db->Session, 3, Values, C.Filter);
  // Time conditions cover the whole unit the field shows. [AtMinute] = '10:15' runs from
  // 10:15:00:0000 to 10:15:59:9999 and so takes item 2 at 10:15:59.9999, and >= '10:15:45' starts
  // at 10:15:00:0000. A plain > keeps the time as given: > '10:15:30' selects item 2 at
  // 10:15:30.9999.
  EXPECT_EQ(P.Where, Expand(C.Where));
  // Aliases are numbered as the joins are added: [Supplier|Region|Name] takes a0 for the supplier
  // and a1 for the region paths, and a second path through the same lookup reuses a0. A join
  // through Supplier is a left join, which keeps items with no supplier, while the one through
  // Region is an inner join.
  EXPECT_EQ(P.Joins, Expand(C.Joins));
  // Runs the text the parser gave, not the expected one, so Firebird has to accept it as well.
  EXPECT_EQ(Db->Ids(IdsSelect(3, P.Joins, P.Where)), C.Ids);
}

// The name at the end of each test lets a single row be run with a gtest filter, such as
// Items/FilterSql.WhereAndRows/TreeLeaf.
INSTANTIATE_TEST_SUITE_P(Items, FilterSql, ::testing::ValuesIn(kFilterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A filter that must be refused while it is parsed, before any statement could be run.
struct TFilterErrorCase {
  const char* Name;
  const char* Filter;
  // The whole message. Its type names are broad: a fraction given to a counter reads "Got Number,
  // expected Number", because the counter takes whole numbers only. For a list it names the type
  // of the item that failed: in '01.02.2024;10:15' the date passes and the second item gives "Got
  // Time".
  const char* Message;
  // Counted from 1. A wrong operator is reported where it starts: 10 in "[Region] >= 2". A wrong
  // value is reported just after the operator, at the space before it: 10 in "[Price] = '1,5'". An
  // unknown field is reported at its opening bracket: 15 in "[Price] > 1 & [Nothing] = 1".
  int32_t Position;
};

// clang-format off
const TFilterErrorCase kFilterErrorCases[] = {
    {"LookupAtLeast", "[Region] >= 2", "Invalid comparison operation", 10},
    {"LookupContaining", "[Supplier] == 2", "Invalid comparison operation", 12},
    {"NumberWithComma", "[Price] = '1,5'", "The result of the expression is not compatible with "
                                           "the source field. Got Text, expected Number.", 10},
    {"FractionIntoCounter", "[No] = 1.5", "The result of the expression is not compatible with "
                                          "the source field. Got Number, expected Number.", 7},
    {"TextIntoDate", "[Since] = 'soon'", "The result of the expression is not compatible with "
                                         "the source field. Got Text, expected Date.", 10},
    {"TextIntoTime", "[AtHour] = 'noon'", "The result of the expression is not compatible with "
                                          "the source field. Got Text, expected Time.", 11},
    {"TextIntoCheckBox", "[Active] = 'yes'", "The result of the expression is not compatible "
                                             "with the source field. Got Text, expected Number.",
     11},
    {"ListItemNamesItsType", "[Since] in '01.02.2024;10:15'", "The result of the expression is "
                                                              "not compatible with the source "
                                                              "field. Got Time, expected Date.",
     11},
    {"UnknownField", "[Price] > 1 & [Nothing] = 1", "Source field [Nothing] not found", 15},
    {"UnknownPathStep", "[Supplier|Nothing] = 1", "Source field [Supplier|Nothing] not found", 1},
    {"PathThroughNoLookup", "[Name|Name] = 1", "Source field [Name|Name] not found", 1},
    {"ParentWithoutParentForm", "[!Nothing] = 1", "Source field [!Nothing] not found", 1},
};
// clang-format on

class FilterSqlErrors : public TFilterSuite<::testing::TestWithParam<TFilterErrorCase>> {
public:
};

TEST_P(FilterSqlErrors, MessageAndPosition) {
  const TFilterErrorCase& C = GetParam();
  TValueRecord Values;
  try {
    ParseOver(Db->Session, 3, Values, C.Filter);
    // FAIL records the failure and returns from the test without throwing, so the catch below
    // cannot take it for the expected error. An exception of another type leaves the test and is
    // reported by gtest.
    FAIL() << "no error";
  } catch (const EFilterParserError& E) {
    EXPECT_EQ(E.Message(), C.Message);
    // Checked apart from the message, since several rows share one message and differ only in
    // where it points.
    EXPECT_EQ(E.Position, C.Position);
  }
}

INSTANTIATE_TEST_SUITE_P(Items, FilterSqlErrors, ::testing::ValuesIn(kFilterErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A TEST_F on a fixture made for parameters: it has no parameter, so GetParam must not be called
// here. gtest runs it as a suite apart from the Items rows, with a database built for it.
TEST_F(FilterSqlErrors, ValuesComeFromTheRecord) {
  // A lookup filter compares with the record being edited: the value names
  // a field of the record the values are read from.
  TValueRecord Values;
  // The items form has no field Limit, so the 1.5 in the condition can come only from this record.
  Values.SetLimit(1.5);
  TParsedFilter P = ParseOver(Db->Session, 3, Values, "[Price] <= [Limit]");
  // The value is read during the parse and written into the text as a number, so a later change of
  // the record would not alter this condition. The bound is the one that [Price] <= 1.5 gets in
  // the table above, and so are the items selected.
  EXPECT_EQ(P.Where, "t3.f304<=1.5+1.5*2e-12");
  EXPECT_EQ(Db->Ids(IdsSelect(3, P.Joins, P.Where)), (std::vector<int64_t>{1, 3, 5, 6, 9, 10}));
}

} // namespace
} // namespace kx::test
