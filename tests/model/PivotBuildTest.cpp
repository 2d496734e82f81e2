// The pivot computation on small in-memory data sets: whole matrices for
// the shapes that matter, the totals of every function over every data
// type, what a walk leaves of the data set, failures, and the comparison
// with the plain transcription on generated shapes.
#include "PivotFixture.h"
#include "PivotOracle.h"

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/ServerFormats.h"
#include "model/KxPivotGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::AddPivotField;
using test::FillPivotData;
using test::MatrixText;
using test::TMatrixText;

// Stands for a missing value in the row lists below, which is not the same as an empty text: the
// cases treat the two differently.
const Variant Null = Variant::Null();

Variant Date(int Y, int M, int D) {
  return Variant::FromDateTime(EncodeDate(Y, M, D));
}
// A time without a day is a fraction of day zero, 30.12.1899, which is why the cells of
// MinimumOfTimes show that date.
Variant Time(int H, int M) {
  return Variant::FromDateTime(EncodeTime(H, M, 0, 0));
}

// --- whole matrices ---

struct TMatrixCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it
  // must be unique there and made of letters, digits and underscores.
  const char* Name;
  std::vector<test::TPivotColumn> Columns;
  test::TPivotRows Rows;
  // Runs after the grand-total caption is set and before the data set is attached, so it can only
  // work on the grid itself.
  std::function<void(TkxPivotGrid&)> Design;
  TMatrixText Expected;
  std::vector<int32_t> Widths, Heights; // empty: not checked
};
// googletest finds this overload by the argument's type and prints the name of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const TMatrixCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PivotMatrix : public ::testing::TestWithParam<TMatrixCase> {};

TEST_P(PivotMatrix, EqualsTheExpectedCells) {
  test::TServerFormats Formats;
  const TMatrixCase& C = GetParam();
  // Declared before the grid, which keeps a pointer to it, so that it is destroyed after the grid.
  TMemDataSet DS;
  FillPivotData(DS, C.Columns, C.Rows);
  TkxPivotGrid G;
  G.GrandTotalCaption = "Total";
  C.Design(G);
  G.DataSet = &DS;
  G.Build();
  EXPECT_EQ(MatrixText(G.Cells), C.Expected);
  // One fixed column for each row field plus one for the data names, and one fixed row for each
  // column field. The case ColumnFieldWithShowTotal, with one row field and two column fields,
  // gives 2 and 2. An empty table has neither, however many fields remain in the lists.
  EXPECT_EQ(G.FixedCols, G.RowCount() ? G.RowFields.Count() + 1 : 0);
  EXPECT_EQ(G.FixedRows, G.RowCount() ? G.ColFields.Count() : 0);
  // The sizes are collected for the whole table and compared as one list, so a wrong number of
  // columns fails here as well as a wrong width.
  if (!C.Widths.empty()) {
    std::vector<int32_t> W;
    for (int32_t I = 0; I < G.ColCount(); ++I)
      W.push_back(G.ColWidths(I));
    EXPECT_EQ(W, C.Widths);
  }
  if (!C.Heights.empty()) {
    std::vector<int32_t> H;
    for (int32_t I = 0; I < G.RowCount(); ++I)
      H.push_back(G.RowHeights(I));
    EXPECT_EQ(H, C.Heights);
  }
}

const std::vector<test::TPivotColumn> KeyColumns = {
    {"k", TFieldType::ftString}, {"c", TFieldType::ftString}, {"v", TFieldType::ftFloat}};

// Rows k, columns c, the sum of v, both grand totals.
void OneFieldEach(TkxPivotGrid& G) {
  // Several designs call this first and then change item 0 of a list, so each list must start with
  // the field added here.
  AddPivotField(G.RowFields, "k");
  AddPivotField(G.ColFields, "c");
  AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
}

// Rows by the number v, the texts k as data.
std::function<void(TkxPivotGrid&)> RowsByNumber(TRpTotalFunc Func) {
  // Func is captured by value because the returned design runs long after this call has ended.
  // Field name and data type are changed together, as v holds numbers and k texts. With the rows
  // (a, x, 5) and (b, y, 7) the headings become 5 and 7 over the texts a and b, of which tfMax
  // picks "b" as the grand total, while tfSum joins such texts to "ab".
  return [Func](TkxPivotGrid& G) {
    OneFieldEach(G);
    G.RowFields.GetItem(0)->FieldName = "v";
    G.RowFields.GetItem(0)->DataType = flNumber;
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    G.DataFields.GetItem(0)->FieldName = "k";
    KX_GCC12_NO_FALSE_RESTRICT_END
    G.DataFields.GetItem(0)->DataType = flText;
    G.DataFields.GetItem(0)->Func = Func;
  };
}

