// The statements reports and queries read their rows with, run on a ledger
// database: a regions tree (World, Europe\France, Asia\Japan), accounts in
// regions, sales (income, with lines as their sub-form: a field of every
// kind, rows across weeks, months, quarters and both half-years of 2024 and
// one of 2023) and costs (outcome).
#include "data/StoreSession.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlReports.h"
#include "model/KxReports.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx::test {
namespace {

// --- building designs ---

TRpSource& Source(TReportData& D, int32_t Form, int32_t Sub = 0, TRpSourceKind Kind = skNone,
                  const std::string& Filter = "") {
  // The design owns the new source and this returns a reference into it, so a case goes on adding
  // columns to it while the design lives. The order of these calls is the order of the parts in
  // the union, and also the number an error gives the source.
  TRpSource& S = *D.Sources.AddSource();
  S.Id = Form;
  S.TId = Sub;
  S.Kind = Kind;
  S.Filter = Filter;
  return S;
}

// Id becomes the name in the statement: Id 1 with table 3 and field 304 reads as "t3.f304 as f1".
// Sources that are united must use the same Ids, since the outer select groups and totals by these
// names. A total function other than tfNone on one column makes the others the grouping keys.
TRpField& Column(TRpSource& S, int32_t Id, int32_t TId, int32_t FId, TRpFieldType Tp,
                 TRpTotalFunc Func = tfNone) {
  TRpField& F = *S.Fields.AddField();
  F.Id = Id;
  F.TId = TId;
  F.FId = FId;
  F.Tp = Tp;
  F.Func = Func;
  F.Visible = true;
  return F;
}

// A column this source has no value for.
TRpField& ZeroColumn(TRpSource& S, int32_t Id, TRpFieldType Tp, TRpTotalFunc Func = tfNone) {
  TRpField& F = Column(S, Id, 0, 0, Tp, Func);
  // The source then puts a literal 0 in the column's place, as in "0 as f1", which keeps the
  // column lists of a union the same length.
  F.Zero = true;
  return F;
}

// The next step of a lookup column's path.
TRpField& Step(TRpField& F, int32_t TId, int32_t FId, TRpFieldType Tp) {
  // The step hangs below the column and keeps its Id, so the whole path still gives one value.
  // Field 303 followed by field 201 of table 2 turns into a left join, with "a0.f201 as f1" as the
  // column.
  TRpField& N = *F.AddSubField();
  N.Id = F.Id;
  N.TId = TId;
  N.FId = FId;
  N.Tp = Tp;
  return N;
}

// Null lets rows without a value through as well: "late" with Null finds sale 6 and also sale 4,
// whose note is null. With an empty value it leaves "is null" alone. IsNot wraps the finished
// condition in "not (...)".
TRpField& Param(TRpField& F, const std::string& Value, bool Null = false, bool IsNot = false) {
  F.Param = true;
  // The value is text in the parameter's own notation: ";" parts alternatives, " .. " parts the
  // bounds of a range and either bound may be left out, and "#59" stands for a semicolon that
  // belongs to the value. So "O'N;d#59 p" looks for "O'N" or "d; p". Number bounds may have a
  // decimal comma and are widened by a tiny relative tolerance, so "50,5 .. 100" still finds both
  // 50.5 and 100.
  F.Value = Value;
  F.Null = Null;
  F.IsNot = IsNot;
  return F;
}

// Each call appends a sort key, so the first call gives the leading one. A case that expects
// several rows needs a sort, because without "order by" the database may return them in any order.
void Sort(TReportData& D, const std::string& Column, bool Desc = false) {
  TRpGridColumn* C = D.Grid.AddColumn();
  C->FieldName = Column;
  D.Grid.SortCols.AddCol(C, Desc);
}

// Sales (3) as the one source, the note (f1) shown: a query grid's rows.
TRpSource& Sales(TReportData& D) {
  // The note takes Id 1, so columns added by a case start at 2. Sorting by "id" works only while
  // no column has a total function, since a grouped statement has no id column.
  TRpSource& S = Source(D, 3);
  Column(S, 1, 3, 304, flText);
  Sort(D, "id");
  return S;
}

// The account's name of a sales or costs row (303 and 503 lead to Accounts).
TRpField& AccountName(TRpSource& S, int32_t Id, int32_t LookupId) {
  // S.Id serves as the table number too, so the lookup has to be a field of the source's main
  // table. The join is a left one: sale 7 has no account and still comes out, with a null name.
  TRpField& F = Column(S, Id, S.Id, LookupId, flObject);
  Step(F, 2, 201, flText);
  return F;
}

// --- running them ---

class LedgerReports : public ::testing::Test {
protected:
  // The pointer is one static shared by the suites derived from this fixture. Each suite opens its
  // own ledger here and closes it at its end, so the tests of a suite run on the same database and
  // must only read it.
  static void SetUpTestSuite() { Ledger = new TStoreSession(-1, "ledger"); }
  static void TearDownTestSuite() {
    delete Ledger;
    Ledger = nullptr;
  }

