#include "model/KxPivotGrid.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <algorithm>

namespace kx {

namespace {

[[noreturn]] void RaiseIndexError(int Index) {
  throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
}

} // namespace

TFieldItem& TFieldItem::operator=(const TFieldItem& Other) {
  if (&Other == this) return *this;
  FieldName = Other.FieldName;
  Caption = Other.Caption;
  TotalCaption = Other.TotalCaption;
  Width = Other.Width;
  Height = Other.Height;
  TotalWidth = Other.TotalWidth;
  Func = Other.Func;
  DataType = Other.DataType;
  ShowTotal = Other.ShowTotal;
  FixedColor = Other.FixedColor;
  TotalFixedColor = Other.TotalFixedColor;
  Color = Other.Color;
  TotalColor = Other.TotalColor;
  FixedFont.Assign(Other.FixedFont);
  TotalFixedFont.Assign(Other.TotalFixedFont);
  Font.Assign(Other.Font);
  TotalFont.Assign(Other.TotalFont);
  VAlign = Other.VAlign;
  HAlign = Other.HAlign;
  return *this;
}

TFieldItem* TFieldCollection::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  return FItems[size_t(Index)].get();
}

TFieldItem* TFieldCollection::AddField() {
  return FItems.emplace_back(std::make_unique<TFieldItem>()).get();
}

void TFieldCollection::Assign(const TFieldCollection& Source) {
  if (&Source == this) return;
  Clear();
  for (auto& Item : Source.FItems)
    FItems.push_back(std::make_unique<TFieldItem>(*Item));
}

void TkxPivotGrid::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxPivotGrid*>(&Source);
  if (!S) return;
  RowFields.Assign(S->RowFields);
  ColFields.Assign(S->ColFields);
  DataFields.Assign(S->DataFields);
  GrandTotalFixedColor = S->GrandTotalFixedColor;
  GrandTotalColor = S->GrandTotalColor;
  CornerColor = S->CornerColor;
  GrandTotalFixedFont.Assign(S->GrandTotalFixedFont);
  GrandTotalFont.Assign(S->GrandTotalFont);
  FixedFont.Assign(S->FixedFont);
  SelectedFont.Assign(S->SelectedFont);
  GrandTotalWidth = S->GrandTotalWidth;
  Indent = S->Indent;
  Id = S->Id;
  WordWrap = S->WordWrap;
  ShowGrandTotalX = S->ShowGrandTotalX;
  ShowGrandTotalY = S->ShowGrandTotalY;
  GrandTotalCaption = S->GrandTotalCaption;
  DataDelimiter = S->DataDelimiter;
  Colors = S->Colors;
  FColWidths = S->FColWidths;
  FRowHeights = S->FRowHeights;
}

void TkxPivotGrid::SetColCount(int32_t Value) {
  FColWidths.resize(size_t(std::max(Value, 0)), 40);
}

void TkxPivotGrid::SetRowCount(int32_t Value) {
  FRowHeights.resize(size_t(std::max(Value, 0)), 20);
}

int32_t TkxPivotGrid::ColWidths(int Index) const {
  if (Index < 0 || Index >= ColCount()) RaiseIndexError(Index);
  return FColWidths[size_t(Index)];
}

int32_t TkxPivotGrid::RowHeights(int Index) const {
  if (Index < 0 || Index >= RowCount()) RaiseIndexError(Index);
  return FRowHeights[size_t(Index)];
}

} // namespace kx
