// Translated dialect queries run on the fixture database and return exactly
// the rows of the same query written by hand over the physical tables; a
// value spliced in is data, never SQL.
#include "DialectFixture.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "sql/SqlDialect.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::test {
namespace {

// The current rows are client 2 and its order 3, as the database has them.
class DialectRun : public TDialectSuite {
protected:
  // The base call comes first because it allocates Clients and Orders. DialectRunCases inherits
  // this function, and the test framework runs it once for each suite, so the plain tests and the
  // parameterized ones each get a database of their own with the same current values.
  static void SetUpTestSuite() {
    TDialectSuite::SetUpTestSuite();
    Clients->Set("f201", Variant("O'Brien & Sons"));
    Clients->Set("f202", Variant::FromDateTime(EncodeDate(2022, 9, 1)));
    // With a null here the condition [?Notes] = [:Notes] drops out, so OptionalWithoutValue must
    // return the same ids as a select without a where clause.
    Clients->Set("f203", Variant::Null());
    Clients->Set("f205", Variant(1200.0));
    Clients->Set("f206", Variant(2));
    Clients->Set("f209", Variant::FromDateTime(EncodeTime(9, 0, 0, 0)));
    Clients->Set("f210", Variant("wholesale"));
    Orders->Set("f301", Variant("Flour"));
    Orders->Set("f302", Variant(42.0));
  }
};

// Dialect is translated in Context before it runs, while Physical goes to the server as it stands.
// Physical therefore has to spell out the values set above: [:Name] on a Clients record
// corresponds to 'O''Brien & Sons', with the apostrophe doubled.
struct TRunCase {
  const char* Name;
  TContext Context;
  const char* Dialect;
  const char* Physical;
};

// Lets the test framework print a failing case by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& Out, const TRunCase& C) {
  return Out << C.Name;
}

using enum TContext;

// clang-format off
const TRunCase RunCases[] = {
    {"TextWithAQuote", InClients,
     "select id from [Clients] where [Name] = [:Name]",
     "select id from t2 where f201 = 'O''Brien & Sons'"},
    {"DateValue", InClients,
     "select id from [Clients] where [Since] <= [:Since] order by id",
     "select id from t2 where f202 <= '2022-09-01' order by id"},
    {"TimeValue", InClients,
     "select id from [Clients] where [Opens] = [:Opens]",
     "select id from t2 where f209 = '09:00:00'"},
    {"NumberValue", InClients,
     "select id from [Clients] where [Credit limit] >= [:Credit limit] and [Region] <> [:Region] order by id",
     "select id from t2 where f205 >= 1200 and f206 <> 2 order by id"},
    {"FractionFromAnExpression", Script,
     "select id from [Clients] where [Credit limit] = {2500.5}",
     "select id from t2 where f205 = 2500.5"},
    {"OptionalWithoutValue", InClients,
     "select id from [Clients] where [?Notes] = [:Notes] order by id",
     "select id from t2 order by id"},
    {"OptionalWithValue", InClients,
     "select id from [Clients] where [?Kind] = [:Kind]",
     "select id from t2 where f210 = 'wholesale'"},
    {"EqualsNull", Script,
     "select id from [Clients] where [Notes] = null order by id",
     "select id from t2 where f203 is null order by id"},
    {"NotEqualsNull", Script,
     "select id from [Clients] where [Region] <> null order by id",
     "select id from t2 where f206 is not null order by id"},
    {"LookupJoin", Script,
     "select c.[Name], r.[Region] from [Clients] c join [Regions] r on r.id = c.[Region] order by c.id",
     "select c.f201, r.f101 from t2 c join t1 r on r.id = c.f206 order by c.id"},
    {"TreeToItself", Script,
     "select r.[Region], p.[Region] from [Regions] r left join [Regions] p on p.id = r.[Parent] order by r.id",
     "select r.f101, p.f101 from t1 r left join t1 p on p.id = r.f102 order by r.id"},
    {"SubFormOfTheParent", InOrders,
     "select [Item], [Amount] from [Orders] where [Item] = [:Item] and [Amount] = [:Amount]",
     "select f301, f302 from t3 where f301 = 'Flour' and f302 = 42"},
    {"Grandparent", InOrders,
     "select [Item] from [Orders] o where o.pid in (select c.id from [Clients] c where c.[Name] = [!Name])",
     "select f301 from t3 o where o.pid in (select c.id from t2 c where c.f201 = 'O''Brien & Sons')"},
    {"CountInASubSelect", Script,
     "select [Name], (select count(*) from [Orders] o where o.pid = [Clients].id) from [Clients] order by id",
     "select f201, (select count(*) from t3 o where o.pid = t2.id) from t2 order by id"},
    {"WithAndUnion", Script,
     "with s as (select [Name] as n from [Clients] where [Kind] = 'shop') select n from s union select [Item] from [Orders] order by 1",
     "with s as (select f201 as n from t2 where f210 = 'shop') select n from s union select f301 from t3 order by 1"},
    {"DerivedTable", Script,
     "select x.n from (select [Title] as n from [Stock.Items] where [Qty] > 0) x",
     "select x.n from (select f401 as n from t4 where f402 > 0) x"},
};
// clang-format on

