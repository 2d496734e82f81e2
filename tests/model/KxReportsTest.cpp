/*
 * Checks the report design model: its defaults, column access, display formats, dependency
 * searches, and the grid's column and sort lists. A design shows its columns under one flat index,
 * with source or SQL columns first and calculated columns after them, and the accessors resolve
 * that index to the right kind of field. Where several sources feed the same columns, their fields
 * pair up by position and the Zero flag decides which source describes the column. Tests build the
 * design directly in memory, and the two-source fixture is made anew for each test, so a test may
 * change its fields freely. Formats of source columns also need a set of forms, because they come
 * from the components there.
 */
#include "model/KxReports.h"

#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(KxReportsTest, NewDesignDefaults) {
  TReportData R;
  EXPECT_EQ(R.Id, 0);
  EXPECT_EQ(R.Kind, rkReport);
  // Column indexes start at 0, so -1 is the value that stands for no date column.
  EXPECT_EQ(R.DateField, -1);
  EXPECT_EQ(R.DateDetail, ddDay);
  EXPECT_FALSE(R.SqlMode);
  EXPECT_TRUE(R.IsEmpty());
  EXPECT_EQ(R.GetFieldCount(), 0);
  EXPECT_EQ(R.Session, nullptr);

  // the grid of a design whose XML has no grid element
  const TRpGrid& G = R.Grid;
  EXPECT_EQ(G.Color, 0xFFFFFF);
  EXPECT_EQ(G.AlternateColor, 0xFFFFFF);
  EXPECT_EQ(G.SelectedColor, 0xF0CAA6);
  EXPECT_EQ(G.SelectedTextColor, 0);
  EXPECT_EQ(G.InactiveSelectedColor, 0xC0C0C0);
  EXPECT_EQ(G.InactiveSelectedTextColor, 0);
  EXPECT_EQ(G.FixedColor, 0);
  EXPECT_EQ(G.GridLineColor, 0x808080);
  EXPECT_EQ(G.GridLineStyle, psSolid);
  EXPECT_EQ(G.DefaultRowHeight, 20);
  EXPECT_TRUE(G.VertLines && G.HorzLines && G.ShowHints && G.ThumbTracking && G.AllowChangeSort);
  EXPECT_FALSE(G.Flat || G.WordWrap || G.RowSelect || G.RowHighlight || G.CellEllipsis ||
               G.ColMove || G.Indicator || G.ShowRowDeleteButton);
  for (const TkxFont* F : {&G.Font, &G.TitleFont}) {
    EXPECT_EQ(F->Name(), "Verdana");
    EXPECT_EQ(F->Size(), 10);
  }
  EXPECT_EQ(G.ColumnCount(), 0);
  EXPECT_EQ(G.SortCols.Count(), 0);
}

TEST(KxReportsTest, BareGridAndNewItemDefaults) {
  // A grid made on its own starts with other values than the one inside a TReportData: FixedColor
  // is 0xC0C0C0 instead of 0, the row height is 0 instead of 20, and the grid lines are off
  // instead of on. The two sets of defaults must stay apart.
  TRpGrid G;
  EXPECT_EQ(G.FixedColor, 0xC0C0C0);
  EXPECT_EQ(G.GridLineColor, 0xC0C0C0);
  EXPECT_EQ(G.DefaultRowHeight, 0);
  EXPECT_FALSE(G.VertLines || G.HorzLines);

  TRpGridColumn* C = G.AddColumn();
  EXPECT_EQ(C->Color, 0xFFFFFF);
  EXPECT_EQ(C->FixedColor, 0xC0C0C0);
  EXPECT_TRUE(C->Visible && C->AutoAlignment && C->AutoLayout);
  EXPECT_EQ(C->Alignment, 0);
  EXPECT_EQ(C->Layout, 0);
  EXPECT_EQ(C->TitleAlignment, 0);
  EXPECT_EQ(C->TitleLayout, 1);
  EXPECT_TRUE(C->Font.IsDefault() && C->TitleFont.IsDefault());

  TRpCalcFieldList Calcs;
  TRpCalcField* CF = Calcs.AddCalcField();
  EXPECT_EQ(CF->Tp, flText);
  // For a number column Size is the count of decimals, so code that changes Tp to flNumber should
  // set Size too and not keep this 200.
  EXPECT_EQ(CF->Size, 200);

  TRpSourceList Sources;
  TRpSource* S = Sources.AddSource();
  EXPECT_EQ(S->Id, 0);
  EXPECT_EQ(S->TId, 0);
  EXPECT_EQ(S->Kind, skNone);
  EXPECT_EQ(S->Fields.Count(), 0);
  EXPECT_EQ(S->Filter, "");
  TRpField* F = S->Fields.AddField();
  EXPECT_FALSE(F->Visible || F->Param || F->Zero || F->AllZero);
  EXPECT_EQ(F->Tp, flNone);
  EXPECT_EQ(F->Func, tfNone);
  EXPECT_EQ(F->Parent, nullptr);
  EXPECT_EQ(F->SubField, nullptr);
  // With one source in the list, index 1 is already past the end. The lists raise EListError here,
  // unlike the column accessors of TReportData, which raise a plain Exception or return null.
  EXPECT_THROW(Sources.GetSource(1), EListError);
  EXPECT_THROW(S->Fields.GetField(-1), EListError);
}

