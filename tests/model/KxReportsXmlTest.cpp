#include "model/KxReportsXml.h"
#include "model/KxReports.h"
#include "model/KxReportsCopy.h"
#include "SmallStack.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

// A report over customers with their orders: a nested object-field path,
// a calculated field, totals, colouring, a styled grid with a sort list,
// templates and print fields, and texts that need the program's escapes.
std::unique_ptr<TReportData> SalesReport() {
  auto R = std::make_unique<TReportData>();
  R->Id = 12;
  R->Name = "Sales per customer";
  R->Kind = rkQuery;
  R->DateField = 3;
  R->DateDetail = ddMonth;
  R->First = 100;
  R->Filter = "[Sum] > 0 & \"x\" <y>";
  R->HelpText = "Use &lt;b&gt; for bold & more";
  R->SQL = "select *\nfrom t1\twhere a < 5";
  R->SqlMode = true;
  R->Version = 7;
  TRpSource* S = R->Sources.AddSource();
  S->Id = 1;
  S->TId = 5;
  S->Kind = skIncome;
  S->Filter = "[City] = 'A&B'";
  TRpField* F = S->Fields.AddField();
  F->Id = 1;
  F->Name = "Customer";
  F->Tp = flObject;
  F->TId = 1;
  F->FId = 10;
  F->Param = F->Visible = true;
  F->Value = "Ivanov";
  F->Func = tfCount;
  TRpField* Sub = F->AddSubField();
  Sub->Name = "City";
  Sub->Tp = flObject;
  Sub->TId = 2;
  Sub->FId = 20;
  TRpField* Sub2 = Sub->AddSubField();
  Sub2->Name = "Name";
  Sub2->Tp = flText;
  Sub2->TId = 3;
  Sub2->FId = 30;
  Sub2->IsNot = Sub2->Null = Sub2->Zero = true;
  TRpField* G = S->Fields.AddField();
  G->Id = 2;
  G->Name = "Sum";
  G->Tp = flNumber;
  G->Func = tfSum;
  TRpCalcField* C = R->CalcFields.AddCalcField();
  C->Id = 1;
  C->Name = "Share <%>";
  C->Expression = "[f2] / 100 & \"q\"";
  C->Tp = flNumber;
  C->Size = 2;
  TRpTotalData* T = R->Totals.AddTotal();
  T->Caption = "Total";
  T->FieldName = "f2";
  T->Func = tfSum;
  TColoringData* K = R->Coloring.Add();
  K->Color = 0x0000FF;
  K->FieldName = "f2";
  K->Expression = "[f2] < 0";
  R->Grid.Color = 0x123456;
  R->Grid.GridLineStyle = psDot;
  R->Grid.DefaultRowHeight = 24;
  R->Grid.VertLines = R->Grid.RowSelect = R->Grid.ShowRowDeleteButton = true;
  R->Grid.Font.SetName("Arial");
  R->Grid.Font.SetSize(11);
  R->Grid.Font.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
  TRpGridColumn* C1 = R->Grid.AddColumn();
  C1->FieldName = "f1";
  C1->Caption = "Customer";
  C1->Width = 120;
  C1->Index = 0;
  C1->AutoAlignment = false;
  C1->Alignment = 2;
  C1->TitleLayout = 0;
  C1->TitleFont.SetColor(0x00FF00);
  TRpGridColumn* C2 = R->Grid.AddColumn();
  C2->FieldName = "cf1";
  C2->Index = 1;
  C2->Visible = false;
  C2->AutoLayout = false;
  C2->Layout = 2;
  C2->TitleAlignment = 1;
  C2->TitleLayout = 2;
  R->Grid.SortCols.AddCol(C2, true);
  R->Grid.SortCols.AddCol(C1, false);
  R->Templates.Add("invoice & co.docx");
  R->PrintFields.Add("Title=Sales <2024>");
  TSQLField* Q = R->SQLFields.AddSQLField();
  Q->Name = "Amount \"net\"";
  Q->FieldNameDS = "AMOUNT";
  Q->Tp = flNumber;
  Q->DisplayFormat = ",0.00";
  return R;
}

std::unique_ptr<TReportData> ReadBack(const std::string& Xml) {
  auto R = std::make_unique<TReportData>();
  std::istringstream S(Xml);
  LoadReportFromStream(*R, S);
  return R;
}

