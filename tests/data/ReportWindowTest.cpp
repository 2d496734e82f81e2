// The report window's select list: every kind of parameter and total
// against the expected columns, each list run as the printing command runs
// it and read back, so apostrophes, dates, times, numbers and long texts
// arrive unchanged, and no parameter text becomes SQL.
#include "data/StoreSession.h"

#include "base/Formats.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/ReportWindow.h"
#include "data/Session.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace kx::test {
namespace {

// A value read back: text as it is, numbers with ".", dates and times in
// SQL form, "-" for Null.
std::string Shown(const Variant& V) {
  // Null is tested first so that it shows as "-", which keeps it apart from an empty text in the
  // joined row.
  if (V.IsEmptyOrNull()) return "-";
  if (V.IsString()) return V.AsString();
  // A date value counts days, so one below 1 has no day part and is shown as a time. 08:30:15 is
  // about 0.354 and gives "08:30:15.000", while 2024-03-02 is far above 1 and gives the date.
  if (V.IsDate()) return V.GetDate() < 1 ? TimeToSqlStr(V.GetDate()) : DateToSqlStr(V.GetDate());
  char Buf[32];
  // Fifteen significant digits with "g" drop trailing zeros, so 20.50 shows as "20.5" and 15 as
  // "15". The longest result, with sign, point and exponent, fits in Buf.
  std::snprintf(Buf, sizeof Buf, "%.15g", V.AsDouble());
  return Buf;
}

// A parameter of the Customers source: the field's component, its type and
// the stored value.
TRpField& Param(TReportData& D, const char* Name, int32_t FId, TRpFieldType Tp,
                const std::string& Value, bool Null = false, bool IsNot = false) {
  // The source is added by the first call only. Later calls for the same report put their fields
  // into that source, so the parameters of one case stand side by side in call order.
  if (D.Sources.Count() == 0) D.Sources.AddSource()->Id = 2;
  TRpField& F = *D.Sources.GetSource(0)->Fields.AddField();
  // The new field is already in the list, so the count serves as a 1-based id: the first parameter
  // gets 1, the second 2.
  F.Id = D.Sources.GetSource(0)->Fields.Count();
  F.Name = Name;
  F.TId = 2;
  F.FId = FId;
  F.Tp = Tp;
  F.Param = true;
  F.Visible = true;
  F.Value = Value;
  F.Null = Null;
  F.IsNot = IsNot;
  // The reference lets a caller change what the arguments don't cover, as Column does with Id and
  // TextOfChosenValues with ValueText.
  return F;
}

// A plain column of the report: built as a parameter, then given its own Id, so that a total can
// name it as "f" plus that Id, and with Param cleared, so that it adds nothing to the select list
// itself.
TRpField& Column(TReportData& D, int32_t Id, int32_t FId, TRpFieldType Tp) {
  TRpField& F = Param(D, "col", FId, Tp, "");
  F.Id = Id;
  F.Param = false;
  return F;
}

void Total(TReportData& D, const char* Caption, const char* Field, TRpTotalFunc Func,
           const char* Value) {
  // Value is the total as formatted text, not a number; turning "1 234,5" into 1234.5 is left to
  // the code under test.
  TRpTotalData& T = *D.Totals.AddTotal();
  T.Caption = Caption;
  T.FieldName = Field;
  T.Func = Func;
  T.TotalValue = Value;
}

struct TCase {
  const char* Name;
  // Fills a report that has only its Id set. A std::function lets lambdas of different types share
  // one table.
  std::function<void(TReportData&)> Design;
  std::string List;     // the select list
  std::string ReadBack; // the row after "0 as id", joined by "|"
};

// The name becomes part of the test's name, so each case needs a unique one made of letters,
// digits or underscores.
std::string CaseName(const testing::TestParamInfo<TCase>& Info) {
  return Info.param.Name;
}

class ReportWindow : public testing::TestWithParam<TCase> {
protected:
  // One store serves every case, since a case brings its own TReportData. It is released after the
  // last case rather than at program exit.
  static void SetUpTestSuite() { Store = std::make_unique<TStoreSession>(); }
  static void TearDownTestSuite() { Store.reset(); }
  static inline std::unique_ptr<TStoreSession> Store;
};

TEST_P(ReportWindow, SelectList) {
  const TCase& C = GetParam();
  TReportData D;
  D.Id = 9;
  C.Design(D);
  std::string List;
  // List is an output: the call builds the form and writes the matching select list in one pass.
  std::unique_ptr<TkxForm> Form = CreateReportWindow(Store->Session(), D, List);
  // A mismatch here doesn't stop the test, so the read-back still shows whether the differing SQL
  // runs.
  EXPECT_EQ(List, C.List);
  // As the printing command runs it.
  std::unique_ptr<TkxDataSet> Row = Store->Session().DBase().OpenDataSet(
      "select 0 as id" + (List.empty() ? "" : "," + List) + " from rdb$database");
  // Column 0 is the constant id that keeps the select valid when the list is empty. The loop
  // starts after it, so an empty list gives an empty text.
  std::string Got;
  for (int I = 1; I < Row->FieldCount(); ++I)
    Got += (I > 1 ? "|" : "") + Shown(Row->Fields(I).Value());
  EXPECT_EQ(Got, C.ReadBack);
}

// Longer than the 8191 characters that LongTextIsCut expects, so 809 are dropped from both the
// literal and its declared length.
const std::string Long(9000, 'x');

// Each parameter takes numbered columns in a fixed order: text of chosen values, "not" flag, null
// flag, value, and for range types the begin and end. A range end that doesn't parse, such as
// 31.02.2024, becomes null while the raw text stays in the value column. The VARCHAR length counts
// the text before its apostrophes are doubled, so O'Neil has 6.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ReportWindow,
    testing::Values(
        TCase{"NothingToSelect", [](TReportData&) {}, "", ""},
        TCase{"NumberRange",
              [](TReportData& D) { Param(D, "Amount", 205, flNumber, "10 .. 20,5"); },
              "null as f1,0 as f2,0 as f3,(CAST('10 .. 20,5' as VARCHAR(10))) as f4,10 as f5,"
              "20.5 as f6",
              "-|0|0|10 .. 20,5|10|20.5"},
        TCase{"EmptyValueGivesNulls",
              [](TReportData& D) { Param(D, "Amount", 205, flNumber, "", true, true); },
              "null as f1,1 as f2,1 as f3,null as f4,null as f5,null as f6", "-|1|1|-|-|-"},
        TCase{"SingleValueIsBothEnds",
              [](TReportData& D) { Param(D, "Amount", 205, flNumber, "15"); },
              "null as f1,0 as f2,0 as f3,(CAST('15' as VARCHAR(2))) as f4,15 as f5,15 as f6",
              "-|0|0|15|15|15"},
        TCase{
            "NumberThatIsNoNumber",
            [](TReportData& D) { Param(D, "Amount", 205, flNumber, "1e3 .. 1) as f5, (select 1"); },
            "null as f1,0 as f2,0 as f3,(CAST('1e3 .. 1) as f5, (select 1' as VARCHAR(26))) as "
            "f4,null as f5,null as f6",
            "-|0|0|1e3 .. 1) as f5, (select 1|-|-"},
        TCase{"TextFirstValue", [](TReportData& D) { Param(D, "Who", 201, flText, "a;b"); },
              "null as f1,0 as f2,0 as f3,(CAST('a' as VARCHAR(1))) as f4", "-|0|0|a"},
        TCase{"TextStoredSemicolon",
              [](TReportData& D) { Param(D, "Who", 201, flText, "x#59y;z"); },
              "null as f1,0 as f2,0 as f3,(CAST('x;y' as VARCHAR(3))) as f4", "-|0|0|x;y"},
        TCase{"TextApostrophe", [](TReportData& D) { Param(D, "Who", 201, flText, "O'Neil"); },
              "null as f1,0 as f2,0 as f3,(CAST('O''Neil' as VARCHAR(6))) as f4", "-|0|0|O'Neil"},
        TCase{"TextOfChosenValues",
              [](TReportData& D) { Param(D, "Who", 201, flText, "a").ValueText = "Ann's"; },
              "(CAST('Ann''s' as VARCHAR(5))) as f1,0 as f2,0 as f3,(CAST('a' as VARCHAR(1))) as "
              "f4",
              "Ann's|0|0|a"},
        TCase{"LongTextIsCut", [](TReportData& D) { Param(D, "Who", 201, flText, Long); },
              "null as f1,0 as f2,0 as f3,(CAST('" + std::string(8191, 'x') +
                  "' as VARCHAR(8191))) as f4",
              "-|0|0|" + std::string(8191, 'x')},
        TCase{"DateRange",
              [](TReportData& D) { Param(D, "Since", 202, flDate, "02.03.2024 .. 31.02.2024"); },
              "null as f1,0 as f2,0 as f3,(CAST('02.03.2024 .. 31.02.2024' as VARCHAR(24))) as "
              "f4,(CAST('2024-03-02' AS DATE)) as f5,null as f6",
              "-|0|0|02.03.2024 .. 31.02.2024|2024-03-02|-"},
        TCase{"TimeRange",
              [](TReportData& D) { Param(D, "Call", 209, flTime, "08:30:15 .. 17:00"); },
              "null as f1,0 as f2,0 as f3,(CAST('08:30:15 .. 17:00' as VARCHAR(17))) as f4,"
              "(CAST('08:30:15.000' AS TIME)) as f5,(CAST('17:00:00.000' AS TIME)) as f6",
              "-|0|0|08:30:15 .. 17:00|08:30:15.000|17:00:00.000"},
        TCase{"CounterRange",
              [](TReportData& D) { Param(D, "No", 212, flCounter, "$1F .. 7 or 1=1"); },
              "null as f1,0 as f2,0 as f3,(CAST('$1F .. 7 or 1=1' as VARCHAR(15))) as f4,31 as "
              "f5,null as f6",
              "-|0|0|$1F .. 7 or 1=1|31|-"},
        TCase{"RecordIdRange", [](TReportData& D) { Param(D, "Code", 213, flRecId, "5 .. 9"); },
              "null as f1,0 as f2,0 as f3,(CAST('5 .. 9' as VARCHAR(6))) as f4,5 as f5,9 as f6",
              "-|0|0|5 .. 9|5|9"},
        TCase{"Bool", [](TReportData& D) { Param(D, "Active", 204, flBool, "1"); },
              "null as f1,0 as f2,0 as f3,1 as f4", "-|0|0|1"},
        TCase{"LookupKeepsThePath", [](TReportData& D) { Param(D, "City", 206, flObject, "3"); },
              "null as f1,0 as f2,0 as f3,3 as f4,(CAST('Europe\\France\\Paris' as VARCHAR(19))) "
              "as f4l",
              "-|0|0|3|Europe\\France\\Paris"},
        TCase{"LookupEmptyAdvancesOnce",
              [](TReportData& D) {
                // The lookup's label is named f4l and takes no number of its own, so the next
                // parameter starts at f5, not f6.
                Param(D, "City", 206, flObject, "");
                Param(D, "Active", 204, flBool, "0");
              },
              "null as f1,0 as f2,0 as f3,null as f4,null as f4l,null as f5,0 as f6,0 as f7,0 as "
              "f8",
              "-|0|0|-|-|-|0|0|0"},
        TCase{"LookupOfAMissingRecord",
              [](TReportData& D) { Param(D, "City", 206, flObject, "999"); },
              "null as f1,0 as f2,0 as f3,999 as f4,null as f4l", "-|0|0|999|-"},
        TCase{"Totals",
              [](TReportData& D) {
                // The two columns leave no trace in the list, and the totals are numbered from f1
                // whatever the Ids of their columns.
                Column(D, 7, 205, flNumber);
                Column(D, 8, 201, flText);
                Total(D, "Sum", "f7", tfSum, "1 234,5");
                // A count is a number even over a text column, so 12 stands unquoted, while the
                // maximum of the same column below is cast as text.
                Total(D, "Lines", "f8", tfCount, "12");
                Total(D, "Last", "f8", tfMax, "C65");
                // No column has the Id 99, so this total is left out and the list ends at f3.
                Total(D, "Lost", "f99", tfSum, "1");
              },
              "1234.5 as f1,12 as f2,(CAST('C65' as VARCHAR(3))) as f3", "1234.5|12|C65"}),
    CaseName);

