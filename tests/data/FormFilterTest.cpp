// The user filter of a form (the filter page's conditions) as SQL, on the
// items of the "filters" database (see FilterSqlTest.cpp for the rows): by
// field class with empty-value and negated tests, ranges, date presets and
// object fields; then the form selects that carry it: a count over an
// object field and a sub-form's exists test with a join of its own.
#include "FilterDatabase.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/SqlLiterals.h"
#include "base/Utf8.h"
#include "data/SqlFilters.h"
#include "data/SqlLookups.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

struct TFilterFieldRow {
  const char* Field;
  // Text as the page holds it. For numbers, dates and times " .. " parts the bounds: "1,5 .. " is
  // a lower bound, "1,5" alone an upper one, and " .. " with neither adds nothing. Numbers may
  // have a decimal comma, which a parsed filter refuses. A value that is no number is passed over,
  // so {"cheap", "-5"} leaves only the bound for -5.
  std::vector<std::string> Values;
  // Does not bring in nulls: Region 2 negated gives 3, 4, 5, 6 and 8, without item 10, which has
  // no region.
  bool IsNot = false;
  bool IsNull = false;
};

struct TFormFilterCase {
  const char* Name;
  // Each field gives a group in brackets, and the groups are joined by "and" in this order.
  std::vector<TFilterFieldRow> Fields;
  const char* Where; // {branch:N}: the quoted branch ids of region N
  std::vector<int64_t> Ids;
  // SupplierRegion expects the region paths as a1 although its condition reads only a0.f202; the
  // same field in a parsed filter gets the a0 join alone.
  const char* Joins = "t3";
};

