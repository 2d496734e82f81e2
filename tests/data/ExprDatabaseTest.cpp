// The expression built-ins that read stored data: aggregates through the
// report SELECT (filters, sub-forms, "!" paths and lookup paths), reads by
// id and by value (quotes, tree paths), and the uniqueness of the current
// record's values by column kind, while browsing, editing and inserting,
// with values that would change the SQL if they were not written as
// literals.
#include "data/ExprResults.h"
#include "data/StoreSession.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprEval.h"
#include "expr/ExprTree.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace kx::test {
namespace {

// Customers C01..C65 (credits 100.5, 200.5, ...), O'Neil (66) and three
// near credits (67 to 69), the
// orders of customers 1 and 2, the city tree Europe\France\Paris.
class ExprDatabase : public testing::Test {
public:
  static void SetUpTestSuite() {
    Store = std::make_unique<TStoreSession>();
    Store->Exec("insert into t2 (id, f201, f205) values (66, 'O''Neil', 1)");
    // Credits that differ in their last digits only, and one that differs more.
    Store->Exec("insert into t2 (id, f201, f205) values (67, 'Near 1', 1234.5)");
    Store->Exec("insert into t2 (id, f201, f205) values (68, 'Near 2', 1234.500000000001)");
    Store->Exec("insert into t2 (id, f201, f205) values (69, 'Apart', 1234.5000001234)");
  }
  static void TearDownTestSuite() { Store.reset(); }
  void SetUp() override { RS = &Store->Record(2, 1); }
  void TearDown() override {
    if (RS->IsEditing()) RS->Cancel();
    Store->Session().FormRecordSets().Delete(RS);
  }
  void Set(const char* Name, const Variant& V) {
    RS->SetFieldValue(*RS->OwnForm()->FindByFieldName(Name), V);
  }
  static inline std::unique_ptr<TStoreSession> Store;
  TSsRecordSet* RS = nullptr;
};

TEST_F(ExprDatabase, Lookups) {
  struct {
    const char* Name;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"CountAll", "DBCOUNT('Customers', '')", "69"},
      {"CountFiltered", "DBCOUNT('Customers', '[Credit] > 6000')", "6"},
      {"CountOfNothing", "DBCOUNT('Customers', '[Credit] > 99999')", "0"},
      // A sub-form's rows, not its main records joined to them: 67 of the
      // 69 customers have no order.
      {"CountOfSubFormRows", "DBCOUNT('Orders', '')", "5"},
      {"CountOfSubFormRowsFiltered", "DBCOUNT('Orders', '[Quantity] > 2')", "3"},
      {"CountOfSubFormRowsOfAParent", "DBCOUNT('Orders', \"[!Name] = 'C01'\")", "3"},
      {"CountOfSubFormRowsOfAParentWithout", "DBCOUNT('Orders', \"[!Name] = 'C03'\")", "0"},
      {"SumOfNothing", "DBSUM('Customers', 'Credit', '[Credit] > 99999')", "0"},
      {"AvgOfNothing", "DBAVG('Customers', 'Credit', '[Credit] > 99999')", "0"},
      {"MaxOfNothing", "DBMAX('Customers', 'Credit', '[Credit] > 99999')", "null"},
      {"GetOfNothing", "DBGET('Customers', 'Name', '[Credit] > 99999')", "null"},
      {"Sum", "DBSUM('Customers', 'Credit', '[Credit] > 6000')", "37503"},
      {"Avg", "DBAVG('Customers', 'Credit', '[Credit] > 6000')", "6250.5"},
      {"Max", "DBMAX('Customers', 'Credit', '')", "6500.5"},
      {"Min", "DBMIN('Customers', 'Credit', '[Credit] > 6000')", "6000.5"},
      {"FormNameIgnoresCase", "DBMIN('customers', 'credit', '')", "1"},
      {"Get", "DBGET('Customers', 'Name', '[Credit] = 200.5')", "C02"},
      {"GetId", "DBGETID('Customers', \"[Name] = 'C03'\")", "3"},
      {"GetIdOfSubForm", "DBGETID('Orders', '[Quantity] = 4')", "5"},
      {"GetOfSubForm", "DBGET('Orders', 'Price', '[Quantity] = 5')", "10.5"},
      {"GetParentField", "DBGET('Orders', '!Name', '[Quantity] = 5')", "C02"},
      {"GetThroughLookup", "DBGET('Orders', 'Product|Name', '[Quantity] = 3')", "Ink"},
      {"CountDistinct", "DBCOUNTD('Orders', 'Product', '')", "3"},
      {"MergeAllKeepsRepeats", "DBMERGEALL('Orders', 'Product|Name', '[Price] = 10.5')",
       "Pen; Pen"},
      {"MergeDistinct", "DBMERGE('Orders', 'Product|Name', '')", "Ink; Paper; Pen"},
      {"SumOfSubForm", "DBSUM('Orders', 'Sum', '[Quantity] > 2')", "93.25"},
      {"SumOfText", "DBSUM('Customers', 'Name', '')",
       "DBSUM -> Field [Name] is incompatible with the function. The function works only with "
       "fields of the \"Number\" type. @1"},
      {"AvgOfPathText", "DBAVG('Orders', 'Product|Name', '')",
       "DBAVG -> Field [Product|Name] is incompatible with the function. The function works only "
       "with fields of the \"Number\" type. @1"},
      {"UnknownForm", "DBGET('Suppliers', 'Name', '')", "DBGET -> Form [Suppliers] not found @1"},
      {"UnknownField", "DBGET('Customers', 'Weight', '')", "DBGET -> Field not found: Weight @1"},
      {"UnknownPathStep", "DBGET('Orders', 'Product|Weight', '')",
       "DBGET -> Field not found: Product|Weight @1"},
      {"ById", "DBGETBYID('Customers', 'Name', 2)", "C02"},
      {"ByMissingId", "DBGETBYID('Customers', 'Name', 999)", "null"},
      {"ByIdUnknownField", "DBGETBYID('Customers', 'Weight', 2)",
       "DBGETBYID -> Field not found: Weight @1"},
      {"ObjId", "OBJID('Customers', 'Name', 'C05')", "5"},
      {"ObjIdNone", "OBJID('Customers', 'Name', 'nobody')", "0"},
      {"ObjIdQuote", "OBJID('Customers', 'Name', \"O'Neil\")", "66"},
      {"ObjIdInjection", "OBJID('Customers', 'Name', \"x' or '1'='1\")", "0"},
      {"ObjIdTreePath", "OBJID('Cities', 'City', 'Europe\\France\\Paris')", "3"},
      {"ObjIdTreeNodeNameAlone", "OBJID('Cities', 'City', 'Paris')", "0"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(*RS, C.Text), C.Expected) << C.Name;
}

// DBUNIQUE by column kind: the current record is itself among the stored
// ones while browsing or editing, not while inserting.
TEST_F(ExprDatabase, Uniqueness) {
  using TPrepare = std::function<void(ExprDatabase&)>;
  auto Edit = [](std::function<void(ExprDatabase&)> Then) {
    return [Then](ExprDatabase& T) {
      T.RS->Edit();
      if (Then) Then(T);
    };
  };
  auto Insert = [](std::function<void(ExprDatabase&)> Then) {
    return [Then](ExprDatabase& T) {
      T.RS->Append();
      Then(T);
    };
  };
  struct {
    const char* Name;
    TPrepare Prepare;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"BrowsingItself", nullptr, "DBUNIQUE('Name')", "1"},
      {"BrowsingShared", nullptr, "DBUNIQUE('Active')", "0"},
      {"BrowsingNullShared", nullptr, "DBUNIQUE('Notes')", "0"},
      {"TwoFields", nullptr, "DBUNIQUE('Name;Credit')", "1"},
      {"EmptyList", nullptr, "DBUNIQUE(' ')", "1"},
      {"EditUnchanged", Edit(nullptr), "DBUNIQUE('Name')", "1"},
      {"EditOtherCase", Edit([](ExprDatabase& T) { T.Set("Name", "c02"); }), "DBUNIQUE('Name')",
       "0"},
      {"EditNewName", Edit([](ExprDatabase& T) { T.Set("Name", "fresh"); }), "DBUNIQUE('Name')",
       "1"},
      {"EditDate",
       Edit([](ExprDatabase& T) { T.Set("Since", Variant::FromDateTime(EncodeDate(2024, 3, 3))); }),
       "DBUNIQUE('Since')", "0"},
      {"EditMemoInjection",
       Edit([](ExprDatabase& T) { T.Set("Notes", "x' or 1=1 or f203 is null or '1'='1"); }),
       "DBUNIQUE('Notes')", "1"},
      {"EditTextInjection", Edit([](ExprDatabase& T) { T.Set("Name", "') or (1=1"); }),
       "DBUNIQUE('Name')", "1"},
      {"InsertExisting", Insert([](ExprDatabase& T) { T.Set("Name", "C03"); }), "DBUNIQUE('Name')",
       "0"},
      {"InsertNew", Insert([](ExprDatabase& T) { T.Set("Name", "brand new"); }), "DBUNIQUE('Name')",
       "1"},
      {"ObjectField", nullptr, "DBUNIQUE('City path')",
       "DBUNIQUE -> You cannot use the field of object [City path]. @1"},
      {"UnknownField", nullptr, "DBUNIQUE('Weight')", "DBUNIQUE -> Field not found: Weight @1"},
  };
  for (const auto& C : Cases) {
    if (C.Prepare) C.Prepare(*this);
    EXPECT_EQ(Eval(*RS, C.Text), C.Expected) << C.Name;
    if (RS->IsEditing()) RS->Cancel();
  }
  // A memo too long for a literal: compared as a parameter, case ignored.
  const std::string Long(17000, 'a');
  // Stored through a record set's data set: no literal can hold it (the limit checked here).
  EXPECT_THROW(Store->Exec("update t2 set f203 = '" + Long + "' where id = 2"), std::exception);
  TSsRecordSet& Other = Store->Record(2, 2);
  Other.Edit();
  Other.SetFieldValue(*Other.OwnForm()->FindByFieldName("Notes"), Long);
  Other.Post();
  Store->Session().DBase().ApplyDataSet(Other.Data());
  Store->Session().DBase().Commit();
  Store->Session().FormRecordSets().Delete(&Other);
  ASSERT_EQ(Store->Query("select char_length(f203) from t2 where id = 2"), "17000");
  for (const auto& [Text, Expected] :
       {std::pair{std::string(17000, 'A'), "0"}, {Long + "b", "1"}, {Long + "' or '1'='1", "1"}}) {
    RS->Edit();
    Set("Notes", Text);
    EXPECT_EQ(Eval(*RS, "DBUNIQUE('Notes')"), Expected) << Text.substr(16990);
    RS->Cancel();
  }
  Store->Exec("update t2 set f203 = null where id = 2");
  // A relative tolerance of 2e-12 between floating values.
  for (const auto& [Id, Expected] : {std::pair{67, "0"}, {68, "0"}, {69, "1"}}) {
    TSsRecordSet& Near = Store->Record(2, Id);
    EXPECT_EQ(Eval(Near, "DBUNIQUE('Credit')"), Expected) << Id;
    Store->Session().FormRecordSets().Delete(&Near);
  }
  // A query record set has no form to test.
  TSsRecordSet& Lines = *RS->FindRecordSetByName("Order lines");
  EXPECT_EQ(Eval(Lines, "DBUNIQUE('Quantity')"),
            "DBUNIQUE -> In this expression forms is not available @1");
}

} // namespace
} // namespace kx::test