// GetTopField walks the SubField chain down to its last step, so from First it returns Third, not
// the root. A field without a subfield returns itself, and null gives null.
TEST(KxReportsTest, ObjectFieldPaths) {
  TRpFieldList L;
  TRpField* First = L.AddField();
  TRpField* Second = First->AddSubField();
  TRpField* Third = Second->AddSubField();
  EXPECT_EQ(Second->Parent, First);
  EXPECT_EQ(Third->Parent, Second);
  EXPECT_EQ(GetTopField(First), Third);
  EXPECT_EQ(GetTopField(Third), Third);
  EXPECT_EQ(GetTopField(static_cast<TRpField*>(nullptr)), nullptr);
  L.Clear(); // frees the chains (checked by the sanitizer)
  EXPECT_EQ(L.Count(), 0);
}

// Builds a source field.
TRpField* AddField(TRpSource* S, int32_t Id, const char* Name, TRpFieldType Tp, bool Zero = false,
                   TRpTotalFunc Func = tfNone) {
  TRpField* F = S->Fields.AddField();
  F->Id = Id;
  F->Name = Name;
  F->Tp = Tp;
  F->Zero = Zero;
  F->Func = Func;
  // A new field starts hidden, so it is made visible here, and a test that needs a hidden column
  // turns it off through the returned pointer. The source's field list keeps ownership of the
  // field.
  F->Visible = true;
  return F;
}

// Two sources over four columns; column 3 is Zero in the first source.
class KxReportsTwoSources : public ::testing::Test {
protected:
  // Fields at the same position in both sources form one column. The second source's names carry a
  // "B", so a returned name shows which source answered.
  void SetUp() override {
    TRpSource* A = R.Sources.AddSource();
    A->Id = 10;
    AddField(A, 1, "Name", flText);
    AddField(A, 2, "Date", flDate)->Param = true;
    AddField(A, 3, "Sum", flNumber, false, tfSum)->Visible = false;
    AddField(A, 4, "Income", flNumber, true);
    TRpSource* B = R.Sources.AddSource();
    B->Id = 11;
    AddField(B, 1, "Name B", flText);
    AddField(B, 2, "Date B", flDate);
    AddField(B, 3, "Sum B", flNumber, false, tfSum);
    AddField(B, 4, "Income B", flNumber);
    TRpCalcField* C = R.CalcFields.AddCalcField();
    // The Id is part of the calculated column's dataset name: Id 7 gives "cf7", even though the
    // column sits at index 4.
    C->Id = 7;
    C->Name = "Доля";
    C->Tp = flNumber;
    C->Size = 2;
  }
  TReportData R;
};

