/*
 * Copies pivot fields, field lists and whole grids while keeping two kinds of pointer within one
 * grid: an item's link to its owning list and a cell's link to a field item. Copying an item takes
 * its properties but not its owner, so a list is copied by appending fresh items and assigning
 * into them. Clone copies the grid as a whole and then redirects the cells to the copy's items,
 * while Assign clears the cells' links before it replaces the lists behind them.
 */
#include "model/KxPivotGrid.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <utility>

namespace kx {

namespace {

void SetVerdana13(TkxFont& F) {
  F.SetName("Verdana");
  F.SetSize(13);
}

} // namespace

// FOwner is left out of the initializers, so it stays null and Index() of the copy gives -1. A
// property added to the class must be added here and in operator= alike.
TFieldItem::TFieldItem(const TFieldItem& Other)
    : Caption(Other.Caption), Color(Other.Color), DataType(Other.DataType),
      FieldName(Other.FieldName), FixedColor(Other.FixedColor), FixedFont(Other.FixedFont),
      Font(Other.Font), Func(Other.Func), HAlign(Other.HAlign), Height(Other.Height),
      ShowTotal(Other.ShowTotal), TotalColor(Other.TotalColor), TotalCaption(Other.TotalCaption),
      TotalFixedColor(Other.TotalFixedColor), TotalFixedFont(Other.TotalFixedFont),
      TotalFont(Other.TotalFont), TotalWidth(Other.TotalWidth), VAlign(Other.VAlign),
      Width(Other.Width) {}

TFieldItem& TFieldItem::operator=(const TFieldItem& Other) {
  if (&Other == this) return *this;
  Caption = Other.Caption;
  Color = Other.Color;
  DataType = Other.DataType;
  FieldName = Other.FieldName;
  FixedColor = Other.FixedColor;
  SetFixedFont(Other.FixedFont);
  SetFont(Other.Font);
  Func = Other.Func;
  HAlign = Other.HAlign;
  Height = Other.Height;
  ShowTotal = Other.ShowTotal;
  TotalColor = Other.TotalColor;
  TotalCaption = Other.TotalCaption;
  TotalFixedColor = Other.TotalFixedColor;
  SetTotalFixedFont(Other.TotalFixedFont);
  SetTotalFont(Other.TotalFont);
  TotalWidth = Other.TotalWidth;
  VAlign = Other.VAlign;
  Width = Other.Width;
  return *this;
}

int TFieldItem::Index() const {
  return FOwner ? FOwner->IndexOf(this) : -1;
}

TFieldItem* TFieldCollection::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Pivot field list index (" + IntToStr(Index) + ") out of bounds");
  return FItems[size_t(Index)].get();
}

// Compares addresses, not contents: an item with equal properties that lives in another list gives
// -1.
int TFieldCollection::IndexOf(const TFieldItem* Item) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return int(I);
  return -1;
}

// The list holds pointers, so the returned item keeps its address when the vector grows; it lives
// until Delete, Clear or Assign removes it.
TFieldItem* TFieldCollection::AddField() {
  return FItems.emplace_back(std::make_unique<TFieldItem>(this)).get();
}

void TFieldCollection::Delete(int Index) {
  // Called only for its range check, since erasing at a position outside the vector is undefined.
  GetItem(Index);
  FItems.erase(FItems.begin() + Index);
}

void TFieldCollection::Assign(const TFieldCollection& Source) {
  // Must come before Clear, which would otherwise empty the source too.
  if (&Source == this) return;
  Clear();
  for (auto& Item : Source.FItems)
    *AddField() = *Item;
}

TkxPivotGrid::TkxPivotGrid() {
  SetWidth(300);
  SetHeight(150);
  SetVerdana13(Font());
  SetVerdana13(FixedFont);
  SetVerdana13(GrandTotalFixedFont);
  SetVerdana13(GrandTotalFont);
  SetVerdana13(SelectedFont);
}

std::unique_ptr<TkxComponent> TkxPivotGrid::Clone() const {
  // The copied cells still point at this grid's field items, while the copied lists already hold
  // items of their own.
  auto Copy = std::make_unique<TkxPivotGrid>(*this);
  Copy->DataSet = nullptr; // the source's query data, not the copy's
  // Pairs each list with its copy. A list copy keeps the order, so a position in one names the
  // matching item in the other.
  const std::pair<const TFieldCollection*, const TFieldCollection*> Lists[] = {
      {&RowFields, &Copy->RowFields},
      {&ColFields, &Copy->ColFields},
      {&DataFields, &Copy->DataFields}};
  for (int32_t R = 0; R < RowCount(); ++R)
    for (int32_t C = 0; C < ColCount(); ++C) {
      TKGridCell& Cell = Copy->Cells.Cell(C, R);
      if (!Cell.Item) continue;
      // A cell that names item 2 of this grid's ColFields gets item 2 of the copy's ColFields.
      const TFieldItem* Item = Cell.Item;
      Cell.Item = nullptr; // an item of no list of this grid: nothing to stand for
      for (auto& [From, To] : Lists)
        if (Item->Owner() == From) Cell.Item = To->GetItem(Item->Index());
    }
  return Copy;
}

void TkxPivotGrid::SetColCount(int32_t Value) {
  try {
    Cells.SetColCount(Value);
  } catch (const EListError& E) {
    // Raises a new error with the grid's name in front of the original message.
    throw EListError("Pivot grid " + Name + ": " + E.Message());
  }
}

void TkxPivotGrid::SetRowCount(int32_t Value) {
  try {
    Cells.SetRowCount(Value);
  } catch (const EListError& E) {
    throw EListError("Pivot grid " + Name + ": " + E.Message());
  }
}

void TkxPivotGrid::Assign(const TkxComponent& Source) {
  // Runs before the class test, so a source of another class still passes on its control
  // properties and leaves the grid's own part unchanged.
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxPivotGrid*>(&Source);
  if (!S) return;
  // The cells point into the lists replaced below, which frees their items; a link kept past that
  // would dangle.
  for (int32_t R = 0; R < RowCount(); ++R)
    for (int32_t C = 0; C < ColCount(); ++C)
      Cells.Cell(C, R).Item = nullptr;
  Id = S->Id;
  Colors = S->Colors;
  CornerColor = S->CornerColor;
  GrandTotalColor = S->GrandTotalColor;
  GrandTotalFixedColor = S->GrandTotalFixedColor;
  FixedFont.Assign(S->FixedFont);
  SelectedFont.Assign(S->SelectedFont);
  GrandTotalFixedFont.Assign(S->GrandTotalFixedFont);
  GrandTotalFont.Assign(S->GrandTotalFont);
  GrandTotalWidth = S->GrandTotalWidth;
  GrandTotalCaption = S->GrandTotalCaption;
  ShowGrandTotalX = S->ShowGrandTotalX;
  ShowGrandTotalY = S->ShowGrandTotalY;
  RowFields.Assign(S->RowFields);
  ColFields.Assign(S->ColFields);
  DataFields.Assign(S->DataFields);
  WordWrap = S->WordWrap;
  DataDelimiter = S->DataDelimiter;
  Indent = S->Indent;
  SetRowCount(S->RowCount());
  SetColCount(S->ColCount());
  FixedRows = S->FixedRows;
  FixedCols = S->FixedCols;
}

} // namespace kx
