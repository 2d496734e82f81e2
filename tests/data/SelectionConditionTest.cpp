// The role's selection condition on the "filters" database (see
// FilterSqlTest.cpp for the rows): role 2 sees the items cheaper than 10
// (hiding 4, 7 and 8) and the suppliers of Europe's branch of the region
// tree, and applies both to lookup lists; role 3 has the same conditions
// but leaves lookup lists unrestricted; role 5's condition names a field
// the items do not have. A script's custom filter adds to it.
#include "FilterDatabase.h"

#include "data/SqlLookups.h"
#include "data/SqlSelect.h"
#include "expr/FilterParsers.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

class SelectionCondition : public TFilterSuite<> {
protected:
  void TearDown() override {
    Db->Session.RoleId = -1;
    Db->Session.UserId = -1;
  }
  static TSession& Session() { return Db->Session; }
  static const TkxLookupComboBox& Box(int32_t FormId, int32_t Id) {
    return *dynamic_cast<const TkxLookupComboBox*>(Db->Form(FormId).FindById(Id));
  }
  // The ids of every record of the form, as its record set opens them.
  static std::vector<int64_t> Records(int32_t FormId) {
    TFormCopy RS(Session(), FormId);
    return Db->Ids(SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 0, 0, false) +
                   " order by 1");
  }
  // The ids one record's open by a browser-sent id finds.
  static std::vector<int64_t> RecordById(int32_t FormId, int64_t Id) {
    TFormCopy RS(Session(), FormId);
    return Db->Ids(SqlSelectStatement(RS, nullptr, false, false, "", Id, false, 0, 0, false, true));
  }

  TValueRecord Note; // the record whose lookups list
};

TEST_F(SelectionCondition, FormRecordsAreTheOnesTheRoleSees) {
  Session().RoleId = 2;
  // (Item 10 has no region, which the items require: the list joins the
  // region tree inner.)
  EXPECT_EQ(Records(3), (std::vector<int64_t>{1, 2, 3, 5, 6, 9}));
  // "=" on a tree lookup: Europe and every region below it.
  EXPECT_EQ(Records(2), (std::vector<int64_t>{1, 4}));
  Session().RoleId = 1;
  EXPECT_EQ(Records(3), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SelectionCondition, OneRecordByIdIsFoundOnlyWhenVisible) {
  Session().RoleId = 2;
  EXPECT_EQ(RecordById(3, 1), (std::vector<int64_t>{1}));
  EXPECT_EQ(RecordById(3, 7), (std::vector<int64_t>{}));
  EXPECT_EQ(RecordById(2, 4), (std::vector<int64_t>{4}));
  EXPECT_EQ(RecordById(2, 2), (std::vector<int64_t>{}));
  Session().RoleId = 1;
  EXPECT_EQ(RecordById(3, 7), (std::vector<int64_t>{7}));
}

TEST_F(SelectionCondition, UserInTheConditionIsTheLoggedInUsersName) {
  Session().RoleId = 4;
  struct TUserCase {
    const char* Name;
    int32_t UserId;
    std::vector<int64_t> Items;
  };
  // The name is a value: its quote is doubled, its SQL stays text.
  const TUserCase Cases[] = {
      {"Plum", 2, {3}}, {"QuoteInTheName", 3, {4}}, {"SqlInTheName", 4, {5}}, {"NoUser", -1, {}}};
  for (const TUserCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Session().UserId = C.UserId;
    EXPECT_EQ(Records(3), C.Items);
    // The lookups to the items are restricted the same way.
    EXPECT_EQ(Db->Ids(SqlLookupList(Session(), Note.RS, Box(4, 402), "", 100, 0)), C.Items);
  }
}

TEST_F(SelectionCondition, ScriptsCustomFilterNarrowsWhatTheRoleSees) {
  TFormCopy RS(Session(), 3);
  RS.Form->CustomFilter = "[Price] > [Limit]";
  Note.SetLimit(1.5);
  RS.CustomFilterValues = &Note.RS;
  auto Rows = [&] {
    return Db->Ids(SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 0, 0, false) +
                   " order by 1");
  };
  EXPECT_EQ(Rows(), (std::vector<int64_t>{2, 4, 7, 8}));
  Session().RoleId = 2;
  EXPECT_EQ(Rows(), (std::vector<int64_t>{2}));
}

TEST_F(SelectionCondition, ErrorNamesTheCondition) {
  Session().RoleId = 5;
  TFormCopy RS(Session(), 3);
  try {
    SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 0, 0, false);
    FAIL() << "no error";
  } catch (const ESQLSelectStatementError& E) {
    EXPECT_EQ(E.Message(), "Source field [Nothing] not found");
    EXPECT_EQ(E.SourceLabel, "Selection condition");
    EXPECT_EQ(E.Position, 16);
  }
}

TEST_F(SelectionCondition, LookupListsGetItWhenTheRightAppliesIt) {
  Session().RoleId = 2;
  std::string Sql = SqlLookupList(Session(), Note.RS, Box(4, 402), "", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3 where (t3.f304<10) order by 2");
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{9, 5, 1, 2, 3, 10, 6}));
  // With the box's own filter, after it.
  Note.SetLimit(5);
  Sql = SqlLookupList(Session(), Note.RS, Box(4, 405), "", 100, 0);
  EXPECT_NE(Sql.find(" where t3.f304<5 and a0.f101 containing 'Europe' and (t3.f304<10) order"),
            std::string::npos)
      << Sql;
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{9, 1, 2}));
  // A tree condition of the suppliers, in the list of the notes' box.
  Sql = SqlLookupList(Session(), Note.RS, Box(4, 403), "", 100, 0);
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{1, 4}));
  // The filter page's picker lists what the record page's list shows.
  Sql = SqlFilterLookupList(Session(), Box(4, 402), "", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3 where (t3.f304<10) order by 2");
  Sql = SqlLookupListWithFields(Session(), Note.RS, Box(4, 402), "", 100, 0);
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{9, 5, 1, 2, 3, 10, 6}));
}

TEST_F(SelectionCondition, LookupListsAreUnrestrictedWithoutTheRight) {
  Session().RoleId = 3;
  EXPECT_EQ(SqlLookupList(Session(), Note.RS, Box(4, 402), "", 100, 0),
            "select first 100 t3.id,t3.f301 from t3 order by 2");
  EXPECT_EQ(SqlFilterLookupList(Session(), Box(4, 402), "", 100, 0),
            "select first 100 t3.id,t3.f301 from t3 order by 2");
  // The form itself is still restricted.
  EXPECT_EQ(Records(3), (std::vector<int64_t>{1, 2, 3, 5, 6, 9}));
}

} // namespace
} // namespace kx::test