TEST_F(KxReportsTwoSources, ColumnAccessors) {
  // Four source columns plus one calculated column. The second source adds alternatives for the
  // same four columns, not four more.
  ASSERT_EQ(R.GetFieldCount(), 5);
  EXPECT_EQ(R.GetSourceFieldCount(), 4);
  struct {
    int Index;
    const char* NameDS;
    const char* Name;
    TRpFieldType Type;
    bool Visible, Param, Calc;
  } Cases[] = {
      {0, "f1", "Name", flText, true, false, false},
      {1, "f2", "Date", flDate, true, true, false},
      {2, "f3", "Sum", flNumber, false, false, false},
      {3, "f4", "Income B", flNumber, true, false, false}, // Zero in the first source
      {4, "cf7", "Доля", flNumber, true, false, true},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(R.GetFieldNameDS(C.Index), C.NameDS) << C.Index;
    EXPECT_EQ(R.GetFieldName(C.Index), C.Name) << C.Index;
    EXPECT_EQ(R.GetFieldType(C.Index), C.Type) << C.Index;
    EXPECT_EQ(R.GetFieldVisible(C.Index), C.Visible) << C.Index;
    EXPECT_EQ(R.GetFieldParam(C.Index), C.Param) << C.Index;
    EXPECT_EQ(R.IsCalcField(C.Index), C.Calc) << C.Index;
  }
  // Column 3 is Zero in source 0, so the search moves on to source 1 and finds "Income B".
  EXPECT_EQ(R.GetSourceField(3), R.Sources.GetSource(1)->Fields.GetField(3));
  R.Sources.GetSource(1)->Fields.GetField(3)->Zero = true; // Zero everywhere: the first source
  EXPECT_EQ(R.GetSourceField(3), R.Sources.GetSource(0)->Fields.GetField(3));
  EXPECT_EQ(R.GetCalcField(4), R.CalcFields.GetCalcField(0));
  EXPECT_EQ(R.GetCalcField(3), nullptr);
  // This design has no SQL fields, so even a valid column index yields null here.
  EXPECT_EQ(R.GetSQLField(0), nullptr);
}

// Tries the index just below the range and the one just past it, -1 and 5. Accessors that return a
// value raise, while those that return a field pointer give null, so their callers must test the
// result.
TEST_F(KxReportsTwoSources, BadIndexes) {
  for (int I : {-1, R.GetFieldCount()}) {
    try {
      R.GetFieldNameDS(I);
      ADD_FAILURE() << I;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Field index out of range.");
      // The exact class matters: it is the base Exception, not the EListError that the underlying
      // lists raise.
      EXPECT_STREQ(E.ClassName(), "Exception");
    }
    EXPECT_THROW(R.GetFieldName(I), Exception);
    EXPECT_THROW(R.GetFieldType(I), Exception);
    EXPECT_THROW(R.GetFieldVisible(I), Exception);
    EXPECT_THROW(R.GetFieldParam(I), Exception);
    EXPECT_THROW(R.GetDisplayFormat(I), Exception);
    EXPECT_THROW(R.IsCalcField(I), Exception);
    EXPECT_EQ(R.GetSourceField(I), nullptr);
    EXPECT_EQ(R.GetCalcField(I), nullptr);
  }
  EXPECT_EQ(R.GetSourceField(4), nullptr); // the calculated column
}

TEST_F(KxReportsTwoSources, ShorterSourceIsReadAsGivingNoValue) {
  R.Sources.GetSource(0)->Fields.GetField(3)->Zero = true;
  // The design has four source columns but this source has one field, so column 3 has no
  // counterpart here. The name must still come from the second source, the first one whose field
  // is not Zero.
  TRpSource* C = R.Sources.AddSource(); // a damaged design: one field only
  AddField(C, 1, "Only", flText);
  EXPECT_EQ(R.GetFieldName(3), "Income B");
}