TEST(ReportWindowForm, HoldsTheGridAndTheValueControls) {
  TStoreSession Store;
  TReportData D;
  D.Id = 9;
  D.PrintFields.Add("Doubled=[Amount]*2");
  Param(D, "Amount", 205, flNumber, "1,25 .. 3");
  // An empty value still gets all six controls, which is why the names below run to twelve.
  Param(D, "Code", 213, flRecId, "");
  std::string List;
  std::unique_ptr<TkxForm> Form = CreateReportWindow(Store.Session(), D, List);
  EXPECT_EQ(Form->FormCaption, "Report window");
  EXPECT_EQ(Form->ViewType, vtGridOnly);
  ASSERT_EQ(Form->CalcFields.Count(), 1);
  EXPECT_EQ(Form->CalcFields[0], "Doubled=[Amount]*2");
  auto* Grid = dynamic_cast<TkxQueryGrid*>(Form->FindComponent("QGrid"));
  ASSERT_NE(Grid, nullptr);
  // The grid carries the report's Id, while the value controls are numbered from 1.
  EXPECT_EQ(Grid->Id, 9);
  EXPECT_EQ(Grid->Parent(), Form.get());
  const char* Names[] = {"Amount_text",  "Amount_not", "Amount_null", "Amount",
                         "Amount_begin", "Amount_end", "Code_text",   "Code_not",
                         "Code_null",    "Code",       "Code_begin",  "Code_end"};
  // Owned by the form in creation order after nothing else; record ids are
  // not placed, so only the owned list holds them all.
  ASSERT_EQ(Form->ComponentCount(), 13);
  // Ids count from 1 and the owned list from 0. The twelve controls fill the first places, and the
  // grid accounts for the thirteenth component.
  for (int32_t N = 1; N <= 12; ++N) {
    auto* C = dynamic_cast<TkxField*>(Form->Components(N - 1));
    ASSERT_NE(C, nullptr) << N;
    EXPECT_EQ(C->Id, N);
    EXPECT_EQ(C->FieldName, Names[N - 1]);
    const bool RecordId = dynamic_cast<TkxRecordId*>(C) != nullptr;
    // Numbers 11 and 12 are Code_begin and Code_end. Code itself, number 10, is an ordinary field
    // because it holds the value as text.
    EXPECT_EQ(RecordId, N >= 11) << N;
    EXPECT_EQ(C->Parent() == Form.get(), !RecordId) << N;
  }
  // The begin of a number range takes the source field's precision.
  auto* Begin = dynamic_cast<TkxCalcEdit*>(Form->FindById(5));
  // Id 5 is Amount_begin, the fifth name in the list above.
  ASSERT_NE(Begin, nullptr);
  EXPECT_EQ(Begin->Precission, 2);
  // A lookup id that is not an integer fails the printing.
  TReportData Bad;
  // This differs from LookupOfAMissingRecord, where 999 is a valid integer without a record and
  // only the label becomes null.
  Param(Bad, "City", 206, flObject, "abc");
  EXPECT_THROW(CreateReportWindow(Store.Session(), Bad, List), std::exception);
  // So does a parameter whose component is gone from the design.
  TReportData Gone;
  // The value "1" would parse as a number, so the unknown component 299 is the only cause of the
  // error.
  Param(Gone, "Amount", 299, flNumber, "1");
  EXPECT_THROW(CreateReportWindow(Store.Session(), Gone, List), std::exception);
}

} // namespace
} // namespace kx::test