// clang-format off
const TFormFilterCase kFormFilterCases[] = {
    {"EditTwoValuesOneGroup", {{"Name", {"pp", "Qu"}}},
     "(t3.f301 containing 'pp' or t3.f301 containing 'Qu')", {1, 10}},
    {"QuotesDoubled", {{"Name", {"O'B"}}}, "(t3.f301 containing 'O''B')", {4}},
    {"IsNullAlone", {{"Color", {}, false, true}}, "(t3.f303 is null)", {3, 5, 6, 7, 8, 9, 10}},
    {"IsNullAndIsNot", {{"Color", {"re"}, true, true}},
     "(not (t3.f303 is null or t3.f303 containing 're'))", {4}},
    {"MemoAndCombo", {{"Notes", {"and"}}, {"Color", {"blue"}}},
     "(t3.f302 containing 'and') and (t3.f303 containing 'blue')", {4}},
    {"NumberRange", {{"Price", {"1,5 .. 10"}}},
     "((t3.f304>=1.5-1.5*2e-12 and t3.f304<=10+10*2e-12))", {1, 2, 4, 10}},
    {"NumberAloneIsAnUpperBound", {{"Price", {"1,5"}}}, "((t3.f304<=1.5+1.5*2e-12))",
     {1, 3, 5, 6, 9, 10}},
    {"NumberLowerBoundOnly", {{"Price", {"1,5 .. "}}}, "((t3.f304>=1.5-1.5*2e-12))",
     {1, 2, 4, 7, 8, 10}},
    {"NumberNegativeBounds", {{"Price", {"-5 .. -1,5"}}},
     "((t3.f304>=-5-5*2e-12 and t3.f304<=-1.5+1.5*2e-12))", {5, 9}},
    {"NumberNeitherBoundAddsNothing", {{"Price", {" .. "}}}, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"NotANumberAddsNoClause", {{"Price", {"cheap", "-5"}}}, "((t3.f304<=-5+5*2e-12))", {5}},
    {"NumberRangeNegated", {{"Price", {"1,5 .. 10"}, true}},
     "(not ((t3.f304>=1.5-1.5*2e-12 and t3.f304<=10+10*2e-12)))", {3, 5, 6, 7, 8, 9}},
    {"CounterRange", {{"No", {"2 .. 5"}}}, "((t3.f310>=2 and t3.f310<=5))", {2, 4, 5}},
    {"RecordIdFrom", {{"RecNo", {"9 .. "}}}, "((t3.id>=9))", {9, 10}},
    {"DateRange", {{"Since", {"01.02.2024 .. 29.02.2024"}}},
     "((t3.f305>='2024-02-01' and t3.f305<='2024-02-29'))", {1, 2, 5}},
    {"DateLowerBoundOnly", {{"Since", {"01.02.2024 .. "}}}, "((t3.f305>='2024-02-01'))",
     {1, 2, 3, 5}},
    {"DateAloneIsAnUpperBound", {{"Since", {"05.02.2024"}}}, "((t3.f305<='2024-02-05'))",
     {1, 2, 4}},
    {"TimeWidenedToHours", {{"AtHour", {"10:20 .. 11:40"}}},
     "((t3.f306>='10:00:00:0000' and t3.f306<='11:59:59:9999'))", {1, 2, 3}},
    {"TimeWidenedToMinutes", {{"AtMinute", {"10:15"}}}, "((t3.f307<='10:15:59:9999'))", {1, 2, 4}},
    {"TimeWidenedToSeconds", {{"AtSecond", {"10:15:30 .. 10:15:30"}}},
     "((t3.f308>='10:15:30:0000' and t3.f308<='10:15:30:9999'))", {1, 2}},
    {"CheckBox", {{"Active", {"1"}}}, "(t3.f309=1)", {1, 3, 5}},
    {"CheckBoxNotANumber", {{"Active", {"yes", "0"}}}, "(t3.f309=0)", {2, 4, 6}},
    {"Lookup", {{"Supplier", {"1", "4"}}}, "(t3.f313=1 or t3.f313=4)", {1, 4, 10}},
    {"LookupNotAnInteger", {{"Supplier", {"x", "1.5", "$1F", "4"}}}, "(t3.f313=4)", {4}},
    {"TreeLookupTakesDescendants", {{"Region", {"2"}}},
     "({branch:2} containing '\\' || t3.f312 || '\\')", {1, 2, 7, 9}},
    {"TreeLookupNegated", {{"Region", {"2"}, true}},
     "(not ({branch:2} containing '\\' || t3.f312 || '\\'))", {3, 4, 5, 6, 8}},
    {"ObjectFieldByItsShownField", {{"SupplierName", {"h"}}}, "(a0.f201 containing 'h')", {2, 4},
     "t3 left join t2 a0 on t3.f313=a0.id"},
    {"ObjectFieldShowingATreeLookup", {{"SupplierRegion", {"2"}}},
     "({branch:2} containing '\\' || a0.f202 || '\\')", {1, 4, 10},
     "t3 left join t2 a0 on t3.f313=a0.id left join ({regions}) a1 on a0.f202=a1.id"},
    {"FileByDescription", {{"Manual", {"manual"}}}, "(t3.f317d containing 'manual')", {1}},
    {"PictureBySourceName", {{"Photo", {"apple"}}}, "(t3.f316src containing 'apple')", {1}},
    {"FieldsJoinedByAnd", {{"Name", {"e"}}, {"Price", {"1,5 .. 10"}}},
     "(t3.f301 containing 'e') and ((t3.f304>=1.5-1.5*2e-12 and t3.f304<=10+10*2e-12))",
     {1, 2, 4, 10}},
};
// clang-format on