TEST_F(KxReportsTwoSources, LookupsByNameAndId) {
  EXPECT_EQ(R.IndexOfFieldName("name"), 0);
  // Matching ignores case for Cyrillic letters as well, so an ASCII-only comparison would break
  // this lookup.
  EXPECT_EQ(R.IndexOfFieldName("ДОЛЯ"), 4);
  // The name search sees only the name a column shows. Column 0 takes its name from the first
  // source, so the second source's "Name B" is not found.
  EXPECT_EQ(R.IndexOfFieldName("Name B"), -1);
  EXPECT_EQ(R.IndexOfFieldNameDS("F3"), 2);
  EXPECT_EQ(R.IndexOfFieldNameDS("CF7"), 4);
  EXPECT_EQ(R.IndexOfFieldNameDS("f9"), -1);
  // FindFieldById returns the first source's field although it is Zero there, whereas
  // IndexOfFieldId below answers with a column index.
  EXPECT_EQ(R.FindFieldById(4), R.Sources.GetSource(0)->Fields.GetField(3));
  EXPECT_EQ(R.FindFieldById(99), nullptr);
  EXPECT_EQ(R.IndexOfFieldId(4), 3); // from the second source, where it is not Zero
  EXPECT_EQ(R.IndexOfFieldId(99), -1);
  EXPECT_TRUE(R.HasParams());
  // Date is the only field marked Param, so clearing it leaves the design without parameters.
  R.Sources.GetSource(0)->Fields.GetField(1)->Param = false;
  EXPECT_FALSE(R.HasParams());
}

TEST_F(KxReportsTwoSources, DateGroupingAndTotalFunctions) {
  // Marks column 1 as the date column, which makes its type depend on DateDetail: a day stays a
  // date, a year becomes a number, and the periods between them become text.
  R.DateField = 1;
  struct {
    TRpDateDetail Detail;
    TRpFieldType Type;
  } Cases[] = {{ddDay, flDate},   {ddWeek, flText},     {ddMonth, flText},
               {ddQuart, flText}, {ddHalfYear, flText}, {ddYear, flNumber}};
  for (const auto& C : Cases) {
    R.DateDetail = C.Detail;
    EXPECT_EQ(R.GetFieldType(1), C.Type) << C.Detail;
  }
  // The loop above leaves DateDetail at ddYear, so the column's own type is now flNumber. Counts
  // give a number, the merge functions turn the column into text, and the flNumber expected for
  // tfMax agrees with the year type.
  TRpField* Date = R.Sources.GetSource(0)->Fields.GetField(1);
  struct {
    TRpTotalFunc Func;
    TRpFieldType Type;
  } Funcs[] = {{tfCount, flNumber},
               {tfDistCount, flNumber},
               {tfMerge, flText},
               {tfMergeAll, flText},
               {tfMax, flNumber}};
  for (const auto& F : Funcs) {
    Date->Func = F.Func;
    EXPECT_EQ(R.GetFieldType(1), F.Type) << F.Func;
  }
  // an object column has the type of its path's last step
  TRpField* Name = R.Sources.GetSource(0)->Fields.GetField(0);
  Name->Tp = flObject;
  Name->AddSubField()->Tp = flObject;
  // GetTopField returns the step added just before, so the new one goes to the end of the path:
  // object, object, time. Calling AddSubField on Name again would not extend the chain at its end.
  GetTopField(Name)->AddSubField()->Tp = flTime;
  EXPECT_EQ(R.GetFieldType(0), flTime);
}

// SqlMode is left at false: the presence of SQLFields is enough for the accessors to use them. The
// calculated column follows the two SQL columns at index 2.
TEST(KxReportsTest, SqlModeColumns) {
  TReportData R;
  for (const char* N : {"a", "b"}) {
    TSQLField* F = R.SQLFields.AddSQLField();
    F->Name = std::string("Col ") + N;
    F->FieldNameDS = N;
    F->Tp = flDate;
    F->DisplayFormat = "dd.mm";
  }
  TRpCalcField* C = R.CalcFields.AddCalcField();
  C->Id = 5;
  C->Tp = flTime;
  EXPECT_FALSE(R.IsEmpty());
  ASSERT_EQ(R.GetFieldCount(), 3);
  EXPECT_EQ(R.GetFieldNameDS(1), "b");
  EXPECT_EQ(R.GetFieldName(0), "Col a");
  EXPECT_EQ(R.GetFieldType(0), flDate);
  EXPECT_EQ(R.GetFieldNameDS(2), "cf5");
  EXPECT_TRUE(R.IsCalcField(2));
  // SQL columns show as visible and not as parameters, though the test sets neither property on
  // them.
  EXPECT_TRUE(R.GetFieldVisible(0));
  EXPECT_FALSE(R.GetFieldParam(0));
  EXPECT_EQ(R.GetDisplayFormat(0), "dd.mm");
  EXPECT_EQ(R.GetDisplayFormat(2), "hh:mm:ss");
  EXPECT_EQ(R.GetSQLField(1)->FieldNameDS, "b");
  EXPECT_EQ(R.GetSourceField(0), nullptr);
}

