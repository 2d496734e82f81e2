// The expression built-ins that read rows a session holds (sub-forms and
// query grids) and those that reach the session and the record: counts,
// sums, extremes, joined texts and uniqueness over real record sets, the
// read-only walk beside an edit, variables, field and label writes, the
// record's state, the user and role, and text templates.
#include "data/ExprResults.h"
#include "data/StoreSession.h"

#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprEval.h"
#include "expr/ExprTree.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/ReportManager.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kx::test {
namespace {

struct TCase {
  const char* Name;
  const char* Text;
  const char* Expected;
};

std::string CaseName(const testing::TestParamInfo<TCase>& Info) {
  return Info.param.Name;
}

// One database for the suite: customer 1 with three orders, customer 2
// with three (one without a price), customer 3 with none; the notebook's
// lines differ only in letter case, one of them empty.
class ExprRowsFixture {
public:
  static void SetUp() {
    Store = std::make_unique<TStoreSession>();
    Store->Exec("insert into t3 (id, pid, f301, f302, f303, f304) values (6, 2, 2, 1, null, null)");
    Store->Exec("insert into t6 (id, pid, f601) values (3, 1, '')");
    Store->Exec("insert into t6 (id, pid, f601) values (4, 1, 'FIRST')");
  }
  static void TearDown() { Store.reset(); }
  static TSsRecordSet& Customer(int64_t Id) { return Store->Record(2, Id); }
  static inline std::unique_ptr<TStoreSession> Store;
};

class ExprRows : public testing::TestWithParam<TCase> {
protected:
  static void SetUpTestSuite() { ExprRowsFixture::SetUp(); }
  static void TearDownTestSuite() { ExprRowsFixture::TearDown(); }
};

// Each row runs on a fresh record set of customer 1, 2 or 3, or of the
// notebook, named by the first character of the case's text ("1:...").
TEST_P(ExprRows, Evaluates) {
  const TCase& C = GetParam();
  TStoreSession& Store = *ExprRowsFixture::Store;
  const std::string Text = C.Text;
  TSsRecordSet& RS = Text[0] == 'N' ? Store.Record(5, 1) : Store.Record(2, int64_t(Text[0] - '0'));
  EXPECT_EQ(Eval(RS, Text.substr(2)), C.Expected);
  Store.Session().FormRecordSets().Delete(&RS);
}

INSTANTIATE_TEST_SUITE_P(
    Aggregates, ExprRows,
    testing::Values(
        TCase{"Count", "1:COUNT('Orders')", "3"}, TCase{"CountOfNoRows", "3:COUNT('Orders')", "0"},
        TCase{"SumOfNoRows", "3:SUM('Orders', 'Quantity')", "0"},
        TCase{"AvgOfNoRows", "3:AVG('Orders', 'Price')", "0"},
        TCase{"MaxOfNoRows", "3:MAX('Orders', 'Price')", "null"},
        TCase{"TakeOfNoRows", "3:TAKE('Orders', 'Price', '')", "null"},
        TCase{"Sum", "1:SUM('Orders', 'Quantity')", "6"},
        TCase{"NameIgnoresCase", "1:SUM('oRDERS', 'quantity')", "6"},
        TCase{"Avg", "1:AVG('Orders', 'Price')", "7.25"},
        TCase{"AvgSkipsNulls", "2:AVG('Orders', 'Price')", "8.75"},
        TCase{"CountKeepsNullRows", "2:COUNT('Orders')", "3"},
        TCase{"Max", "1:MAX('Orders', 'Price')", "10.5"},
        TCase{"Min", "1:MIN('Orders', 'Price')", "4.25"},
        TCase{"MinSkipsNulls", "2:MIN('Orders', 'Price')", "7"},
        TCase{"CountIf", "1:COUNTIF('Orders', '[Quantity] > 1')", "2"},
        TCase{"CountIfFalseEverywhere", "1:COUNTIF('Orders', '[Quantity] > 9')", "0"},
        TCase{"SumIf", "1:SUMIF('Orders', 'Sum', '[Quantity] > 1')", "33.75"},
        TCase{"SumIfNullConditionIncludes", "2:SUMIF('Orders', 'Quantity', '[Price] > 8')", "6"},
        TCase{"SumIfNonBooleanIncludes", "1:SUMIF('Orders', 'Quantity', '[Price]')", "6"},
        TCase{"AvgIf", "1:AVGIF('Orders', 'Quantity', '[Price] < 8')", "2"},
        TCase{"MaxIf", "1:MAXIF('Orders', 'Quantity', '[Price] < 8')", "3"},
        TCase{"MinIf", "1:MINIF('Orders', 'Price', '[Quantity] >= 2')", "4.25"},
        TCase{"TakeFirstMatch", "1:TAKE('Orders', 'Price', '[Quantity] < 3')", "10.5"},
        TCase{"TakeNoMatch", "1:TAKE('Orders', 'Price', '[Quantity] > 9')", "null"},
        TCase{"TakeNullValue", "2:TAKE('Orders', 'Price', '[Quantity] = 1')", "null"},
        TCase{"MergeLookupTexts", "1:MERGE('Orders', 'Product', ', ')", "Pen, Ink, Paper"},
        TCase{"MergeNumbers", "1:MERGE('Orders', 'Quantity', '+')", "2+3+1"},
        TCase{"MergeKeepsEmptyTexts", "N:MERGE('Lines', 'Text', '; ')", "first; second; ; FIRST"},
        TCase{"MergeOfNoRows", "3:MERGE('Orders', 'Quantity', '+')", ""},
        TCase{"MergeXSkipsNulls",
              "1:MERGEX('Orders', 'IIF([Quantity] > 1, CSTR([Quantity]), NULL)', '+')", "2+3"},
        TCase{"MergeXEmptyExpression", "1:MERGEX('Orders', '', '+')", ""},
        TCase{"UniqueIds", "1:UNIQUE('Orders', 'Product')", "1"},
        TCase{"UniqueTwoColumns", "2:UNIQUE('Orders', 'Product;Quantity')", "1"},
        TCase{"UniqueIgnoresCase", "N:UNIQUE('Lines', 'Text')", "0"},
        TCase{"UniqueEmptyList", "1:UNIQUE('Orders', '  ')", "1"},
        TCase{"RecNoOfSubForm", "1:RECNO('Orders')", "1"},
        TCase{"RecIdOfSubForm", "2:RECID('Orders')", "4"},
        TCase{"ItselfByCaption", "1:COUNT('Customers')", "1"},
        TCase{"QueryCount", "1:COUNT('Order lines')", "3"},
        TCase{"QuerySumByCaption", "1:SUM('Order lines', 'Quantity')", "6"},
        TCase{"QueryGet", "1:GET('Order lines', 'Price')", "10.5"},
        TCase{"QueryRecId", "1:RECID('Order lines')", "1"},
        TCase{"QueryMaxOfPrices", "1:MAX('Price list', 'Price')", "10.5"},
        TCase{"ManualRefreshCount", "1:COUNT('Totals')", "0"},
        TCase{"ManualRefreshSum", "1:SUM('Totals', 'Lines')", "0"},
        TCase{"ManualRefreshMax", "1:MAX('Totals', 'Lines')", "null"},
        TCase{"ManualRefreshGet", "1:GET('Totals', 'Lines')", "null"},
        TCase{"ManualRefreshRecNo", "1:RECNO('Totals')", "0"},
        TCase{"ManualRefreshUnique", "1:UNIQUE('Totals', 'Lines')", "1"},
        TCase{"UnknownName", "1:COUNT('Invoices')",
              "COUNT -> Form or query not found: Invoices @1"},
        TCase{"UnknownField", "1:SUM('Orders', 'Weight')", "SUM -> Field not found: Weight @1"},
        TCase{"UnknownColumn", "1:SUM('Order lines', 'Weight')",
              "SUM -> Field not found: Weight @1"},
        TCase{"UnknownUniqueField", "1:UNIQUE('Orders', 'Product;Weight')",
              "UNIQUE -> Field not found: Weight @1"},
        TCase{"EmptyFieldName", "1:SUM('Orders', '')", "SUM -> Field name is empty @1"},
        TCase{"MergeEmptyFieldName", "1:MERGE('Orders', '', ',')",
              "MERGE -> Field name is empty @1"},
        TCase{"GetOfAForm", "1:GET('Orders', 'Price')", "GET -> Query not found: Orders @1"},
        TCase{"NullName", "1:COUNT(NULL)", "null"}),
    CaseName);

// The walk beside an edit: the unposted value counts, the edit goes on, no
// handler runs and the current row stays; a failing condition leaves all
// as it was too.
class ExprRowsEdit : public testing::Test {
protected:
  static void SetUpTestSuite() { ExprRowsFixture::SetUp(); }
  static void TearDownTestSuite() { ExprRowsFixture::TearDown(); }
};

TEST_F(ExprRowsEdit, AnEditUnderWayIsReadNotEnded) {
  TStoreSession& Store = *ExprRowsFixture::Store;
  TSsRecordSet& Main = Store.Record(2, 1);
  TSsRecordSet& Orders = *Main.FindRecordSetByName("Orders");
  ASSERT_TRUE(Orders.OpenIfNeeded());
  Orders.Data().Next();
  Orders.Edit();
  Orders.SetFieldValue(*Orders.OwnForm()->FindByFieldName("Quantity"), 10);
  int Handlers = 0;
  TkxForm& F = *Orders.OwnForm();
  auto Count = [&Handlers](TkxComponent*) { ++Handlers; };
  F.OnBeforePost = F.OnAfterPost = F.OnBeforeCancel = F.OnAfterCancel = Count;
  F.OnBeforeScroll = F.OnAfterScroll = Count;
  struct {
    const char* Name;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"SumCountsTheEdit", "SUM('Orders', 'Quantity')", "13"},
      {"ConditionSeesEachRow", "COUNTIF('Orders', '[Quantity] > 5')", "1"},
      {"FailingCondition", "COUNTIF('Orders', '1 / ([Quantity] - 1) > 0')",
       "COUNTIF -> Division by zero @5"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Eval(Main, C.Text), C.Expected) << C.Name;
    EXPECT_EQ(Orders.Data().State(), dsEdit) << C.Name;
    EXPECT_EQ(Orders.Data().RecNo(), 2) << C.Name;
    EXPECT_EQ(Handlers, 0) << C.Name;
  }
  // A new row counts where it will go, with its typed value.
  Orders.Cancel();
  Orders.Append();
  Orders.SetFieldValue(*F.FindByFieldName("Quantity"), 4);
  Handlers = 0;
  EXPECT_EQ(Eval(Main, "COUNT('Orders')"), "4");
  EXPECT_EQ(Eval(Main, "SUM('Orders', 'Quantity')"), "10");
  EXPECT_EQ(Orders.Data().State(), dsInsert);
  EXPECT_EQ(Handlers, 0);
  F.OnBeforePost = F.OnAfterPost = F.OnBeforeCancel = F.OnAfterCancel = nullptr;
  F.OnBeforeScroll = F.OnAfterScroll = nullptr;
  Orders.Cancel();
  Store.Session().FormRecordSets().Delete(&Main);
}

