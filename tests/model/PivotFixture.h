// What the pivot tests share: small in-memory data sets made from a table
// of values, field items added in one line, a matrix written as one text per
// cell so that expected tables read as tables, and generated shapes (data
// and grid) for the tests that compare the computation with its plain
// transcription or check the HTML on many tables. Header-only: the
// renderer's tests use it too.
#pragma once

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/Variant.h"
#include "db/FieldTypes.h"
#include "db/Fields.h"
#include "db/MemDataSet.h"
#include "model/KxPivotGrid.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kx::test {

struct TPivotColumn {
  const char* Name;
  TFieldType Type;
};

using TPivotRows = std::vector<std::vector<Variant>>;

// Rebuilds DS with these columns and rows (a Null for a missing value),
// open on its first row.
inline void FillPivotData(TMemDataSet& DS, const std::vector<TPivotColumn>& Columns,
                          const TPivotRows& Rows) {
  DS.Clear();
  for (const TPivotColumn& C : Columns)
    DS.FieldDefs().Add(C.Name, C.Type, C.Type == TFieldType::ftString ? 40 : 0);
  DS.CreateTable();
  DS.Open();
  for (const auto& Row : Rows) {
    DS.Append();
    for (size_t I = 0; I < Row.size() && I < Columns.size(); ++I)
      DS.Fields(int(I)).SetValue(Row[I]);
    DS.Post();
  }
  DS.MergeChangeLog();
  DS.First();
}

inline TFieldItem* AddPivotField(TFieldCollection& List, const char* FieldName,
                                 TRpFieldType Type = flText, TRpTotalFunc Func = tfNone,
                                 const char* Caption = "") {
  TFieldItem* I = List.AddField();
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  I->FieldName = FieldName;
  I->DataType = Type;
  I->Func = Func;
  I->Caption = Caption;
  KX_GCC12_NO_FALSE_RESTRICT_END
  return I;
}

// A cell as one text: its text, then "|" and what else it carries: "m" and
// the marker, "i" and the item's index, "c" and "r" and spans above one.
inline std::string CellText(const TPivotCells& M, int32_t Col, int32_t Row) {
  const TKGridCell& C = M.Cell(Col, Row);
  std::string A;
  auto Add = [&](char Tag, int64_t V) {
    A += A.empty() ? "" : ",";
    A += Tag + std::to_string(V);
  };
  if (C.Marker) Add('m', C.Marker);
  if (C.Item) Add('i', C.Item->Index());
  if (M.ColSpan(Col, Row) > 1) Add('c', M.ColSpan(Col, Row));
  if (M.RowSpan(Col, Row) > 1) Add('r', M.RowSpan(Col, Row));
  return A.empty() ? C.Text : C.Text + "|" + A;
}

using TMatrixText = std::vector<std::vector<std::string>>;

inline TMatrixText MatrixText(const TPivotCells& M) {
  TMatrixText T(size_t(M.RowCount()));
  for (int32_t R = 0; R < M.RowCount(); ++R)
    for (int32_t C = 0; C < M.ColCount(); ++C)
      T[size_t(R)].push_back(CellText(M, C, R));
  return T;
}

// --- generated shapes ---

// The columns every generated data set has: texts that differ only in case
// or are empty, numbers of which two read as the same text, integers,
// currency, dates, times, and Booleans (a type no heading lists).
inline const std::vector<TPivotColumn>& GeneratedColumns() {
  static const std::vector<TPivotColumn> Columns = {
      {"txt", TFieldType::ftString},  {"txt2", TFieldType::ftString},  {"num", TFieldType::ftFloat},
      {"qty", TFieldType::ftInteger}, {"amt", TFieldType::ftBCD},      {"day", TFieldType::ftDate},
      {"tm", TFieldType::ftTime},     {"flag", TFieldType::ftBoolean},
  };
  return Columns;
}

// Per column: the data type its field items usually get.
inline TRpFieldType GeneratedType(size_t Column) {
  static const TRpFieldType Types[] = {flText,   flText, flNumber, flCounter,
                                       flNumber, flDate, flTime,   flBool};
  return Types[Column];
}