// For numbers Size becomes the count of zeros after the point: 2 gives ",0.00", while 0 and -3
// both give ",0". The count is capped at 30, so a huge Size from a design cannot build a huge
// string. Time has a fixed format, and text and date have none.
TEST(KxReportsTest, CalculatedFieldDisplayFormats) {
  struct {
    TRpFieldType Tp;
    int32_t Size;
    std::string Expected;
  } Cases[] = {
      {flNumber, 2, ",0.00"},  {flNumber, 0, ",0"},
      {flNumber, -3, ",0"},    {flNumber, 1000000000, ",0." + std::string(30, '0')},
      {flTime, 2, "hh:mm:ss"}, {flText, 2, ""},
      {flDate, 2, ""},
  };
  for (const auto& C : Cases) {
    TReportData R;
    TRpCalcField* F = R.CalcFields.AddCalcField();
    F->Tp = C.Tp;
    F->Size = C.Size;
    EXPECT_EQ(R.GetDisplayFormat(0), C.Expected) << C.Tp << " " << C.Size;
  }
}

// A session's private copy looks its source columns up in the session's forms.
TEST(KxReportsTest, SourceColumnDisplayFormatsComeFromTheForms) {
  TFormManager Forms;
  auto Form = std::make_unique<TkxForm>();
  Form->Id = 10;
  // The component pointers stay usable after the form is moved into Forms, because moving a
  // unique_ptr hands over ownership without moving the form itself.
  auto* Price = Form->CreateComponent<TkxCalcEdit>();
  Price->SetParent(Form.get());
  Price->Id = 1;
  Price->Precission = 2;
  Price->PadZeros = true;
  Price->GroupDigits = true;
  auto* Time = Form->CreateComponent<TkxTimeEdit>();
  Time->SetParent(Form.get());
  Time->Id = 2;
  Time->TimeFormat = ttHHMM;
  auto* Name = Form->CreateComponent<TkxEdit>();
  Name->SetParent(Form.get());
  Name->Id = 3;
  Forms.AddForm(std::move(Form));

  TReportData R;
  TRpSource* S = R.Sources.AddSource();
  S->Id = 10;
  // Each row pairs a component with a total function. A sum keeps the number's format, but a count
  // does not, and neither does tfMax on the time field. The plain edit, the Zero field and the
  // unknown component 99 give an empty format.
  const struct {
    int32_t FId;
    TRpTotalFunc Func;
    bool Zero;
  } Fields[] = {{1, tfSum, false},  {1, tfCount, false}, {2, tfNone, false}, {2, tfMax, false},
                {3, tfNone, false}, {1, tfNone, true},   {99, tfNone, false}};
  for (const auto& F : Fields) {
    TRpField* RF = AddField(S, F.FId, "x", flNumber, F.Zero, F.Func);
    RF->TId = 10;
    RF->FId = F.FId;
  }
  // an object path ending at the number field
  TRpField* Path = AddField(S, 8, "path", flObject);
  Path->TId = 10;
  // The path column itself gets no FId. Its last step points at the number field, and that step
  // supplies the format.
  TRpField* Step = Path->AddSubField();
  Step->TId = 10;
  Step->FId = 1;

  // Without SessionForms there is nowhere to look the components up, so every source column must
  // give an empty format, not fail.
  for (int I = 0; I < R.GetFieldCount(); ++I)
    EXPECT_EQ(R.GetDisplayFormat(I), "") << I;
  R.SessionForms = &Forms;
  // The expected texts are asked from the components themselves, so this test checks that the
  // format is passed on, not how it is built.
  const std::string Number = Price->GetDisplayFormat();
  const std::string Expected[] = {Number, "", Time->GetTimeFormatStr(), "", "", "", "", Number};
  for (int I = 0; I < R.GetFieldCount(); ++I)
    EXPECT_EQ(R.GetDisplayFormat(I), Expected[I]) << I;
  // Guards the comparison above: if the number format were empty, a lookup that found nothing
  // would pass as well.
  EXPECT_NE(Number, "");
}