class FormFilter : public TFilterSuite<> {
public:
protected:
  // The filters belong to the session, which the whole suite shares. A condition left on the notes
  // (form 4) would also narrow later selects over the items (form 3), as the last test shows.
  void TearDown() override {
    for (int Id : {3, 4})
      Filter(Id).Clear();
  }
  static TFilterObject& Filter(int32_t FormId) {
    return Db->Session.GetFormData(Db->Form(FormId)).Filter();
  }
  // Clears first, so a test can call it again and again and each call replaces the conditions of
  // the one before.
  static void Fill(int32_t FormId, const std::vector<TFilterFieldRow>& Rows) {
    TFilterObject& F = Filter(FormId);
    F.Clear();
    for (const TFilterFieldRow& R : Rows) {
      TFilterField* Field = F.AddField(R.Field);
      for (const std::string& V : R.Values)
        Field->Values.Add(V);
      Field->IsNot = R.IsNot;
      Field->IsNull = R.IsNull;
    }
  }
  struct TResult {
    std::string Where, Joins;
  };
  // Joins starts as the bare table and SqlFormFilter appends to it. The alias list is new in each
  // call, so numbering starts again at a0.
  static TResult Build(int32_t FormId) {
    TResult R{"", "t" + std::to_string(FormId)};
    TAliasList Aliases;
    R.Where = SqlFormFilter(Db->Session, Db->Form(FormId), R.Joins, Aliases);
    return R;
  }
  static std::string Expand(const std::string& Text) { return ExpandFilterText(Db->Session, Text); }
};

// Adds the parameter to a fixture that has none, so the tests below can use the same helpers
// without one. Both suites share one static Db, which each builds and drops in its turn.
class FormFilterTable : public FormFilter, public ::testing::WithParamInterface<TFormFilterCase> {};

TEST_P(FormFilterTable, WhereAndRows) {
  const TFormFilterCase& C = GetParam();
  Fill(3, C.Fields);
  TResult R = Build(3);
  EXPECT_EQ(R.Where, Expand(C.Where));
  EXPECT_EQ(R.Joins, Expand(C.Joins));
  EXPECT_EQ(Db->Ids(IdsSelect(3, R.Joins, R.Where)), C.Ids);
}

INSTANTIATE_TEST_SUITE_P(Items, FormFilterTable, ::testing::ValuesIn(kFormFilterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FormFilter, FieldsTheFormDoesNotHaveAreSkipped) {
  // Set by id, so that the field can be one the form lacks. Fields(0) below is this entry only
  // because the filter starts out empty.
  Filter(3).AddField()->FieldId = 399;
  // Without a value the empty condition would prove nothing, as a field with no tests might add no
  // clause anyway.
  Filter(3).Fields(0)->Values.Add("x");
  EXPECT_EQ(Build(3).Where, "");
}

// A bad date or time throws, unlike a bad number, which is just left out. The three cases are a
// day the month lacks, an hour out of range in a lower bound, and a "$" text that is no preset.
TEST_F(FormFilter, InvalidDatesAndTimesAreErrors) {
  Fill(3, {{"Since", {"31.02.2024"}}});
  EXPECT_THROW(Build(3), EConvertError);
  Fill(3, {{"AtHour", {"25:00 .. "}}});
  EXPECT_THROW(Build(3), EConvertError);
  Fill(3, {{"Since", {"$x"}}});
  EXPECT_THROW(Build(3), EConvertError);
}

// Today's date and the first days of its week, month and year, from the
// C library's local time (not the server's date helpers).
struct TToday {
  TToday() {
    std::time_t T = std::time(nullptr);
    std::tm L{};
    localtime_r(&T, &L);
    using namespace std::chrono;
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    const year_month_day D{year{L.tm_year + 1900}, month{unsigned(L.tm_mon + 1)},
                           day{unsigned(L.tm_mday)}};
    const sys_days Days{D};
    // ISO weekdays run from Monday as 1 to Sunday as 7, so a Thursday goes back 4 - 1 = 3 days and
    // a Monday none. Counting in sys_days lets the week begin in the month or year before.
    const sys_days Monday = Days - days{(weekday{Days}.iso_encoding() - 1)};
    Today = Text(D);
    Week = Text(year_month_day{Monday});
    Month = Text(D.year() / D.month() / day{1});
    Year = Text(D.year() / January / day{1});
  }
  // Pads with zeros to the form the SQL dates have, such as 2024-02-05.
  static std::string Text(const std::chrono::year_month_day& D) {
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%04d-%02u-%02u", int(D.year()), unsigned(D.month()),
                  unsigned(D.day()));
    return Buf;
  }
  std::string Today, Week, Month, Year;
};

