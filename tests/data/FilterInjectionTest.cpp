// Values that would break or widen the SQL if they were written raw, sent
// through every way a value reaches a statement: a filter's value (read from
// a record field, as lookup filters and the database functions' filters
// read them) over every kind of column, the filter page's values, and the
// words typed into lookup lists. Each either selects exactly the items that
// hold the value (for a number column, the number the value denotes), or
// fails with a clear error; none selects more. Item names hold the values
// themselves (see FilterSqlTest.cpp for the rows).
#include "FilterDatabase.h"

#include "base/Exceptions.h"
#include "data/SqlFilters.h"
#include "data/SqlLookups.h"
#include "model/FilterObject.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kx::test {
namespace {

struct TInjection {
  const char* Name;
  std::string Value;
};

const TInjection kInjections[] = {
    {"Quote", "'"},           {"OrTrue", "' or 1=1 --"}, {"EndsInAnd", "x and"},
    {"PascalHex", "$1F"},     {"HugeNumber", "1e999"},   {"Nul", std::string("a\0b", 3)},
    {"InvalidUtf8", "a\xff"},
};
constexpr size_t kCount = std::size(kInjections);

using TIds = std::set<int64_t>;
using TOutcome = std::optional<TIds>; // nullopt: an error
const TOutcome Err = std::nullopt;

class FilterInjection;

struct TPath {
  const char* Name;
  // Runs the value through the path and gives the items selected.
  std::function<TIds(FilterInjection& T, const std::string& Value)> Run;
  TOutcome Expected[kCount]; // by kInjections
};

class FilterInjection
    : public TFilterSuite<::testing::TestWithParam<std::tuple<const TPath*, const TInjection*>>> {
public:
  TIds Rows(const std::string& Sql) {
    std::vector<int64_t> V = Db->Ids(Sql);
    return TIds(V.begin(), V.end());
  }
  // A filter whose value is the record field [Probe] holding Value.
  TIds Filter(const std::string& Text, const std::string& Value) {
    TValueRecord Values;
    Values.SetProbe(Value);
    TParsedFilter P = ParseOver(Db->Session, 3, Values, Text);
    return Rows(IdsSelect(3, P.Joins, P.Where));
  }
  // The filter page's condition on Field with the values given.
  TIds UserFilter(const char* Field, const std::vector<std::string>& Values) {
    TFilterObject& F = Db->Session.GetFormData(Db->Form(3)).Filter();
    F.Clear();
    TFilterField* FF = F.AddField(Field);
    for (const std::string& V : Values)
      FF->Values.Add(V);
    std::string Joins = "t3";
    TAliasList Aliases;
    std::string Where;
    try {
      Where = SqlFormFilter(Db->Session, Db->Form(3), Joins, Aliases);
    } catch (...) {
      F.Clear();
      throw;
    }
    F.Clear();
    return Rows(IdsSelect(3, Joins, Where));
  }
  const TkxLookupComboBox& ItemBox() {
    return *dynamic_cast<const TkxLookupComboBox*>(Db->Form(4).FindById(402));
  }
};

// clang-format off
//                 Quote        OrTrue  EndsInAnd PascalHex HugeNumber Nul  InvalidUtf8
const TPath kPaths[] = {
    {"FilterTextEqual", [](auto& T, auto& V) { return T.Filter("[Name] = [Probe]", V); },
     {TIds{9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"FilterTextContaining", [](auto& T, auto& V) { return T.Filter("[Name] == [Probe]", V); },
     {TIds{4, 5, 9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"FilterTextIn", [](auto& T, auto& V) { return T.Filter("[Name] in [Probe]", V); },
     {TIds{9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"FilterTextOptional", [](auto& T, auto& V) { return T.Filter("[?Name] = [Probe] & [No] > 0", V); },
     {TIds{9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    // "$1F" is how Pascal writes 31, the counter of item 1.
    {"FilterCounter", [](auto& T, auto& V) { return T.Filter("[No] = [Probe]", V); },
     {Err, Err, Err, TIds{1}, Err, Err, Err}},
    {"FilterCounterIn", [](auto& T, auto& V) { return T.Filter("[No] in [Probe]", V); },
     {Err, Err, Err, TIds{1}, Err, Err, Err}},
    {"FilterNumber", [](auto& T, auto& V) { return T.Filter("[Price] = [Probe]", V); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"FilterNumberAtLeast", [](auto& T, auto& V) { return T.Filter("[Price] >= [Probe]", V); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"FilterTreeLookup", [](auto& T, auto& V) { return T.Filter("[Region] = [Probe]", V); },
     {Err, Err, Err, TIds{}, Err, Err, Err}},
    {"FilterLookup", [](auto& T, auto& V) { return T.Filter("[Supplier] in [Probe]", V); },
     {Err, Err, Err, TIds{}, Err, Err, Err}},
    {"FilterDate", [](auto& T, auto& V) { return T.Filter("[Since] = [Probe]", V); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"FilterTime", [](auto& T, auto& V) { return T.Filter("[AtMinute] <> [Probe]", V); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"FilterCheckBox", [](auto& T, auto& V) { return T.Filter("[Active] = [Probe]", V); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"FilterPathText", [](auto& T, auto& V) { return T.Filter("[Supplier|Name] == [Probe]", V); },
     {TIds{4}, TIds{}, TIds{}, TIds{}, TIds{}, Err, Err}},
    {"UserFilterText", [](auto& T, auto& V) { return T.UserFilter("Name", {V}); },
     {TIds{4, 5, 9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"UserFilterObjectField", [](auto& T, auto& V) { return T.UserFilter("SupplierName", {V}); },
     {TIds{4}, TIds{}, TIds{}, TIds{}, TIds{}, Err, Err}},
    // A value that is no number adds no clause; the valid one beside it
    // selects what it selects alone.
    {"UserFilterNumber", [](auto& T, auto& V) { return T.UserFilter("Price", {V, "-5 .. -5"}); },
     {TIds{5}, TIds{5}, TIds{5}, TIds{5}, TIds{5}, TIds{5}, TIds{5}}},
    {"UserFilterCounter", [](auto& T, auto& V) { return T.UserFilter("No", {V, "2 .. 2"}); },
     {TIds{2}, TIds{2}, TIds{2}, TIds{2}, TIds{2}, TIds{2}, TIds{2}}},
    {"UserFilterTreeLookup", [](auto& T, auto& V) { return T.UserFilter("Region", {V, "3"}); },
     {TIds{1, 9}, TIds{1, 9}, TIds{1, 9}, TIds{1, 9}, TIds{1, 9}, TIds{1, 9}, TIds{1, 9}}},
    {"UserFilterCheckBox", [](auto& T, auto& V) { return T.UserFilter("Active", {V, "1"}); },
     {TIds{1, 3, 5}, TIds{1, 3, 5}, TIds{1, 3, 5}, TIds{1, 3, 5}, TIds{1, 3, 5}, TIds{1, 3, 5},
      TIds{1, 3, 5}}},
    {"UserFilterDate", [](auto& T, auto& V) { return T.UserFilter("Since", {V}); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"UserFilterTime", [](auto& T, auto& V) { return T.UserFilter("AtHour", {V}); },
     {Err, Err, Err, Err, Err, Err, Err}},
    {"PickerWords", [](auto& T, auto& V) {
       return T.Rows(SqlFilterLookupList(T.Db->Session, T.ItemBox(), V, 100, 0)); },
     {TIds{4, 5, 9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"ListWords", [](auto& T, auto& V) {
       TValueRecord Note;
       return T.Rows(SqlLookupList(T.Db->Session, Note.RS, T.ItemBox(), V, 100, 0)); },
     {TIds{4, 5, 9}, TIds{4, 5, 9}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"ListFieldWords", [](auto& T, auto& V) {
       TValueRecord Note;
       return T.Rows(SqlLookupListWithFields(T.Db->Session, Note.RS, T.ItemBox(), V, 100, 0)); },
     {TIds{4, 5, 9}, TIds{5}, TIds{6}, TIds{7}, TIds{8}, Err, Err}},
    {"NumberWord", [](auto& T, auto& V) {
       return T.Rows(IdsSelect(3, "t3", SqlContainingTest(T.Db->Form(3), 304, V, nullptr))); },
     {TIds{}, TIds{}, TIds{}, TIds{}, TIds{}, TIds{}, TIds{}}},
    {"DateWord", [](auto& T, auto& V) {
       return T.Rows(IdsSelect(3, "t3", SqlContainingTest(T.Db->Form(3), 305, V, nullptr))); },
     {TIds{}, TIds{}, TIds{}, TIds{}, TIds{}, TIds{}, TIds{}}},
};
// clang-format on

TEST_P(FilterInjection, ExactRowsOrAClearError) {
  const TPath& Path = *std::get<0>(GetParam());
  const TInjection& In = *std::get<1>(GetParam());
  const TOutcome& Expected = Path.Expected[size_t(&In - kInjections)];
  TOutcome Got;
  std::string Error;
  try {
    Got = Path.Run(*this, In.Value);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  if (!Expected) {
    EXPECT_FALSE(Got) << "selected " << (Got ? Got->size() : 0) << " items";
    EXPECT_FALSE(Error.empty());
    return;
  }
  EXPECT_EQ(Error, "");
  EXPECT_EQ(Got, Expected);
}

std::vector<const TPath*> Paths() {
  std::vector<const TPath*> R;
  for (const TPath& P : kPaths)
    R.push_back(&P);
  return R;
}
std::vector<const TInjection*> Injections() {
  std::vector<const TInjection*> R;
  for (const TInjection& I : kInjections)
    R.push_back(&I);
  return R;
}

INSTANTIATE_TEST_SUITE_P(Paths, FilterInjection,
                         ::testing::Combine(::testing::ValuesIn(Paths()),
                                            ::testing::ValuesIn(Injections())),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param)->Name) + "_" +
                                  std::get<1>(Info.param)->Name;
                         });

} // namespace
} // namespace kx::test