TEST_F(ExprRowsEdit, ManualRefreshLeavesTheQueryClosed) {
  TStoreSession& Store = *ExprRowsFixture::Store;
  TSsRecordSet& Main = Store.Record(2, 1);
  TSsRecordSet& Totals = *Main.FindRecordSetByName("Totals");
  for (const char* Text :
       {"COUNT('Totals')", "SUM('Totals', 'Lines')", "UNIQUE('Totals', 'Lines')"})
    Eval(Main, Text);
  EXPECT_FALSE(Totals.Data().Active());
  Store.Session().FormRecordSets().Delete(&Main);
}

// A query that fails to open: the aggregate says which one.
TEST_F(ExprRowsEdit, AFailedOpenNamesTheQuery) {
  TStoreSession& Store = *ExprRowsFixture::Store;
  TSsRecordSet& Main = Store.Record(2, 1);
  TSsRecordSet& Prices = *Main.FindRecordSetByName("Price list");
  Prices.Close();
  Prices.Report()->SQL = "select nothing from nowhere";
  EXPECT_EQ(Eval(Main, "COUNT('Price list')"),
            "COUNT -> Could not open query dataset [Price list]. @1");
  EXPECT_FALSE(Prices.Data().Active());
  Store.Session().FormRecordSets().Delete(&Main);
}