// In the first case the rows arrive with b before a, yet the headings come out sorted. The two
// values for a and x share a cell as "5; 7", while the totals work on the numbers: 5 + 7 = 12 for
// row a and for column x, and 12 + 3 = 15 in the corner. The table has five columns: row heading,
// data name, x, y and Total.
INSTANTIATE_TEST_SUITE_P(
    Table, PivotMatrix,
    ::testing::Values(
        TMatrixCase{"OneRowColumnAndDataField",
                    KeyColumns,
                    {{"b", "y", 3}, {"a", "x", 5}, {"a", "x", 7}},
                    OneFieldEach,
                    {{"|c2", "", "x", "y", "Total|m1"},
                     {"a|m2", "Sum|i0", "5; 7", "", "12"},
                     {"b|m2", "Sum|i0", "", "3", "3"},
                     {"Total|m1", "Sum|i0", "12", "3", "15"}},
                    {80, 80, 80, 80, 50},
                    {20, 20, 20, 20}},
        TMatrixCase{
            "GrandTotalsHidden",
            KeyColumns,
            {{"b", "y", 3}, {"a", "x", 5}},
            [](TkxPivotGrid& G) {
              // Keeps the same three fields and only switches the totals off, so both the last
              // column and the last row disappear: four columns and three rows remain.
              OneFieldEach(G);
              G.ShowGrandTotalX = G.ShowGrandTotalY = false;
            },
            {{"|c2", "", "x", "y"}, {"a|m2", "Sum|i0", "5", ""}, {"b|m2", "Sum|i0", "", "3"}},
            {80, 80, 80, 80},
            {}},
        TMatrixCase{"RowsByNumber",
                    KeyColumns,
                    {{"a", "x", 5}, {"b", "y", 7}},
                    RowsByNumber(tfMax),
                    {{"|c2", "", "x", "y", "Total|m1"},
                     {"5|m2", "Sum|i0", "a", "", "a"},
                     {"7|m2", "Sum|i0", "", "b", "b"},
                     {"Total|m1", "Sum|i0", "a", "b", "b"}},
                    {},
                    {}},
        // A Null number reads "" but its heading is the value 0, "0": the
        // row value is not among the headings, and the row falls into the
        // grand totals, where its column has no other values to total.
        TMatrixCase{"RowValueNotAmongTheHeadings",
                    KeyColumns,
                    {{"a", "x", 5}, {"b", "y", Null}},
                    RowsByNumber(tfSum),
                    {{"|c2", "", "x", "y", "Total|m1"},
                     {"0|m2", "Sum|i0", "", "", ""},
                     {"5|m2", "Sum|i0", "a", "", "a"},
                     {"Total|m1", "Sum|i0", "a", "b", "ab"}},
                    {},
                    {}},
        // An empty text is a column value of its own: its rows land under
        // it, not on the empty heading above the data names.
        TMatrixCase{"EmptyColumnText",
                    KeyColumns,
                    {{"a", "", 5}, {"a", "x", 7}},
                    OneFieldEach,
                    {{"|c2", "", "", "x", "Total|m1"},
                     {"a|m2", "Sum|i0", "5", "7", "12"},
                     {"Total|m1", "Sum|i0", "5", "7", "12"}},
                    {},
                    {}},
        // A Null number reads "" but heads as "0": its row finds no heading
        // (the empty cell under the year's total heading is none) and goes
        // to the grand-total column.
        TMatrixCase{"InnerColumnValueNotAmongTheHeadings",
                    {{"k", TFieldType::ftString},
                     {"y", TFieldType::ftString},
                     {"q", TFieldType::ftFloat},
                     {"v", TFieldType::ftFloat}},
                    {{"a", "2024", 1.5, 1}, {"b", "2024", Null, 2}},
                    [](TkxPivotGrid& G) {
                      // Row b has no usable quarter, so its 2 appears neither under a quarter nor
                      // under Year, only in its own grand-total column. The bottom row stays at 1
                      // in each filled column.
                      AddPivotField(G.RowFields, "k");
                      TFieldItem* Y = AddPivotField(G.ColFields, "y");
                      // Adds one column after the quarters of each year. Here the year spans the
                      // headings "0" and "1,5", followed by Year and then by the grand total.
                      Y->ShowTotal = true;
                      Y->TotalCaption = "Year";
                      AddPivotField(G.ColFields, "q", flNumber);
                      AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
                      G.ShowGrandTotalX = G.ShowGrandTotalY = true;
                    },
                    {{"|c2,r2", "", "2024|c2", "", "Year|m2,r2", "Total|m1,r2"},
                     {"", "", "0", "1,5", "", ""},
                     {"a|m2", "Sum|i0", "", "1", "1", "1"},
                     {"b|m2", "Sum|i0", "", "", "", "2"},
                     {"Total|m1", "Sum|i0", "", "1", "1", "1"}},
                    {},
                    {}},
        // A type no heading lists gives one heading with empty text, which
        // no row's text matches.
        TMatrixCase{"RowFieldOfAnotherType",
                    KeyColumns,
                    {{"a", "x", 5}, {"a", "x", 7}, {"b", "y", 3}},
                    [](TkxPivotGrid& G) {
                      // Since no row matches the single heading, all three rows fall into the
                      // bottom line. It then holds values instead of totals of rows above, so x
                      // shows the list "5; 7" and not 12, while the corner still adds up 5 + 7 + 3
                      // = 15.
                      OneFieldEach(G);
                      G.RowFields.GetItem(0)->DataType = flBool;
                    },
                    {{"|c2", "", "x", "y", "Total|m1"},
                     {"|m2", "Sum|i0", "", "", ""},
                     {"Total|m1", "Sum|i0", "5; 7", "3", "15"}},
                    {},
                    {}},
        // After each year its total column, headed by its caption across
        // the quarter row; the year's heading spans its quarters.
        TMatrixCase{
            "ColumnFieldWithShowTotal",
            {{"k", TFieldType::ftString},
             {"y", TFieldType::ftInteger},
             {"q", TFieldType::ftString},
             {"v", TFieldType::ftFloat}},
            {{"a", 2024, "q1", 1},
             {"a", 2024, "q2", 2},
             {"a", 2025, "q1", 4},
             {"b", 2025, "q1", 8}},
            [](TkxPivotGrid& G) {
              // Row a has 1 and 2 in 2024 and 4 in 2025. Its year columns show 3 and 4 and its
              // grand total 7, so a value counts once there even though it also stands in a year's
              // total; adding every column would give 14.
              AddPivotField(G.RowFields, "k");
              TFieldItem* Y = AddPivotField(G.ColFields, "y", flNumber);
              Y->ShowTotal = true;
              Y->TotalCaption = "Year";
              // Applies to the Year columns alone, which are 55 wide in the expected list, while
              // Height raises only the heading row of this field to 24.
              Y->TotalWidth = 55;
              Y->Height = 24;
              // The innermost column field sets the width of the value columns: the three quarter
              // columns are 44 wide. The fixed columns keep 80 and the grand-total column 50.
              AddPivotField(G.ColFields, "q")->Width = 44;
              AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
              G.ShowGrandTotalX = G.ShowGrandTotalY = true;
            },
            {{"|c2,r2", "", "2024|c2", "", "Year|m2,r2", "2025", "Year|m2,r2", "Total|m1,r2"},
             {"", "", "q1", "q2", "", "q1", "", ""},
             {"a|m2", "Sum|i0", "1", "2", "3", "4", "4", "7"},
             {"b|m2", "Sum|i0", "", "", "", "8", "8", "8"},
             {"Total|m1", "Sum|i0", "1", "2", "3", "12", "12", "15"}},
            {80, 80, 44, 44, 55, 44, 55, 50},
            {24, 20, 20, 20, 20}},
        // The outer value's own block holds its subtotals; without
        // ShowTotal it is a band with the value alone across the row.
        TMatrixCase{"OuterRowFieldWithShowTotal",
                    {{"r", TFieldType::ftString},
                     {"k", TFieldType::ftString},
                     {"c", TFieldType::ftString},
                     {"v", TFieldType::ftFloat}},
                    {{"n", "a", "x", 1}, {"n", "b", "x", 2}, {"s", "a", "x", 4}},
                    [](TkxPivotGrid& G) {
                      // The block of n shows 1 + 2 = 3 and that of s shows 4. The grand total is
                      // 7, so the subtotal rows are not added a second time to the rows they sum
                      // up.
                      AddPivotField(G.RowFields, "r")->ShowTotal = true;
                      AddPivotField(G.RowFields, "k")->Width = 66;
                      AddPivotField(G.ColFields, "c");
                      // This height goes to the rows of the data field, subtotals and grand total
                      // included; the heading row above them keeps its 20.
                      AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum")->Height = 25;
                      G.ShowGrandTotalX = G.ShowGrandTotalY = true;
                      // Becomes the width of the first column, 12 in the expected list, since the
                      // inner headings stand one step to the right of the outer value.
                      G.Indent = 12;
                    },
                    {{"|c3", "", "", "x", "Total|m1"},
                     {"n|m2,c2", "", "Sum|i0", "3", "3"},
                     {"|r2", "a|m3", "Sum|i0", "1", "1"},
                     {"", "b|m3", "Sum|i0", "2", "2"},
                     {"s|m2,c2", "", "Sum|i0", "4", "4"},
                     {"", "a|m3", "Sum|i0", "4", "4"},
                     {"Total|m1,c2", "", "Sum|i0", "7", "7"}},
                    {12, 66, 80, 80, 50},
                    {20, 25, 25, 25, 25, 25, 25}},
        TMatrixCase{"OuterRowFieldWithoutShowTotal",
                    {{"r", TFieldType::ftString},
                     {"k", TFieldType::ftString},
                     {"c", TFieldType::ftString},
                     {"v", TFieldType::ftFloat}},
                    {{"n", "a", "x", 1}, {"n", "b", "x", 2}, {"s", "a", "x", 4}},
                    [](TkxPivotGrid& G) {
                      // Uses the same data as the case before and gets the same seven rows.
                      // Without ShowTotal the rows of n and s stay in place but lose their data
                      // name and their sums; the inner rows and the grand total of 7 do not
                      // change.
                      AddPivotField(G.RowFields, "r");
                      AddPivotField(G.RowFields, "k");
                      AddPivotField(G.ColFields, "c");
                      AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
                      G.ShowGrandTotalX = G.ShowGrandTotalY = true;
                    },
                    {{"|c3", "", "", "x", "Total|m1"},
                     {"n|m2,c3", "", "|i0", "", ""},
                     {"|r2", "a|m3", "Sum|i0", "1", "1"},
                     {"", "b|m3", "Sum|i0", "2", "2"},
                     {"s|m2,c3", "", "|i0", "", ""},
                     {"", "a|m3", "Sum|i0", "4", "4"},
                     {"Total|m1,c2", "", "Sum|i0", "7", "7"}},
                    {},
                    {}},
        TMatrixCase{"NoRows", KeyColumns, {}, OneFieldEach, {}, {}, {}},
        TMatrixCase{"AListEmptiedByMissingColumns",
                    KeyColumns,
                    {{"a", "x", 5}},
                    [](TkxPivotGrid& G) {
                      // The data set has no such column, so the only data field is dropped from
                      // its list. Row and column fields alone make no table, and the result is
                      // empty although there is a row of data.
                      OneFieldEach(G);
                      G.DataFields.GetItem(0)->FieldName = "gone";
                    },
                    {},
                    {},
                    {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- totals: function x data type ---

// Rows k (p, q), columns c (x, y), one data field over v; the values of
// each of the cells (p, x), (p, y) and (q, x).
struct TTotalCase {
  const char* Name;
  // The type the column is stored with, while DataType tells the grid how to read it. They differ
  // in NumbersAmongTexts, where a text column is read as numbers.
  TFieldType ColumnType;
  TRpFieldType DataType;
  TRpTotalFunc Func;
  // No list exists for row q and column y, so that cell has no data in any case and must stay
  // empty instead of showing a zero.
  std::vector<Variant> PX, PY, QX;
  TMatrixText Expected; // texts of rows p, q, Total by columns x, y, Total
  // The last member, with a default, so that a case without a format can simply leave it out.
  const char* DisplayFormat = "";
};
void PrintTo(const TTotalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PivotTotals : public ::testing::TestWithParam<TTotalCase> {};

TEST_P(PivotTotals, ReadTheCellsBackByTheDataType) {
  test::TServerFormats Formats;
  const TTotalCase& C = GetParam();
  test::TPivotRows Rows;
  for (const Variant& V : C.PX)
    Rows.push_back({"p", "x", V});
  for (const Variant& V : C.PY)
    Rows.push_back({"p", "y", V});
  for (const Variant& V : C.QX)
    Rows.push_back({"q", "x", V});
  TMemDataSet DS;
  FillPivotData(DS, {{"k", TFieldType::ftString}, {"c", TFieldType::ftString}, {"v", C.ColumnType}},
                Rows);
  // The field exists only once FillPivotData has built the table, so the format cannot be set
  // earlier.
  DS.FieldByName("v").DisplayFormat = C.DisplayFormat;
  TkxPivotGrid G;
  AddPivotField(G.RowFields, "k");
  AddPivotField(G.ColFields, "c");
  AddPivotField(G.DataFields, "v", C.DataType, C.Func);
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
  G.DataSet = &DS;
  G.Build();
  // One heading row plus p, q and Total make 4 rows; row heading and data name plus x, y and Total
  // make 5 columns. The assertions stop the test before the loops below read cells that are not
  // there.
  ASSERT_EQ(G.RowCount(), 4);
  ASSERT_EQ(G.ColCount(), 5);
  TMatrixText Data;
  // Starts behind the heading row and the two fixed columns. Cell takes the column first and then
  // the row.
  for (int32_t R = 1; R < 4; ++R) {
    Data.emplace_back();
    for (int32_t Col = 2; Col < 5; ++Col)
      Data.back().push_back(G.Cells.Cell(Col, R).Text);
  }
  EXPECT_EQ(Data, C.Expected);
}

// A display format shapes the totals only: 1234.5 and 1000 stay as they are in their cell, while
// the row total with 0.25 reads "2 234,75". The averages show how totals build on each other. Row
// p gives (1 + 2 + 6) / 3 = 3 and column x gives (1 + 2 + 4) / 3 = 2.33, but the corner is the
// average of the two column averages, (2.33 + 6) / 2 = 4.17, not the 3.25 of all four values.
INSTANTIATE_TEST_SUITE_P(
    Table, PivotTotals,
    ::testing::Values(
        TTotalCase{"SumOfNumbersWithADisplayFormat",
                   TFieldType::ftFloat,
                   flNumber,
                   tfSum,
                   {1234.5, 1000},
                   {0.25},
                   {-1},
                   {{"1234,5; 1000", "0,25", "2 234,75"},
                    {"-1", "", "-1,00"},
                    {"2 233,50", "0,25", "2 233,75"}},
                   "#,##0.00"},
        TTotalCase{"SumOfNumbers",
                   TFieldType::ftFloat,
                   flNumber,
                   tfSum,
                   {1.5, 2},
                   {0.25},
                   {-1},
                   {{"1,5; 2", "0,25", "3,75"}, {"-1", "", "-1"}, {"2,5", "0,25", "2,75"}}},
        TTotalCase{
            "AverageOfNumbers",
            TFieldType::ftFloat,
            flNumber,
            tfAvg,
            {1, 2},
            {6},
            {4},
            {{"1; 2", "6", "3"}, {"4", "", "4"}, {"2,33333333333333", "6", "4,16666666666667"}}},
        TTotalCase{"MaximumOfNumbers",
                   TFieldType::ftFloat,
                   flNumber,
                   tfMax,
                   {1, 9},
                   {6},
                   {-4},
                   {{"1; 9", "6", "9"}, {"-4", "", "-4"}, {"9", "6", "9"}}},
        TTotalCase{"MinimumOfNumbers",
                   TFieldType::ftFloat,
                   flNumber,
                   tfMin,
                   {1, 9},
                   {6},
                   {-4},
                   {{"1; 9", "6", "1"}, {"-4", "", "-4"}, {"-4", "6", "-4"}}},
        TTotalCase{"CountOfNumbers",
                   TFieldType::ftFloat,
                   flNumber,
                   tfCount,
                   {1, 9},
                   {6},
                   {-4},
                   {{"1; 9", "6", "3"}, {"-4", "", "1"}, {"3", "1", "4"}}},
        TTotalCase{"MaximumOfDates",
                   TFieldType::ftDate,
                   flDate,
                   tfMax,
                   {Date(2024, 3, 1), Date(2024, 1, 31)},
                   {Date(2023, 12, 24)},
                   {Date(2025, 2, 2)},
                   {{"01.03.2024; 31.01.2024", "24.12.2023", "01.03.2024"},
                    {"02.02.2025", "", "02.02.2025"},
                    {"02.02.2025", "24.12.2023", "02.02.2025"}}},
        TTotalCase{"CountOfDatesIsAWholeNumber",
                   TFieldType::ftDate,
                   flDate,
                   tfCount,
                   {Date(2024, 3, 1), Date(2024, 1, 31)},
                   {Date(2023, 12, 24)},
                   {Date(2025, 2, 2)},
                   {{"01.03.2024; 31.01.2024", "24.12.2023", "3"},
                    {"02.02.2025", "", "1"},
                    {"3", "1", "4"}}},
        TTotalCase{"MinimumOfTimes",
                   TFieldType::ftTime,
                   flTime,
                   tfMin,
                   {Time(9, 30), Time(8, 15)},
                   {Time(12, 0)},
                   {Time(7, 5)},
                   // A cell holds each value's own text, date and all; the
                   // totals write the time alone.
                   {{"30.12.1899 09:30:00; 30.12.1899 08:15:00", "30.12.1899 12:00:00", "08:15:00"},
                    {"30.12.1899 07:05:00", "", "07:05:00"},
                    {"07:05:00", "12:00:00", "07:05:00"}}},
        TTotalCase{"SumOfWholeNumbers",
                   TFieldType::ftInteger,
                   flCounter,
                   tfSum,
                   {3, 4},
                   {5},
                   {1},
                   {{"3; 4", "5", "12"}, {"1", "", "1"}, {"8", "5", "13"}}},
        TTotalCase{"AverageOfWholeNumbers",
                   TFieldType::ftInteger,
                   flCounter,
                   tfAvg,
                   {3, 4},
                   {5},
                   {1},
                   // Whole numbers are read back as integers: the column's
                   // average 2,67 is none, so the grand total averages 5 alone.
                   {{"3; 4", "5", "4"}, {"1", "", "1"}, {"2,66666666666667", "5", "5"}}},
        // A text is one value whole, delimiters and all: texts add up by
        // joining.
        TTotalCase{"SumOfTexts",
                   TFieldType::ftString,
                   flText,
                   tfSum,
                   {"a", "b"},
                   {"c"},
                   {"d"},
                   {{"a; b", "c", "a; bc"}, {"d", "", "d"}, {"a; bd", "c", "a; bdc"}}},
        TTotalCase{"MaximumOfTexts",
                   TFieldType::ftString,
                   flText,
                   tfMax,
                   {"a", "b"},
                   {"c"},
                   {"d"},
                   {{"a; b", "c", "c"}, {"d", "", "d"}, {"d", "c", "d"}}},
        TTotalCase{"CountOfTextsCountsCells",
                   TFieldType::ftString,
                   flText,
                   tfCount,
                   {"a", "b"},
                   {"c"},
                   {"d"},
                   {{"a; b", "c", "2"}, {"d", "", "1"}, {"2", "1", "3"}}},
        // Parts that convert count, the others are skipped; a cell with
        // none gets no total.
        TTotalCase{"NumbersAmongTexts",
                   TFieldType::ftString,
                   flNumber,
                   tfSum,
                   {"x", "5"},
                   {"1 000"},
                   {"abc"},
                   {{"x; 5", "1 000", "1005"}, {"abc", "", ""}, {"5", "1000", "1005"}}},
        TTotalCase{"NoFunctionNoTotals",
                   TFieldType::ftFloat,
                   flNumber,
                   tfNone,
                   {1, 2},
                   {3},
                   {4},
                   {{"1; 2", "3", ""}, {"4", "", ""}, {"", "", ""}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Subtotal rows hold counts already: their totals across sum them, also
// on the second data field's rows and when the counted values are dates.
TEST(PivotTotals, CountsOfSubtotalAndGrandTotalRowsAreSummed) {
  test::TServerFormats Formats;
  TMemDataSet DS;
  FillPivotData(DS,
                {{"r", TFieldType::ftString},
                 {"k", TFieldType::ftString},
                 {"c", TFieldType::ftString},
                 {"d", TFieldType::ftDate}},
                {{"n", "a", "x", Date(2024, 1, 1)},
                 {"n", "a", "x", Date(2024, 1, 2)},
                 {"n", "b", "y", Date(2024, 1, 3)},
                 {"s", "a", "y", Date(2024, 1, 4)}});
  TkxPivotGrid G;
  AddPivotField(G.RowFields, "r")->ShowTotal = true;
  AddPivotField(G.RowFields, "k");
  AddPivotField(G.ColFields, "c");
  // Both data fields read the same column, and each gets a row of its own in every block, in the
  // order they are added: "Last" on the odd rows and "Days" on the even ones.
  AddPivotField(G.DataFields, "d", flDate, tfMax, "Last");
  AddPivotField(G.DataFields, "d", flDate, tfCount, "Days");
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
  G.DataSet = &DS;
  G.Build();
  // Rows: n (2), n.a (2), n.b (2), s (2), s.a (2), Total (2) below one
  // heading row; columns x, y and Total after three heading columns.
  ASSERT_EQ(G.RowCount(), 13);
  ASSERT_EQ(G.ColCount(), 6);
  // Starts at column 2, which holds the data name, so that each expectation below also proves
  // which data field the row belongs to.
  auto Row = [&](int32_t R) {
    std::vector<std::string> T;
    for (int32_t C = 2; C < 6; ++C)
      T.push_back(G.Cells.Cell(C, R).Text);
    return T;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(Row(1), (V{"Last", "02.01.2024", "03.01.2024", "03.01.2024"}));
  // Row n has two dates under x and one under y. Its total is 2 + 1 = 3; counting the filled cells
  // again would give 2.
  EXPECT_EQ(Row(2), (V{"Days", "2", "1", "3"}));
  // A row of values holds the dates themselves; its total counts them.
  EXPECT_EQ(Row(4), (V{"Days", "01.01.2024; 02.01.2024", "", "2"}));
  EXPECT_EQ(Row(8), (V{"Days", "", "1", "1"}));
  EXPECT_EQ(Row(11), (V{"Last", "02.01.2024", "04.01.2024", "04.01.2024"}));
  // Both columns hold two dates over all blocks, and 2 + 2 = 4 is the number of rows in the data
  // set.
  EXPECT_EQ(Row(12), (V{"Days", "2", "2", "4"}));
}

// --- the data set around a computation ---

struct TScrollCounter {
  int Before = 0, After = 0;
  // The handlers keep the address of this counter, so it must not move or go away while they can
  // still be called. Assigning {} to it only resets the counts.
  void Attach(TDataSet& DS) {
    DS.BeforeScroll = [this](TDataSet&) { ++Before; };
    DS.AfterScroll = [this](TDataSet&) { ++After; };
  }
};

class PivotWalk : public ::testing::Test {
protected:
  // Four rows with different k give a table of known size, and enough records to stand on the
  // first, in the middle and past the end.
  void SetUp() override {
    FillPivotData(DS, KeyColumns, {{"a", "x", 1}, {"b", "x", 2}, {"c", "y", 3}, {"d", "y", 4}});
    OneFieldEach(G);
    G.DataSet = &DS;
  }
  // Declared before the grid that points to it, so the grid is destroyed first.
  TMemDataSet DS;
  TkxPivotGrid G;
};

TEST_F(PivotWalk, NoScrollHandlerRunsAndHandlersAndPositionStay) {
  test::TServerFormats Formats;
  struct TCase {
    const char* Name;
    std::function<void(TDataSet&)> Place;
    int RecNo;
    bool Bof, Eof;
  };
  const TCase Cases[] = {
      {"FirstRow", [](TDataSet& D) { D.First(); }, 1, true, false},
      {"InTheMiddle", [](TDataSet& D) { D.SetRecNo(3); }, 3, false, false},
      {"PastTheEnd",
       [](TDataSet& D) {
         // Last alone would leave the position on the final record; the step beyond it raises Eof
         // while the record number stays at 4.
         D.Last();
         D.Next();
       },
       4, false, true},
  };
  TScrollCounter Count;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Detaches the handlers of the previous round, so that moving to the start position is not
    // counted.
    DS.BeforeScroll = DS.AfterScroll = nullptr;
    C.Place(DS);
    Count = {};
    Count.Attach(DS);
    G.Build();
    // One heading row, the rows a to d and the total make 6. This shows that Build did read the
    // records, without which the zero count below would prove nothing.
    EXPECT_EQ(G.RowCount(), 6);
    EXPECT_EQ(Count.Before + Count.After, 0);
    EXPECT_EQ(DS.RecNo(), C.RecNo);
    EXPECT_EQ(DS.Bof(), C.Bof);
    EXPECT_EQ(DS.Eof(), C.Eof);
    // Exactly one call of each handler shows that Build left them attached and working, and that
    // its own moves are not reported late.
    DS.First();
    EXPECT_EQ(Count.Before, 1);
    EXPECT_EQ(Count.After, 1);
  }
}

TEST_F(PivotWalk, AFailureLeavesAnEmptyTableAndRestoresTheDataSet) {
  test::TServerFormats Formats;
  struct TCase {
    const char* Name;
    std::function<void(TkxPivotGrid&)> Break;
  };
  // The two cases fail at different stages: the first while a heading is converted to its type,
  // the second while a total is computed, after the headings could be read.
  const TCase Cases[] = {
      // "a" is no number.
      {"HeadingThatDoesNotConvert",
       [](TkxPivotGrid& G) { G.RowFields.GetItem(0)->DataType = flNumber; }},
      // The average of texts divides a text.
      {"AverageOfTexts",
       [](TkxPivotGrid& G) {
         KX_GCC12_NO_FALSE_RESTRICT_BEGIN
         G.DataFields.GetItem(0)->FieldName = "k";
         KX_GCC12_NO_FALSE_RESTRICT_END
         G.DataFields.GetItem(0)->DataType = flText;
         G.DataFields.GetItem(0)->Func = tfAvg;
       }},
  };
  TScrollCounter Count;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkxPivotGrid Broken;
    // Each case damages a grid of its own, so the next one starts again from the fields made in
    // SetUp.
    Broken.Assign(G);
    C.Break(Broken);
    Broken.DataSet = &DS;
    DS.BeforeScroll = DS.AfterScroll = nullptr;
    // The second record is neither the start nor the end of a walk, so finding it again after the
    // failure means the position was really restored.
    DS.SetRecNo(2);
    Count = {};
    Count.Attach(DS);
    // The failure must not leave Build as an exception, which would end the test here. The caller
    // sees it only as a table without rows, columns or fixed cells.
    Broken.Build();
    EXPECT_EQ(Broken.RowCount(), 0);
    EXPECT_EQ(Broken.ColCount(), 0);
    EXPECT_EQ(Broken.FixedCols, 0);
    EXPECT_EQ(Broken.FixedRows, 0);
    EXPECT_EQ(Count.Before + Count.After, 0);
    EXPECT_EQ(DS.RecNo(), 2);
    // Moves once to show that the handlers are attached again after the failure as well.
    DS.Next();
    EXPECT_EQ(Count.After, 1);
  }
}

TEST(PivotLimits, ATableBeyondTheCellCapIsAFailure) {
  test::TServerFormats Formats;
  test::TPivotRows Rows;
  // Each row brings a new row heading and a new column heading, so a small data set asks for a
  // huge table: with headings and totals 2102 rows by 2103 columns, more than four million cells.
  for (int I = 0; I < 2100; ++I)
    Rows.push_back({std::to_string(I), std::to_string(I), 1});
  TMemDataSet DS;
  FillPivotData(DS, KeyColumns, Rows);
  TkxPivotGrid G;
  OneFieldEach(G);
  G.DataSet = &DS;
  G.Build();
  EXPECT_EQ(G.RowCount(), 0);
  EXPECT_EQ(G.ColCount(), 0);
}

TEST(PivotLimits, WithoutAnOpenDataSetTheTableIsEmptyAndTheFieldsStay) {
  TkxPivotGrid G;
  OneFieldEach(G);
  // Without a data set Build must simply give an empty table.
  G.Build();
  EXPECT_EQ(G.RowCount(), 0);
  TMemDataSet Closed;
  Closed.FieldDefs().Add("k", TFieldType::ftString, 10);
  Closed.CreateTable();
  G.DataSet = &Closed;
  G.Build();
  EXPECT_EQ(G.RowCount(), 0);
  // The second data set defines k alone, yet the fields for c and v are still in their lists. A
  // missing column removes a field only when there is an open data set to compare with, as the
  // next test shows.
  EXPECT_EQ(G.RowFields.Count() + G.ColFields.Count() + G.DataFields.Count(), 3);
}

// A field whose column went away leaves its list, and no cell of the new
// table names it (the old table is gone before it is).
TEST(PivotLimits, ItemsWithoutAColumnLeaveAndNoCellNamesThem) {
  test::TServerFormats Formats;
  TMemDataSet DS;
  FillPivotData(DS, KeyColumns, {{"a", "x", 1}});
  TkxPivotGrid G;
  OneFieldEach(G);
  // A second data field whose column survives the change below, so that a table can still be built
  // afterwards.
  AddPivotField(G.DataFields, "c", flText, tfCount, "Count");
  G.DataSet = &DS;
  G.Build();
  // One heading row, then two rows for a and two for the total, one for each data field.
  ASSERT_EQ(G.RowCount(), 5);
  // Replaces the contents of the same data set, now without v. The grid still points to it and
  // needs no new assignment.
  FillPivotData(DS, {{"k", TFieldType::ftString}, {"c", TFieldType::ftString}}, {{"a", "x"}});
  G.Build();
  ASSERT_EQ(G.DataFields.Count(), 1);
  EXPECT_EQ(G.DataFields.GetItem(0)->FieldName, "c");
  // With one data field left there is one row for the heading, one for a and one for the total.
  ASSERT_EQ(G.RowCount(), 3);
  for (int32_t R = 0; R < G.RowCount(); ++R)
    for (int32_t C = 0; C < G.ColCount(); ++C)
      if (const TFieldItem* I = G.Cells.Cell(C, R).Item) {
        // Cells refer to the field items by pointer, so the address is compared: a cell that kept
        // the removed item would point to memory that is gone. Cells without an item are skipped.
        EXPECT_EQ(I, G.DataFields.GetItem(0));
      }
}

// --- against the plain transcription ---

TEST(PivotOracle, BuildAgreesOnGeneratedShapes) {
  test::TServerFormats Formats;
  int Compared = 0, NonEmpty = 0;
  // The seeds are fixed, so a failure can be repeated from the seed number in its trace alone.
  for (uint32_t Seed = 1; Seed <= 400; ++Seed) {
    TMemDataSet DS;
    TkxPivotGrid G;
    test::GeneratePivotShape(Seed, DS, G);
    TkxPivotGrid Copy;
    // Taken before Build, which removes fields without a column from the lists of its grid. The
    // oracle must start from the same untouched design.
    Copy.Assign(G);
    G.DataSet = &DS;
    G.Build();
    test::TPivotOracleResult O = test::PivotOracle(Copy, DS);
    ++Compared;
    // Adds 1 for a table with rows. Two empty tables agree without proving much, so the check
    // after the loop wants more than half of them filled, at least 201 of 400.
    NonEmpty += G.RowCount() > 0;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    // The sizes are asserted first because the loops below use those of G to index both tables.
    ASSERT_EQ(G.RowCount(), O.Cells.RowCount());
    ASSERT_EQ(G.ColCount(), O.Cells.ColCount());
    EXPECT_EQ(G.FixedCols, O.FixedCols);
    EXPECT_EQ(G.FixedRows, O.FixedRows);
    for (int32_t C = 0; C < G.ColCount(); ++C)
      ASSERT_EQ(G.ColWidths(C), O.Cells.ColWidths(C)) << "column " << C;
    for (int32_t R = 0; R < G.RowCount(); ++R)
      ASSERT_EQ(G.RowHeights(R), O.Cells.RowHeights(R)) << "row " << R;
    ASSERT_EQ(MatrixText(G.Cells), MatrixText(O.Cells));
  }
  // The shapes are not all empty tables.
  EXPECT_GT(NonEmpty, Compared / 2);
}

} // namespace
} // namespace kx