TEST(ReportXml, RoundTripKeepsEveryStoredValue) {
  auto R = SalesReport();
  std::string Xml = ReportDataToXml(*R);
  EXPECT_EQ(Xml.find('\n'), Xml.find("\nfrom")); // the only line break is inside the SQL
  auto Back = ReadBack(Xml);
  EXPECT_EQ(ReportDataToXml(*Back), Xml);
  EXPECT_EQ(Back->SQL, R->SQL);
  EXPECT_EQ(Back->Filter, R->Filter);
  EXPECT_EQ(Back->HelpText, R->HelpText);
  EXPECT_EQ(Back->SortOrder, "*cf1;f1");
  const TRpField* Top = GetTopField(Back->Sources.GetSource(0)->Fields.GetField(0));
  EXPECT_EQ(Top->Name, "Name");
  EXPECT_EQ(Top->Parent->Parent->Name, "Customer");
  EXPECT_EQ(Back->Sources.GetSource(0)->Fields.Count(), 2); // the nested path did not leak
  ASSERT_EQ(Back->Grid.SortCols.Count(), 2);
  EXPECT_EQ(Back->Grid.SortCols.GetCol(0)->Col, Back->Grid.GetColumn(1));
  EXPECT_TRUE(Back->Grid.SortCols.GetCol(0)->Desc);
  EXPECT_EQ(Back->Grid.GetColumn(0)->TitleFont.Color(), 0x00FF00);
  EXPECT_EQ(Back->Grid.Font.Style(), FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
  EXPECT_EQ(Back->PrintFields[0], "Title=Sales <2024>");
  EXPECT_EQ(Back->Templates[0], "invoice & co.docx");
  EXPECT_EQ(Back->SQLFields.GetSQLField(0)->Name, "Amount \"net\"");
}

TEST(ReportXml, DeepCopyEqualsOriginalAndIsIndependent) {
  auto R = SalesReport();
  auto Copy = CopyReportData(*R);
  EXPECT_EQ(ReportDataToXml(*Copy), ReportDataToXml(*R));
  EXPECT_EQ(Copy->Grid.SortCols.GetCol(1)->Col, Copy->Grid.GetColumn(0));
  Copy->Sources.GetSource(0)->Fields.GetField(0)->SubField->Name = "Changed";
  EXPECT_EQ(R->Sources.GetSource(0)->Fields.GetField(0)->SubField->Name, "City");
  // Raw texts holding a double quote survive a copy, which a round trip could not do.
  R->Name = "The \"best\" customers";
  EXPECT_EQ(CopyReportData(*R)->Name, R->Name);
}

TEST(ReportXml, ColumnAttributesWrittenOnlyWhenNotDefault) {
  auto R = std::make_unique<TReportData>();
  TRpGridColumn* C = R->Grid.AddColumn();
  C->Alignment = 2; // ignored while AutoAlignment is on
  std::string Xml = ReportDataToXml(*R);
  EXPECT_EQ(Xml.find("titlelayout"), std::string::npos);
  EXPECT_EQ(Xml.find("autoalignment"), std::string::npos);
  EXPECT_EQ(ReadBack(Xml)->Grid.GetColumn(0)->Alignment, 0);
  EXPECT_EQ(ReadBack(Xml)->Grid.GetColumn(0)->TitleLayout, 1);
}

TEST(ReportXml, StoredDesignQuirks) {
  struct Case {
    const char* Name;
    const char* Xml;
  };
  // sqlfield start tags that are never closed still give every field.
  auto Q = ReadBack(
      R"(<reportdata><sqlfields><sqlfield name="a" field="A" tp="2"><sqlfield name="b" field="B"></sqlfields></reportdata>)");
  ASSERT_EQ(Q->SQLFields.Count(), 2);
  EXPECT_EQ(Q->SQLFields.GetSQLField(1)->FieldNameDS, "B");

  // Sort items naming bare ids get "f" in front; unknown items are dropped.
  auto S = ReadBack(
      R"(<reportdata sortorder="12;*cf3;;*;nosuch"><grid><columns>)"
      R"(<column fieldname="cf3"></column><column fieldname="F12"></column></columns></grid></reportdata>)");
  ASSERT_EQ(S->Grid.SortCols.Count(), 2);
  EXPECT_EQ(S->Grid.SortCols.GetCol(0)->Col->FieldName, "F12");
  EXPECT_FALSE(S->Grid.SortCols.GetCol(0)->Desc);
  EXPECT_EQ(S->Grid.SortCols.GetCol(1)->Col->FieldName, "cf3");
  EXPECT_TRUE(S->Grid.SortCols.GetCol(1)->Desc);

  // Only dash and dot line styles are read; absent colours give the defaults.
  auto G =
      ReadBack(R"(<reportdata><grid gridlinestyle="psDashDot" selectedcolor=""/></reportdata>)");
  EXPECT_EQ(G->Grid.GridLineStyle, psSolid);
  EXPECT_EQ(G->Grid.SelectedColor, 0xF0CAA6);
  EXPECT_EQ(G->Grid.FixedColor, 0xC0C0C0);
  EXPECT_FALSE(G->Grid.ShowHints); // absent Booleans are False, whatever the default

  // A calculated field of type 0 is a text field of size 200.
  auto C = ReadBack(
      R"(<reportdata><calcfields><calcfield name="x" tp="0" size="5"/></calcfields></reportdata>)");
  EXPECT_EQ(C->CalcFields.GetCalcField(0)->Tp, flText);
  EXPECT_EQ(C->CalcFields.GetCalcField(0)->Size, 200);

  // Unknown colour text gives clNone; a font height is read as its absolute value.
  auto K = ReadBack(R"(<reportdata><coloring><coloringdata color="clNoSuch"/></coloring>)"
                    R"(<grid><font name="Tahoma" height="-13" bold="1"/></grid></reportdata>)");
  EXPECT_EQ(K->Coloring.Items(0)->Color, clNone);
  EXPECT_EQ(K->Grid.Font.Size(), 13);
  EXPECT_EQ(K->Grid.Font.Name(), "Tahoma");

  // A field outside any source is dropped; malformed numbers read as 0.
  auto F = ReadBack(
      R"(<reportdata id="x1"><field name="lost"/><sources><source id="abc"/></sources></reportdata>)");
  EXPECT_EQ(F->Id, 0);
  ASSERT_EQ(F->Sources.Count(), 1);
  EXPECT_EQ(F->Sources.GetSource(0)->Fields.Count(), 0);
}

TEST(ReportXml, MalformedDocumentsDoNotCrash) {
  for (const char* Xml : {"", "<", "<reportdata", "<field><field></field></field>", "</grid>",
                          "<reportdata><sources><source><fields><field/></fields></source>"
                          "</sources></reportdata></field></field>"})
    EXPECT_NO_THROW(ReadBack(Xml)) << Xml;
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// A stored document may hold a path of any depth (every "field" start tag
// left open nests the next one): reading, writing, copying and freeing it
// must not recurse once per step.
TEST(ReportXml, VeryDeepFieldPathIsReadWrittenCopiedAndFreed) {
  constexpr int Depth = 10000;
  std::string Xml = "<reportdata><sources><source id=\"1\"><fields>";
  for (int I = 0; I < Depth; ++I)
    Xml += "<field name=\"s" + std::to_string(I) + "\" type=\"5\">";
  Xml += "</fields></source></sources></reportdata>";
  const std::string Last = "s" + std::to_string(Depth - 1);
  std::string Read, Copied, ReadBackAgain;
  OnSmallStack([&] {
    auto R = ReadBack(Xml);
    Read = GetTopField(R->Sources.GetSource(0)->Fields.GetField(0))->Name;
    auto Copy = CopyReportData(*R);
    Copied = GetTopField(Copy->Sources.GetSource(0)->Fields.GetField(0))->Name;
    auto Back = ReadBack(ReportDataToXml(*R));
    ReadBackAgain = GetTopField(Back->Sources.GetSource(0)->Fields.GetField(0))->Name;
  });
  EXPECT_EQ(Read, Last);
  EXPECT_EQ(Copied, Last);
  EXPECT_EQ(ReadBackAgain, Last);
}

// Heights are stored signed and read as their size; the most negative
// integer has no positive counterpart.
TEST(ReportXml, MostNegativeFontHeightReadsAsLargestSize) {
  auto R = ReadBack(R"(<reportdata><grid><font height="-2147483648"/></grid></reportdata>)");
  EXPECT_EQ(R->Grid.Font.Size(), 2147483647);
}

} // namespace
} // namespace kx