class DialectRunCases : public DialectRun, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(DialectRunCases, ReturnsTheRowsOfThePhysicalQuery) {
  const TRunCase& C = GetParam();
  std::string Expected = Db->Rows(C.Physical);
  // Two empty results would compare equal even if the translated condition were wrong, so a case
  // whose handwritten query finds nothing stops here. Rows are compared as one text, so their
  // order counts too; a select that can return several needs an order by.
  ASSERT_FALSE(Expected.empty()) << "the case must select rows";
  EXPECT_EQ(Db->Rows(Translate(C.Dialect, C.Context)), Expected);
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Dialect, DialectRunCases, ::testing::ValuesIn(RunCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A form whose current values are hostile texts.
struct THostile {
  // Builds a form record set of its own over form 2, so the values a test sets never reach the
  // shared Clients. Form must stay declared before Query: Query is built from it and, being
  // destroyed first, never outlives the parent it points to.
  explicit THostile(TDialectDatabase& Db) : Form(Db.RecordSet(2)), Query(Db.QueryIn(*Form)) {}
  std::unique_ptr<TStandInRecordSet> Form;
  std::unique_ptr<TStandInRecordSet> Query;
};

TEST_F(DialectRun, AQuotedValueMatchesOnlyItself) {
  THostile H(*Db);
  // Spliced in without doubling its quotes, this value would read as [Name] = 'x' or '1'='1' and
  // select every client. As one literal it equals a single stored name, hence the one id 4.
  H.Form->Set("f201", Variant("x' or '1'='1"));
  std::string Sql = Translate("select id from [Clients] where [Name] = [:Name]", H.Query.get());
  EXPECT_EQ(Db->Rows(Sql), "4\n");
}

TEST_F(DialectRun, TextInANumericComponentIsRefusedNotRun) {
  THostile H(*Db);
  // The translation is expected to succeed and yield the quoted literal '0 or 1=1'. It is the
  // server that fails, when it has to convert that text to compare it with the numeric column, so
  // only the run stands inside EXPECT_THROW.
  H.Form->Set("f216", Variant("0 or 1=1"));
  std::string Sql = Translate("select id from [Clients] where [Age] > [:Age]", H.Query.get());
  EXPECT_THROW(Db->Rows(Sql), EDatabaseError) << Sql;
}

// Midnight is a time of day like any other: a time edit's value stays a
// time literal, which a time column compares with.
TEST_F(DialectRun, ATimeFieldAtMidnightIsATime) {
  THostile H(*Db);
  // Midnight is the zero time fraction, the one value that could be mistaken for a date without a
  // time. The literal has to be '00:00:00' for the comparison with the time column to work.
  H.Form->Set("f209", Variant::FromDateTime(EncodeTime(0, 0, 0, 0)));
  std::string Sql =
      Translate("select id from [Clients] where [Opens] >= [:Opens] order by id", H.Query.get());
  EXPECT_EQ(Db->Rows(Sql), "1\n2\n3\n") << Sql;
}

TEST_F(DialectRun, ATimestampAgainstADateColumnIsAnError) {
  THostile H(*Db);
  // The value keeps its noon time, so the literal carries date and time, as in '2022-09-01
  // 12:00:00'. Compared with the date column behind [Since] it must raise an error and not be cut
  // down silently to the date.
  H.Form->Set("f215", Variant::FromDateTime(EncodeDateTime(2022, 9, 1, 12, 0, 0)));
  std::string Sql =
      Translate("select id from [Clients] where [Since] = [:Addr.City]", H.Query.get());
  EXPECT_THROW(Db->Rows(Sql), EDatabaseError) << Sql;
}

} // namespace
} // namespace kx::test