  static TSession& Session() { return Ledger->Session(); }
  // The statement, through a record set of the session.
  static std::string Select(TReportData& D) {
    // The record set is needed just while the statement is built; the text returned does not
    // depend on it.
    TSsRecordSet RS(Session(), nullptr);
    return SqlReportSelect(RS, D);
  }
  // Every row, values joined by "|", rows by LF.
  static std::string Rows(const std::string& Sql) {
    // Null is written as "-" to tell it from an empty text. The last row ends with LF too, and a
    // selection without rows gives "".
    std::unique_ptr<TkxDataSet> D = Session().DBase().OpenDataSet(Sql);
    std::string Out;
    for (D->First(); !D->Eof(); D->Next()) {
      for (int I = 0; I < D->FieldCount(); ++I) {
        if (I) Out += "|";
        Out += D->Fields(I).IsNull() ? std::string("-") : D->Fields(I).AsString();
      }
      Out += "\n";
    }
    return Out;
  }

  static TStoreSession* Ledger;
};
TStoreSession* LedgerReports::Ledger = nullptr;

// The design is a function, not a finished object, because the table of cases is built before any
// test has opened the ledger. It runs inside the test, on a fresh TReportData.
struct ReportCase {
  const char* Name;
  std::function<void(TReportData&)> Design;
  std::string Sql;  // "" for a statement not compared
  std::string Rows; // in the statement's order
};

class ReportStatements : public LedgerReports, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportStatements, SelectTheRows) {
  const ReportCase& C = GetParam();
  TReportData D;
  C.Design(D);
  const std::string Sql = Select(D);
  // The text check does not stop the test when it fails, so the rows are compared as well and a
  // change of wording can be told from a change of result.
  if (!C.Sql.empty()) {
    EXPECT_EQ(Sql, C.Sql);
  }
  EXPECT_EQ(Rows(Sql), C.Rows) << Sql;
}

// A date column grouped by one detail, with the count of sales.
std::function<void(TReportData&)> ByDate(TRpDateDetail Detail) {
  // Detail is captured by value because the returned function runs long after ByDate has ended.
  return [Detail](TReportData& D) {
    TRpSource& S = Source(D, 3);
    Column(S, 1, 3, 301, flDate);
    Column(S, 2, 3, 302, flNumber, tfCount);
    // The position counts from 0 and so means the first column, f1. The outer select replaces it
    // with a text such as "2024.01"; the leading zero of the month keeps text order equal to time
    // order, as "2024.3" would sort after "2024.11".
    D.DateField = 0;
    D.DateDetail = Detail;
    Sort(D, "f1");
  };
}

// Sales with one parameter column (f2) that is not shown.
std::function<void(TReportData&)> SalesWhere(std::function<void(TRpSource&)> Add) {
  // Add receives the source that already has the note as f1 and the sort by id, so the expected
  // rows read "id|note" and show directly which sales the condition let through.
  return [Add](TReportData& D) { Add(Sales(D)); };
}

// A hidden column is still read in the inner select, where the condition needs it as f2, but is
// left out of the outer list.
TRpField& Hidden(TRpField& F) {
  F.Visible = false;
  return F;
}