inline Variant GeneratedValue(std::mt19937& Rng, size_t Column) {
  auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(Rng)); };
  if (Pick(8) == 0) return Variant::Null();
  switch (Column) {
  case 0: {
    static const char* T[] = {"a", "A", "b", "B", "ä", "Ä", "", "c"};
    return Variant(T[Pick(8)]);
  }
  case 1: {
    static const char* T[] = {"x", "X", "y", "z; w"};
    return Variant(T[Pick(4)]);
  }
  case 2: {
    // 0.1 + 0.2 and 0.3 differ but read alike.
    static const double V[] = {1.5, 2, 0.3, 0.1 + 0.2, -1, 1234.25};
    return Variant(V[Pick(6)]);
  }
  case 3:
    return Variant(Pick(4) + 1);
  case 4:
    return Variant(Currency::FromDouble(double(Pick(5)) * 12.5));
  case 5:
    return Variant::FromDateTime(EncodeDate(2024, 1 + Pick(3), 1 + Pick(2)));
  case 6:
    return Variant::FromDateTime(EncodeTime(8 + Pick(3), 30 * Pick(2), 0, 0));
  default:
    return Variant(Pick(2) == 0);
  }
}

// A data set of up to 24 rows and a grid of 1-3 row fields, 1-2 column
// fields and 1-3 data fields over it, with random totals shown.
inline void GeneratePivotShape(uint32_t Seed, TMemDataSet& DS, TkxPivotGrid& G) {
  std::mt19937 Rng(Seed);
  auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(Rng)); };
  const auto& Columns = GeneratedColumns();
  TPivotRows Rows(size_t(Pick(25)));
  for (auto& Row : Rows)
    for (size_t C = 0; C < Columns.size(); ++C)
      Row.push_back(GeneratedValue(Rng, C));
  FillPivotData(DS, Columns, Rows);
  DS.FieldByName("amt").DisplayFormat = "#,##0.00";

  // Headings mostly over the few-valued columns; now and then a type that
  // does not fit the column, which reads its values differently.
  auto AddHeading = [&](TFieldCollection& List, int Index) {
    static const size_t HeadingColumns[] = {0, 1, 2, 3, 5, 6, 7};
    size_t C = HeadingColumns[Pick(7)];
    TRpFieldType T = GeneratedType(C);
    if (Pick(10) == 0) T = C == 0 || C == 1 ? flNone : flText;
    TFieldItem* I = AddPivotField(List, Columns[C].Name, T);
    I->ShowTotal = Pick(2) == 0;
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    I->TotalCaption = "T" + std::to_string(Index);
    KX_GCC12_NO_FALSE_RESTRICT_END
    I->Width = 60 + Index;
    I->TotalWidth = 30 + Index;
    I->Height = 18 + Index;
  };
  int R = 1 + Pick(3), C = 1 + Pick(2), D = 1 + Pick(3);
  for (int I = 0; I < R; ++I)
    AddHeading(G.RowFields, I);
  for (int I = 0; I < C; ++I)
    AddHeading(G.ColFields, I);
  static const TRpTotalFunc Funcs[] = {tfNone, tfSum, tfAvg, tfMax, tfMin, tfCount, tfMerge};
  for (int I = 0; I < D; ++I) {
    size_t Col = size_t(Pick(int(Columns.size())));
    TRpFieldType T = GeneratedType(Col);
    TRpTotalFunc F = Funcs[Pick(7)];
    // An average of texts would fail on most of them: the failure is
    // tested on its own.
    if (F == tfAvg && (T == flText || T == flBool)) F = tfSum;
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    TFieldItem* Item =
        AddPivotField(G.DataFields, Columns[Col].Name, T, F, ("d" + std::to_string(I)).c_str());
    KX_GCC12_NO_FALSE_RESTRICT_END
    Item->Height = 21 + I;
    Item->Width = 70 + I;
  }
  G.ShowGrandTotalX = Pick(2) == 0;
  G.ShowGrandTotalY = Pick(2) == 0;
  G.GrandTotalCaption = "Total";
  if (Pick(3) == 0) G.DataFields.GetItem(0)->FieldName = Pick(2) ? "missing" : "qty";
}

} // namespace kx::test