// A query grid's expression names the form around it: the search goes on
// from the query's parent.
TEST_F(ExprRowsEdit, AQueryFindsItsFormsSubForms) {
  TStoreSession& Store = *ExprRowsFixture::Store;
  TSsRecordSet& Main = Store.Record(2, 1);
  TSsRecordSet& Lines = *Main.FindRecordSetByName("Order lines");
  EXPECT_EQ(Eval(Lines, "COUNT('Orders')"), "3");
  EXPECT_EQ(Eval(Lines, "COUNT('Order lines')"), "3");
  Store.Session().FormRecordSets().Delete(&Main);
}

// A query on a page of its own has no form around it: a form of the design
// it names reads as nothing chosen yet (the empty results), while a name
// that is no form of the design stays an error.
TEST_F(ExprRowsEdit, ALoneQueryReadsTheFormsItNamesAsNothingChosen) {
  TStoreSession& Store = *ExprRowsFixture::Store;
  const TReportData* Design = Store.Session().GetReportMan().FindReport(6);
  ASSERT_NE(Design, nullptr);
  TSsRecordSet& Lone = Store.Session().AddReportRecordSet(*Design);
  const struct {
    const char* Name;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"RecId", "RECID('Customers')", "0"},
      {"RecNo", "RECNO('Cities')", "0"},
      {"Count", "COUNT('Orders')", "0"},
      {"Max", "MAX('Customers', 'Name')", "null"},
      {"Merge", "MERGE('Customers', 'Name', ',')", ""},
      {"NoSuchForm", "RECID('Invoices')", "RECID -> Form or query not found: Invoices @1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Eval(Lone, C.Text), C.Expected);
  }
  Store.Session().ReportRecordSets().Delete(&Lone);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// Session variables, field and label writes, the record's state, the user
// and role, the last action's result, message boxes and text templates, on
// customer 1 of a database of their own.
class ExprRecord : public testing::Test {
protected:
  static void SetUpTestSuite() { Store = std::make_unique<TStoreSession>(); }
  static void TearDownTestSuite() { Store.reset(); }
  void SetUp() override { RS = &Store->Record(2, 1); }
  void TearDown() override {
    if (RS->IsEditing()) RS->Cancel();
    Store->Session().VarList().Clear();
    Store->Session().FormRecordSets().Delete(RS);
  }
  TkxField& Field(const char* Name) { return *RS->OwnForm()->FindByFieldName(Name); }
  static inline std::unique_ptr<TStoreSession> Store;
  TSsRecordSet* RS = nullptr;
};

TEST_F(ExprRecord, Variables) {
  struct {
    const char* Name;
    const char* Text;
    const char* Expected;
  } Steps[] = {
      {"SetGivesTheValue", "SETVAR('x', 1)", "1"},
      {"NamesIgnoreCase", "GETVAR('X')", "1"},
      {"Exists", "VAREXISTS('x')", "1"},
      {"Unknown", "GETVAR('y')", "null"},
      {"UnknownDoesNotExist", "VAREXISTS('y')", "0"},
      {"Overwrite", "SETVAR('X', 'two')", "two"},
      {"Overwritten", "GETVAR('x')", "two"},
      {"SetNull", "SETVAR('x', NULL)", "null"},
      {"NullKeepsTheVariable", "VAREXISTS('x')", "1"},
      {"NullName", "SETVAR(NULL, 1)",
       "SETVAR -> Could not convert variant of type (Null) into type (String) @1"},
  };
  for (const auto& S : Steps)
    EXPECT_EQ(Eval(*RS, S.Text), S.Expected) << S.Name;
  EXPECT_EQ(Store->Session().VarList().Count(), 1); // overwritten, never doubled
  // Every form of the session sees them.
  Eval(*RS, "SETVAR('shared', 7)");
  TSsRecordSet& Other = Store->Record(4, 1);
  EXPECT_EQ(Eval(Other, "GETVAR('Shared')"), "7");
  Store->Session().FormRecordSets().Delete(&Other);
}

TEST_F(ExprRecord, FieldsAndLabels) {
  RS->Edit();
  EXPECT_EQ(Eval(*RS, "SETFIELD('Credit', 300)"), "300");
  EXPECT_EQ(RS->Data().FieldByName("f205").AsFloat(), 300);
  EXPECT_EQ(Eval(*RS, "OLDVALUE('Credit')"), "100.5");
  // A lookup box stores the id and the looked-up text (a tree's whole path).
  EXPECT_EQ(Eval(*RS, "SETFIELD('City', 4)"), "4");
  EXPECT_EQ(RS->Data().FieldByName("f206l").AsString(), "Europe\\France\\Lyon");
  EXPECT_EQ(Eval(*RS, "SETFIELD('Weight', 1)"), "SETFIELD -> Field not found: Weight @1");
  // The column's own conversion error reaches the author in plain words,
  // behind every function it passed through.
  const std::string Incompatible =
      "SETFIELD -> The result of evaluating the expression is incompatible with the field. For "
      "example, you can not write text into a numeric field.";
  EXPECT_EQ(Eval(*RS, "SETFIELD('Credit', 'abc')"), Incompatible + " @1");
  EXPECT_EQ(Eval(*RS, "NZ(SETFIELD('Credit', 'abc'), 0)"), "NZ -> " + Incompatible + " @4");
  EXPECT_EQ(RS->Data().FieldByName("f205").AsFloat(), 300);
  // A label without an expression takes a caption too; its value keeps its kind.
  TkxLabel* L = RS->OwnForm()->FindLabelByFieldName("Name", true);
  ASSERT_NE(L, nullptr);
  RS->ClearChanges();
  EXPECT_EQ(Eval(*RS, "SETLABEL('Name', 42)"), "42");
  EXPECT_EQ(L->Caption(), "42");
  EXPECT_TRUE(L->Value.IsNumeric());
  EXPECT_TRUE(RS->ChangedLabels.IndexOf(L) >= 0);
  EXPECT_EQ(Eval(*RS, "SETLABEL('Name', NULL)"), "null");
  EXPECT_EQ(L->Caption(), "");
  EXPECT_EQ(Eval(*RS, "SETLABEL('Nothing', 1)"), "SETLABEL -> Field not found: Nothing @1");
  // A query record set has no form to write.
  TSsRecordSet& Lines = *RS->FindRecordSetByName("Order lines");
  EXPECT_EQ(Eval(Lines, "SETFIELD('Quantity', 1)"),
            "SETFIELD -> In this expression forms is not available @1");
  EXPECT_EQ(Eval(Lines, "OLDVALUE('Quantity')"),
            "OLDVALUE -> In this expression forms is not available @1");
  EXPECT_EQ(Eval(Lines, "RESULT()"), "null");
}

TEST_F(ExprRecord, RecordState) {
  const char* Text = "CONCAT(EDITREC(), MODIFIEDREC(), NEWREC())";
  EXPECT_EQ(Eval(*RS, Text), "000") << "browsing";
  RS->Edit();
  EXPECT_EQ(Eval(*RS, Text), "100") << "editing";
  RS->SetFieldValue(Field("Credit"), 5);
  EXPECT_EQ(Eval(*RS, Text), "110") << "changed";
  RS->Cancel();
  RS->Append();
  EXPECT_EQ(Eval(*RS, "CONCAT(EDITREC(), NEWREC())"), "01") << "inserting";
  RS->Cancel();
  RS->OwnForm()->ActionResult = Variant(int32_t(5));
  EXPECT_EQ(Eval(*RS, "RESULT()"), "5");
  for (const char* Box : {"MSGBOX('a', 'b')", "YESNOBOX('a', 'b')", "YESNOCANCELBOX('a', 'b')"})
    EXPECT_EQ(Eval(*RS, Box), "0") << Box;
}

TEST_F(ExprRecord, UserAndRole) {
  TSession& S = Store->Session();
  const int32_t Role = S.RoleId;
  EXPECT_EQ(Eval(*RS, "USER()"), "admin");
  S.RoleId = -1;
  EXPECT_EQ(Eval(*RS, "ROLE()"), "");
  S.RoleId = 2;
  EXPECT_EQ(Eval(*RS, "ROLE()"), "Clerks");
  S.RoleId = Role;
}

TEST_F(ExprRecord, TextTemplates) {
  TSsRecordSet& Orders = *RS->FindRecordSetByName("Orders");
  ASSERT_TRUE(Orders.OpenIfNeeded());
  struct {
    const char* Name;
    IExprRecordSet* On;
    const char* Template;
    const char* Expected;
  } Cases[] = {
      {"Plain", RS, "no placeholders", "no placeholders"},
      {"CrLfIsOneBlank", RS, "a\r\nb", "a b"},
      {"LfCrIsOneBlank", RS, "a\n\rb", "a b"},
      {"TwoLfAreOneBlank", RS, "a\n\nb", "a b"},
      {"ThreeLfAreTwoBlanks", RS, "a\n\n\nb", "a  b"},
      {"Field", RS, "Dear [Name].", "Dear C01."},
      {"FieldPath", RS, "[City|City]", "Europe\\France\\Paris"},
      {"Expression", RS, "{[Credit] * 2}", "201"},
      {"ClosingBracesInside", RS, "{CONCAT('}}', 'x')}", "}x"},
      {"DoubledOpeningBracket", RS, "[[x]]", "[x]]"},
      {"DoubledOpeningBrace", RS, "{{x}}", "{x}}"},
      {"ParentField", &Orders, "[!Name]: [Quantity]", "C01: 2"},
      {"OpenFieldDropped", RS, "abc [Name", "abc "},
      {"OpenExpressionDropped", RS, "abc {1 + 1", "abc "},
      {"NullFieldIsEmpty", RS, "<[Notes]>", "<>"},
      {"UnknownField", RS, "[Weight]", "TEXT -> Field not found: Weight @1"},
      {"EmptyField", RS, "[]", "TEXT -> Field name is empty @1"},
  };
  // The template comes from a variable, so it needs no quoting here.
  TVarList& Vars = Store->Session().VarList();
  for (const auto& C : Cases) {
    Vars.Clear();
    Vars.AddVar("t", std::string(C.Template));
    EXPECT_EQ(Eval(*C.On, "TEXT(GETVAR('t'))"), C.Expected) << C.Name;
  }
  // Numbers appear in the process-wide format.
  EXPECT_EQ(Eval(*RS, "TEXT('[Credit]')"), Variant(100.5).AsString());
}

} // namespace
} // namespace kx::test