// The single-source questions have an answer only when there is exactly one source; with none or
// two, the id is 0, and with two the filter is empty as well. Simple mode also requires that no
// date column is set and that no field has a total function.
TEST(KxReportsTest, SingleSourceQuestions) {
  TReportData R;
  EXPECT_EQ(R.GetSingleSourceId(), 0);
  EXPECT_FALSE(R.IsSimpleMode());
  TRpSource* S = R.Sources.AddSource();
  S->Id = 12;
  S->Filter = "[Price] > 1";
  AddField(S, 1, "Price", flNumber);
  EXPECT_EQ(R.GetSingleSourceId(), 12);
  EXPECT_EQ(R.GetSingleSourceFilter(), "[Price] > 1");
  EXPECT_FALSE(R.SingleSourceHasTId());
  EXPECT_TRUE(R.IsSimpleMode());
  S->TId = 3;
  EXPECT_TRUE(R.SingleSourceHasTId());
  // 0 is a real column index, so this turns date grouping on, and -1 below turns it off again.
  R.DateField = 0;
  EXPECT_FALSE(R.IsSimpleMode());
  R.DateField = -1;
  S->Fields.GetField(0)->Func = tfSum;
  EXPECT_FALSE(R.IsSimpleMode());
  R.Sources.AddSource();
  EXPECT_EQ(R.GetSingleSourceId(), 0);
  EXPECT_EQ(R.GetSingleSourceFilter(), "");
  EXPECT_FALSE(R.SingleSourceHasTId());
}

// A query counts as used when its name stands in single or double quotes, and a field when its
// name stands in brackets, also after ":" or "!". Case is ignored. A bare word such as Orders does
// not count, but any quoted match does, even a literal in a comparison.
TEST(KxReportsTest, Dependencies) {
  enum TPlace { SourceFilter, Sql, Filter, CalcExpr };
  struct {
    TPlace Place;
    const char* Text;
    bool OnQueryOrders, OnFieldPrice;
  } Cases[] = {
      {SourceFilter, "[Price] > 0 and 'orders' <> ''", true, true},
      {Sql, "select * from t where a = [!price]", false, true},
      {Sql, "select * from t where a = [Price]", false, false}, // SQL: form fields only
      {Sql, "select \"Orders\" from x", true, false},
      {Filter, "[:PRICE] > SUM(\"ORDERS\", 'x')", true, true},
      {CalcExpr, "COUNT('Orders') * [Price]", true, true},
      {CalcExpr, "Orders + Price", false, false},
  };
  for (const auto& C : Cases) {
    TReportData R;
    TRpSource* S = R.Sources.AddSource();
    // Added in every case so that the CalcExpr branch has a field to write to; its empty
    // expression adds no dependency in the others.
    R.CalcFields.AddCalcField();
    switch (C.Place) {
    case SourceFilter:
      S->Filter = C.Text;
      break;
    case Sql:
      R.SQL = C.Text;
      break;
    case Filter:
      R.Filter = C.Text;
      break;
    case CalcExpr:
      R.CalcFields.GetCalcField(0)->Expression = C.Text;
      break;
    }
    EXPECT_EQ(R.DependsOnQuery("Orders"), C.OnQueryOrders) << C.Text;
    EXPECT_EQ(R.DependsOnField("Price"), C.OnFieldPrice) << C.Text;
  }
}

