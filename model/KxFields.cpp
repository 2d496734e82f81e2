/*
 * Copies the design properties of the data-bound fields and resolves where a combo box takes its
 * values from. Each component's Assign runs its base class first and stops there when the source
 * is of another class, so such a source still gives the common properties. Source names are looked
 * up at call time through the owning form's record set and session, which makes them empty on a
 * design form. The small item lists own their entries and copy them one by one.
 */
#include "model/KxFields.h"

#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "model/KxForm.h"
#include "model/RecordSetPort.h"

namespace kx {

namespace {

template <class T>
const T* SourceAs(const TkxComponent& Source) {
  return dynamic_cast<const T*>(&Source);
}

template <class T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& Items, int Index) {
  if (Index < 0 || Index >= int(Items.size()))
    throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
  return Items[size_t(Index)].get();
}

} // namespace

void TkxCalcEdit::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxCalcEdit>(Source);
  if (!S) return;
  Precission = S->Precission;
  MinValue = S->MinValue;
  MaxValue = S->MaxValue;
  GroupDigits = S->GroupDigits;
  PadZeros = S->PadZeros;
}

std::string TkxCalcEdit::GetDisplayFormat() const {
  // The format text is built on each call, so it follows later changes to the three properties.
  return MakeNumberFormat(Precission, GroupDigits, PadZeros);
}

void TkxDateEdit::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxDateEdit>(Source);
  if (!S) return;
  DateNow = S->DateNow;
  HideButton = S->HideButton;
}

void TkxTimeEdit::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxTimeEdit>(Source);
  if (!S) return;
  CurTime = S->CurTime;
  TimeFormat = S->TimeFormat;
  HideButton = S->HideButton;
}

std::string TkxTimeEdit::GetTimeFormatStr() const {
  switch (TimeFormat) {
  case ttHHMM:
    // In Delphi-style format strings nn means minutes, while mm can also mean the month.
    return "hh:nn";
  case ttHHMMSS:
    return "hh:nn:ss";
  case ttHH:
    break;
  }
  // Also the result for a TimeFormat value outside the listed ones.
  return "hh";
}

void TkxCheckBox::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxCheckBox>(Source);
  if (!S) return;
  // The control's Assign leaves the caption out, so it is copied here.
  SetCaption(S->Caption());
  CheckedText = S->CheckedText;
  UnCheckedText = S->UnCheckedText;
}

void TkxCounter::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxCounter>(Source);
  if (!S) return;
  ReadOnly = S->ReadOnly;
}

void TkxObjectField::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxObjectField>(Source);
  if (!S) return;
  ObjId = S->ObjId;
  FieldId = S->FieldId;
}

// --- combo boxes ---

void TkxCustomComboBox::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = SourceAs<TkxCustomComboBox>(Source);
  if (!S) return;
  Items.Assign(S->Items);
  SourceTId = S->SourceTId;
  SourceFId = S->SourceFId;
  Filter = S->Filter;
  Style = S->Style;
  DropDownCount = S->DropDownCount;
}

const TkxForm* TkxCustomComboBox::FindSourceForm() const {
  if (SourceTId == 0) return nullptr;
  // The cast gives null for a missing owner as well as for one that is not a form.
  auto* Fm = dynamic_cast<const TkxForm*>(Owner());
  if (!Fm || !Fm->RecordSet) return nullptr;
  return Fm->RecordSet->Session().FindForm(SourceTId);
}

std::string TkxCustomComboBox::SourceFormName() const {
  const TkxForm* Src = FindSourceForm();
  return Src ? Src->FormCaption : std::string();
}

std::string TkxCustomComboBox::SourceFieldName() const {
  // A zero id means no source field, which saves the form look-up.
  if (SourceFId == 0) return {};
  const TkxForm* Src = FindSourceForm();
  if (!Src) return {};
  const TkxField* F = Src->FindById(SourceFId);
  return F ? F->FieldName : std::string();
}

TInsertValueData* TInsertedValues::Items(int Index) const {
  return ItemAt(FItems, Index);
}

TInsertValueData* TInsertedValues::Add() {
  // Entries are allocated singly, so the returned pointer stays valid when the vector grows.
  return FItems.emplace_back(std::make_unique<TInsertValueData>()).get();
}

void TInsertedValues::Assign(const TInsertedValues& Source) {
  // Without this check, Clear would empty the very list that is about to be copied.
  if (&Source == this) return;
  Clear();
  for (auto& Item : Source.FItems)
    *Add() = *Item;
}

// Appends one entry per part and keeps those already there. "12;34|56" adds the pairs 12, 34 and
// 56, 0, since a missing or non-numeric number becomes 0.
void TInsertedValues::AddFromText(std::string_view Text) {
  TStringList Parts;
  SplitString(Text, "|", Parts);
  for (auto& Part : Parts) {
    // P, Src and Dest are views into the text held by Parts, which must outlive them.
    std::string_view P = Part.Str;
    size_t Semi = P.find(';');
    // Without a semicolon Semi is npos, and substr then takes the whole part as the source field.
    // Only the first semicolon splits: "1;2;3" leaves "2;3" as the destination.
    std::string_view Src = P.substr(0, Semi);
    std::string_view Dest =
        Semi == std::string_view::npos ? std::string_view() : P.substr(Semi + 1);
    TInsertValueData* Item = Add();
    Item->SrcField = StrToIntDef(Src, 0);
    Item->DestField = StrToIntDef(Dest, 0);
  }
}

TLCbxListField* TLCbxListFields::Items(int Index) const {
  return ItemAt(FItems, Index);
}

TLCbxListField* TLCbxListFields::Add() {
  return FItems.emplace_back(std::make_unique<TLCbxListField>()).get();
}

void TLCbxListFields::Assign(const TLCbxListFields& Source) {
  // Guards against self-assignment, as in TInsertedValues.
  if (&Source == this) return;
  Clear();
  for (auto& Item : Source.FItems)
    *Add() = *Item;
}

void TkxLookupComboBox::Assign(const TkxComponent& Source) {
  TkxCustomComboBox::Assign(Source);
  auto* S = SourceAs<TkxLookupComboBox>(Source);
  if (!S) return;
  // Both lists are copied entry by entry, so later edits to one box leave the other unchanged.
  InsertedValues.Assign(S->InsertedValues);
  ListFields.Assign(S->ListFields);
  ListWidthExtra = S->ListWidthExtra;
}

} // namespace kx