const ReportCase kReports[] = {
    {"ProfitOverIncomeAndOutcome",
     [](TReportData& D) {
       // Income amounts fill income2 and leave outcome2 at 0, costs do the reverse, so one sum
       // over the union gives the profit. Paris shop has sales of 100 and 75.25 and costs of 30,
       // which makes 145.25. The row "-|10" is the sale without an account.
       TRpSource& In = Source(D, 3, 0, skIncome);
       AccountName(In, 1, 303);
       Column(In, 2, 3, 302, flNumber, tfProfit);
       TRpSource& Out = Source(D, 5, 0, skOutcome);
       AccountName(Out, 1, 503);
       Column(Out, 2, 5, 502, flNumber, tfProfit);
       Sort(D, "f1");
     },
     "select f1,coalesce(sum(income2)-sum(outcome2),0) as f2 from (select a0.f201 as f1,"
     "t3.f302 as income2,0 as outcome2 from t3 left join t2 a0 on t3.f303=a0.id union all "
     "select a0.f201 as f1,0 as income2,t5.f502 as outcome2 from t5 left join t2 a0 on "
     "t5.f503=a0.id)  group by f1 order by f1",
     "-|10\nLyon shop|140\nOnline|260\nParis shop|145.25\nTokyo shop|150.5\n"},
    {"CountNoSourceProvidesCountsEveryRow",
     [](TReportData& D) {
       // Both sources give 0 here, and count takes each 0 as a value since it skips only nulls.
       // Seven sales and four costs make 11.
       TRpSource& A = Source(D, 3);
       ZeroColumn(A, 1, flNumber, tfCount);
       Column(A, 2, 3, 302, flNumber, tfSum);
       TRpSource& B = Source(D, 5);
       ZeroColumn(B, 1, flNumber, tfCount);
       Column(B, 2, 5, 502, flNumber, tfSum);
     },
     "select count(f1) as f1,coalesce(sum(f2),0) as f2 from (select 0 as f1,t3.f302 as f2 from "
     "t3 union all select 0 as f1,t5.f502 as f2 from t5) ",
     "11|1015.75\n"},
    {"DateByDay", ByDate(ddDay), "",
     "2023-12-31|1\n2024-01-03|1\n2024-01-10|1\n2024-03-15|1\n2024-05-20|1\n2024-08-01|1\n"
     "2024-11-30|1\n"},
    {"DateByWeek", ByDate(ddWeek), "",
     "2023.52|1\n2024.01|1\n2024.02|1\n2024.11|1\n2024.21|1\n2024.31|1\n2024.48|1\n"},
    {"DateByMonth", ByDate(ddMonth),
     "select (extract (year from f1) || '.' || trim(iif(extract (month from f1) < 10, '0', '') "
     "|| (extract (month from f1)))) as f1,count(f2) as f2 from (select t3.f301 as f1,t3.f302 "
     "as f2 from t3)  group by f1 order by f1",
     "2023.12|1\n2024.01|2\n2024.03|1\n2024.05|1\n2024.08|1\n2024.11|1\n"},
    {"DateByQuarter", ByDate(ddQuart), "", "2023.4|1\n2024.1|3\n2024.2|1\n2024.3|1\n2024.4|1\n"},
    {"DateByHalfYear", ByDate(ddHalfYear), "", "2023.2|1\n2024.1|4\n2024.2|2\n"},
    {"DateByYear", ByDate(ddYear), "", "2023|1\n2024|6\n"},
    {"SimpleModeCarriesTheIds",
     [](TReportData& D) {
       // With no totals the rows keep the ids of the sale and its line. The left join repeats a
       // sale for each line, so sale 1 comes twice, and keeps sales without lines with a null tid.
       TRpSource& S = Source(D, 3, 4);
       Column(S, 1, 4, 401, flText);
       Column(S, 2, 3, 304, flText);
       Sort(D, "f1");
     },
     "select id,tid,f1,f2 from (select t3.id as id,t4.id as tid, t4.f401 as f1,t3.f304 as f2 "
     "from t3 left join t4 on t3.id=t4.pid)  order by f1",
     "6|-|-|late\n2|-|-|second; part\n7|-|-|old\n4|-|-|-\n5|4|box|online\n1|2|ink|first\n"
     "3|3|paper|O'Neil\n1|1|pen|first\n"},
    {"FirstRows",
     [](TReportData& D) {
       Sales(D);
       // The limit sits in the outer select and takes effect after the sort, so these are the two
       // lowest ids and not just any two rows.
       D.First = 2;
     },
     "select first 2 id,f1 from (select t3.id as id, t3.f304 as f1 from t3)  order by id",
     "1|first\n2|second; part\n"},
    {"OrderLeavesOutCalculatedColumns",
     [](TReportData& D) {
       TRpSource& S = Source(D, 3);
       Column(S, 1, 3, 302, flNumber);
       // The inner select has no column CF1, so naming it in "order by" would make the statement
       // fail. The key is dropped and the descending flag stays with f1.
       Sort(D, "CF1");
       Sort(D, "f1", true);
     },
     "select id,f1 from (select t3.id as id, t3.f302 as f1 from t3)  order by f1 desc",
     "5|300\n3|200\n6|125\n1|100\n4|75.25\n2|50.5\n7|10\n"},
    // --- parameters ---
    {"TextContainsQuoteAndSemicolon",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 304, flText)), "O'N;d#59 p"); }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f304 as f2 from t3)  where "
     "(f2 containing 'O''N' or f2 containing 'd; p') order by id",
     "2|second; part\n3|O'Neil\n"},
    {"TextNullOrValue",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 304, flText)), "late", true); }),
     "", "4|-\n6|late\n"},
    {"NumberRangeHasTolerance",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 302, flNumber)), "50,5 .. 100"); }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f302 as f2 from t3)  where "
     "((f2>=50.5-50.5*2e-12 and f2<=100+100*2e-12)) order by id",
     "1|first\n2|second; part\n4|-\n"},
    {"NumberOpenRangeAndPascalHex", SalesWhere([](TRpSource& S) {
       // The two halves are alternatives, each open at one end. $12C is hexadecimal for 300 (256 +
       // 32 + 12), so the sales of 10 and of 300 match.
       Param(Hidden(Column(S, 2, 3, 302, flNumber)), " .. 10;$12C .. ");
     }),
     "", "5|online\n7|old\n"},
    {"NumberWithoutBoundsIsExact",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 302, flNumber)), "125"); }), "",
     "6|late\n"},
    {"NotANumberAddsNothing", SalesWhere([](TRpSource& S) {
       // A lower bound that is not a number drops the whole range, even though 5 is a valid upper
       // bound. No "where" remains and all seven sales come back.
       Param(Hidden(Column(S, 2, 3, 302, flNumber)), "1 or 1=1 .. 5");
     }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f302 as f2 from t3)  order by id",
     "1|first\n2|second; part\n3|O'Neil\n4|-\n5|online\n6|late\n7|old\n"},
    {"DateRangeInIsoForm", SalesWhere([](TRpSource& S) {
       // The bounds are typed in the form DateToStr gives, while the statement must hold them as
       // year-month-day. Both ends are included: sale 4 is dated 2024-05-20 itself.
       Param(Hidden(Column(S, 2, 3, 301, flDate)),
             DateToStr(EncodeDate(2024, 2, 1)) + " .. " + DateToStr(EncodeDate(2024, 5, 20)));
     }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f301 as f2 from t3)  where "
     "((f2>='2024-02-01' and f2<='2024-05-20')) order by id",
     "3|O'Neil\n4|-\n"},
    {"DateNotInRangeOrNull", SalesWhere([](TRpSource& S) {
       Param(Hidden(Column(S, 2, 3, 301, flDate)), DateToStr(EncodeDate(2024, 3, 1)) + " .. ",
             false, true);
     }),
     "", "1|first\n2|second; part\n7|old\n"},
    {"TimeRangeByTheEditsFormat", SalesWhere([](TRpSource& S) {
       Param(Hidden(Column(S, 2, 3, 306, flTime)), "10:00 .. 11:05");
     }),
     "", "2|second; part\n5|online\n"},
    {"CounterRange",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 307, flCounter)), "2 .. 4"); }), "",
     "2|second; part\n3|O'Neil\n4|-\n"},
    {"RecordIdIsTheId",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 309, flRecId)), "6 .. "); }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.id as f2 from t3)  where "
     "((f2>=6)) order by id",
     "6|late\n7|old\n"},
    {"BoolNegated", SalesWhere([](TRpSource& S) {
       // In SQL "not (f2=1)" is unknown for a null, which would leave such a row out; the three
       // sales found hold a value other than 1.
       Param(Hidden(Column(S, 2, 3, 305, flBool)), "1", false, true);
     }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f305 as f2 from t3)  where "
     "(not (f2=1)) order by id",
     "2|second; part\n4|-\n7|old\n"},
    {"LookupIds",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 303, flObject)), "1;2"); }), "",
     "1|first\n2|second; part\n4|-\n6|late\n"},
    {"LookupNullOnly",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 303, flObject)), "", true); }),
     "select id,f1 from (select t3.id as id, t3.f304 as f1,t3.f303 as f2 from t3)  where "
     "(f2 is null) order by id",
     "7|old\n"},
    {"TreeBranch", SalesWhere([](TRpSource& S) {
       // The path goes from the sale to its account and on to the account's region. The parameter
       // belongs to the column, not to the step, and its value is the id of a region at the end of
       // the path.
       TRpField& F = Hidden(Column(S, 2, 3, 303, flObject));
       Step(F, 2, 202, flObject);
       Param(F, "2");
     }),
     "", "1|first\n3|O'Neil\n4|-\n5|online\n"},
    {"FileByDescription",
     SalesWhere([](TRpSource& S) { Param(Hidden(Column(S, 2, 3, 308, flFile)), "inv"); }), "",
     "1|first\n3|O'Neil\n"},
    {"TotalInHaving",
     [](TReportData& D) {
       // A condition on a total can be tested only after grouping, so it goes to "having" with the
       // full sum written out in place of f2. Lyon shop's 200 lies on the upper bound and stays;
       // Online's 300 and the 10 without an account fall out.
       TRpSource& S = Source(D, 3);
       AccountName(S, 1, 303);
       Param(Column(S, 2, 3, 302, flNumber, tfSum), "150 .. 200");
       Sort(D, "f1");
     },
     "select f1,coalesce(sum(f2),0) as f2 from (select a0.f201 as f1,t3.f302 as f2 from t3 "
     "left join t2 a0 on t3.f303=a0.id)  group by f1 having "
     "((coalesce(sum(f2),0)>=150-150*2e-12 and coalesce(sum(f2),0)<=200+200*2e-12)) order by f1",
     "Lyon shop|200\nParis shop|175.25\nTokyo shop|175.5\n"},
    {"SourceFilter", [](TReportData& D) { Sales(D).Filter = "[Paid] = 1 & [!Account] <> NULL()"; },
     "", "1|first\n3|O'Neil\n5|online\n6|late\n"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ledger, ReportStatements, ::testing::ValuesIn(kReports),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(LedgerReports, NoSourcesNoStatement) {
  TReportData D;
  EXPECT_EQ(Select(D), "");
}

TEST_F(LedgerReports, SourceFilterErrorsNameTheSource) {
  TReportData D;
  Sales(D);
  // The filter breaks off after ">", so building the statement throws before anything reaches the
  // database. Sales was added first, which makes this source number 2: SourceNo counts from 1.
  TRpSource& Costs = Source(D, 5, 0, skNone, "[Amount] > ");
  Column(Costs, 1, 5, 504, flText);
  try {
    Select(D);
    // Reached only when Select returns normally. Without this line a missing error would let the
    // test pass.
    ADD_FAILURE() << "no error";
  } catch (const ESourceFilterError& E) {
    EXPECT_EQ(E.SourceNo, 2);
    EXPECT_EQ(E.SourceFilter, "[Amount] > ");
    EXPECT_GT(E.Position, 0);
  }
}

// Values a parameter takes from a stored design or the report window that
// would break or widen the statement if written raw: each statement runs
// and selects only what holds the value.
struct InjectionCase {
  const char* Name;
  std::string Value;
};

class ParameterInjection : public LedgerReports,
                           public ::testing::WithParamInterface<InjectionCase> {};

// Each value is tried on eight kinds of column, and three outcomes are accepted: Select throws,
// the database refuses a date, or the statement runs and gives exactly the expected rows.
TEST_P(ParameterInjection, NoValueWidensTheSelection) {
  const std::string& V = GetParam().Value;
  // The type must be the one the field has in table 3, or the clause built would not fit the
  // column.
  struct {
    int32_t FId;
    TRpFieldType Tp;
  } Kinds[] = {{304, flText},    {302, flNumber}, {301, flDate},   {306, flTime},
               {307, flCounter}, {305, flBool},   {303, flObject}, {308, flFile}};
  for (const auto& K : Kinds) {
    SCOPED_TRACE(K.FId);
    TReportData D;
    TRpSource& S = Sales(D);
    Param(Hidden(Column(S, 2, 3, K.FId, K.Tp)), V);
    std::string Sql;
    try {
      Sql = Select(D);
    } catch (const Exception&) {
      continue; // a clear error: a time that is none, a text SQL cannot carry
    }
    std::string Got;
    try {
      // Only a date may fail this late. For any other kind an error from the database means the
      // value spoiled the statement, and the check in the handler reports it.
      Got = Rows(Sql);
    } catch (const Exception& E) {
      // A date bound that is no date is a quoted text Firebird refuses.
      EXPECT_EQ(K.Tp, flDate) << E.what();
      continue;
    }
    // Texts match only the note holding the quote; other kinds add no clause.
    if (K.Tp == flText && V == "'")
      EXPECT_EQ(Got, "3|O'Neil\n");
    else if (K.Tp == flText || K.Tp == flFile)
      EXPECT_EQ(Got, "");
    else
      EXPECT_EQ(Got, Rows("select id,f304 from t3 order by id"));
  }
}

// The Nul case passes its length, 3, because a string made from the bare literal would end at the
// zero byte and hold only "a". The byte 0xff can never occur in UTF-8.
INSTANTIATE_TEST_SUITE_P(Ledger, ParameterInjection,
                         ::testing::Values(InjectionCase{"Quote", "'"},
                                           InjectionCase{"OrTrue", "' or 1=1 --"},
                                           InjectionCase{"Comment", "1 -- x"},
                                           InjectionCase{"HugeNumber", "1e999"},
                                           InjectionCase{"Nul", std::string("a\0b", 3)},
                                           InjectionCase{"InvalidUtf8", "a\xff"}),
                         [](const auto& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx::test