TEST(KxReportsTest, GridColumnsAndSortList) {
  TRpGrid G;
  const struct {
    const char* FieldName;
    const char* Caption;
    int32_t Index, Width;
    bool Visible;
  } Cols[] = {{"f1", "Имя", 2, 50, true},
              {"cf3", "Total", 0, 0, true},
              {"f2", "Date", 1, 40, false},
              {"f4", "Имя", 1, 30, true}};
  for (const auto& C : Cols) {
    TRpGridColumn* Col = G.AddColumn();
    Col->FieldName = C.FieldName;
    Col->Caption = C.Caption;
    Col->Index = C.Index;
    Col->Width = C.Width;
    Col->Visible = C.Visible;
  }
  EXPECT_EQ(G.FindColumnByFieldName("CF3"), G.GetColumn(1));
  EXPECT_EQ(G.FindColumnByFieldName("f9"), nullptr);
  EXPECT_EQ(G.FindColumnByCaption("ИМЯ"), G.GetColumn(0)); // the first match
  EXPECT_EQ(G.FindColumnByCaption("none"), nullptr);
  // The column cf3 has zero width and f2 is not visible, which leaves f1 and f4.
  EXPECT_EQ(G.GetVisibleColumnCount(), 2);

  TRpGridColumn* F2 = G.GetColumn(2);
  TRpGridSortData* E = G.SortCols.AddCol(F2, true);
  G.SortCols.AddCol(G.GetColumn(1), false);
  // Sorting by Index must be stable: cf3 has 0, f2 and f4 share 1 and keep the order they were
  // added in, and f1 has 2.
  G.SortColumns();
  std::string Order;
  for (int I = 0; I < G.ColumnCount(); ++I)
    Order += G.GetColumn(I)->FieldName + " ";
  EXPECT_EQ(Order, "cf3 f2 f4 f1 "); // by Index, equal indexes keep their order
  // Sort entries refer to the column object, not its position, so they remain correct after
  // SortColumns moves f2 from index 2 to 1.
  EXPECT_EQ(G.SortCols.GetCol(0)->Col, F2);
  EXPECT_EQ(G.SortCols.FindCol(F2), E);
  EXPECT_TRUE(E->Desc);
  G.SortCols.RemoveCol(E);
  EXPECT_EQ(G.SortCols.Count(), 1);
  EXPECT_EQ(G.SortCols.FindCol(F2), nullptr);
  // Removing null is allowed and leaves the list as it was, so a caller may pass on a failed
  // FindCol result.
  G.SortCols.RemoveCol(nullptr);
  EXPECT_EQ(G.SortCols.Count(), 1);
}

// An image maps to text, while a label, an object field and a null pointer have no report type and
// give flNone. A new component class that should appear in reports needs its own row here.
TEST(KxReportsTest, ComponentFieldTypes) {
  TkxEdit Edit;
  TkxComboBox Combo;
  TkxMemo Memo;
  TkxCalcEdit Calc;
  TkxDateEdit Date;
  TkxCheckBox Check;
  TkxLookupComboBox Lookup;
  TkxTimeEdit Time;
  TkxCounter Counter;
  TkxFile File;
  TkxDBImage Image;
  TkxRecordId RecId;
  TkxLabel Label;
  TkxObjectField Object;
  const struct {
    const TkxComponent* C;
    TRpFieldType Expected;
  } Cases[] = {{&Edit, flText},       {&Combo, flText},  {&Memo, flText},     {&Calc, flNumber},
               {&Date, flDate},       {&Check, flBool},  {&Lookup, flObject}, {&Time, flTime},
               {&Counter, flCounter}, {&File, flFile},   {&Image, flText},    {&RecId, flRecId},
               {&Label, flNone},      {&Object, flNone}, {nullptr, flNone}};
  for (const auto& C : Cases)
    EXPECT_EQ(ComponentToRpFieldType(C.C), C.Expected) << (C.C ? C.C->ClassName() : "null");
}

// The message from what() does not include the filter, source number or position, so a handler
// that wants to show the place must read them from the exception's fields.
TEST(KxReportsTest, SourceFilterErrorCarriesItsContext) {
  ESourceFilterError E("Unknown field", "[X] > 1", 2, 4);
  EXPECT_STREQ(E.ClassName(), "ESourceFilterError");
  EXPECT_STREQ(E.what(), "Unknown field");
  EXPECT_EQ(E.SourceFilter, "[X] > 1");
  EXPECT_EQ(E.SourceNo, 2);
  EXPECT_EQ(E.Position, 4);
}

} // namespace
} // namespace kx