TEST_F(FormFilter, DatePresetsAreTheirPeriodsUpToToday) {
  TToday D;
  struct Case {
    const char* Preset;
    // Empty for a preset with no lower bound, which then expects a one-sided condition.
    std::string Lower;
  } Cases[] = {{"$1", D.Today}, {"$2", D.Week}, {"$3", D.Month}, {"$4", D.Year}, {"$7", ""}};
  for (const Case& C : Cases) {
    std::string Lo, Hi;
    EXPECT_TRUE(DatePresetBounds(C.Preset, Lo, Hi));
    EXPECT_EQ(Lo, C.Lower) << C.Preset;
    EXPECT_EQ(Hi, D.Today) << C.Preset;
    Fill(3, {{"Since", {C.Preset}}});
    TResult R = Build(3);
    std::string Expected = C.Lower.empty()
                               ? "((t3.f305<='" + D.Today + "'))"
                               : "((t3.f305>='" + C.Lower + "' and t3.f305<='" + D.Today + "'))";
    EXPECT_EQ(R.Where, Expected);
    // The fixture's dates all lie before 2025.
    const std::vector<int64_t> All{1, 2, 3, 4, 5}, None;
    // Items 6 to 10 have no date, so even the open preset selects only 1 to 5. The others begin no
    // earlier than this year and select nothing.
    EXPECT_EQ(Db->Ids(IdsSelect(3, R.Joins, R.Where)), C.Lower.empty() ? All : None);
  }
  // Filled beforehand to show that a text that is no preset clears both bounds as well as
  // returning false.
  std::string Lo = "x", Hi = "y";
  EXPECT_FALSE(DatePresetBounds("01.02.2024", Lo, Hi));
  EXPECT_EQ(Lo + Hi, "");
}

TEST_F(FormFilter, ValueConversions) {
  EXPECT_EQ(NumberTextToSql("1,5"), "1.5");
  // Only the first comma becomes a point.
  EXPECT_EQ(NumberTextToSql("1,5,6"), "1.5,6");
  // An empty text stays empty and is no error, as an open bound needs.
  EXPECT_EQ(DateTextToSql(""), "");
  EXPECT_EQ(DateTextToSql("29.02.2024"), "2024-02-29");
  EXPECT_THROW(DateTextToSql("2024-02-29x"), EConvertError);
}

// --- in the form selects ---

TEST_F(FormFilter, CountOverAnObjectFieldFindsItsJoin) {
  // Notes have no inner join, so their count selects no lookup join of its
  // own: the filter adds the one it needs.
  Fill(4, {{"SupplierName", {"h"}}});
  // The select works on a copy of the form, yet it finds the conditions Fill put in the session.
  TFormCopy Notes(Db->Session, 4);
  // The last argument asks for the count; the next test passes false there and gets the list.
  std::string Sql = SqlSelectStatement(Notes, nullptr, true, true, "", -1, false, 0, 0, true);
  EXPECT_EQ(Sql, "select count(t4.id) from t4 left join t2 a0 on t4.f403=a0.id where ((a0.f201 "
                 "containing 'h'))");
  // One row, whose only column is the count.
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{2})); // Birch and O'Hara
}

TEST_F(FormFilter, SubFormObjectFieldFilterJoinsInsideItsExistsTest) {
  // The conditions are on the notes while the select is over the items, so they choose the items
  // that have at least one such note. The quote in O' is doubled in the text, giving 'O'''.
  Fill(4, {{"SupplierName", {"O'"}}});
  TFormCopy Items(Db->Session, 3);
  std::string Sql = SqlSelectStatement(Items, nullptr, true, true, "", -1, false, 0, 0, false);
  // The list's own joins take a0 to a2; the test's join is a3 and stays
  // inside the test, where t4 is known.
  EXPECT_NE(Sql.find(" where (exists (select t4.id from t4 left join t2 a3 on t4.f403=a3.id where "
                     "t4.pid=t3.id and (a3.f201 containing 'O''')))"),
            std::string::npos)
      << Sql;
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{2})); // the item with O'Hara's note
}

} // namespace
} // namespace kx::test
