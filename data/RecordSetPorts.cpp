/*
 * Passes each call on to the dataset the view is bound to, and settles what an unbound view does.
 * Moves, positions and value reads go through Need() and raise EDatabaseError, while questions
 * about state, columns and layout answer as for a closed dataset without columns. The view keeps a
 * bare pointer, so the dataset must outlive it or be unbound with Bind(nullptr).
 */
#include "data/RecordSetPorts.h"

#include "base/Exceptions.h"

namespace kx {

TDataSet& TDataSetView::Need() const {
  if (!FDataSet) throw EDatabaseError("The record set has no dataset");
  return *FDataSet;
}

void TDataSetView::First() {
  Need().First();
}
void TDataSetView::Prior() {
  Need().Prior();
}
void TDataSetView::Next() {
  Need().Next();
}
void TDataSetView::Last() {
  Need().Last();
}
void TDataSetView::MoveBy(int32_t Distance) {
  Need().MoveBy(Distance);
}
bool TDataSetView::Bof() {
  return Need().Bof();
}
bool TDataSetView::Eof() {
  return Need().Eof();
}
int32_t TDataSetView::RecNo() {
  return Need().RecNo();
}
int32_t TDataSetView::RecordCount() {
  return Need().RecordCount();
}

bool TDataSetView::Locate(std::string_view KeyFields, const Variant& KeyValues,
                          TLocateOptions Options) {
  return Need().Locate(KeyFields, KeyValues, Options);
}

bool TDataSetView::Active() {
  return FDataSet && FDataSet->Active();
}

TDataSetState TDataSetView::State() {
  return FDataSet ? FDataSet->State() : dsInactive;
}

bool TDataSetView::Modified() {
  return FDataSet && FDataSet->Modified();
}

Variant TDataSetView::FieldValue(std::string_view Column) {
  return Need().FieldByName(Column).Value();
}

Variant TDataSetView::OldFieldValue(std::string_view Column) {
  return Need().FieldByName(Column).OldValue();
}

bool TDataSetView::HasField(std::string_view Column) {
  return FDataSet && FDataSet->FindField(Column);
}

int TDataSetView::FieldCount() {
  return FDataSet ? FDataSet->FieldCount() : 0;
}

// An unknown column and an unbound view both give -1, so test the result before passing it to
// FieldValueAt, which does not check it.
int TDataSetView::FieldIndex(std::string_view Column) {
  const TField* F = FDataSet ? FDataSet->FindField(Column) : nullptr;
  return F ? F->Index() : -1;
}

Variant TDataSetView::FieldValueAt(int Index) {
  return Need().Fields(Index).Value();
}

uint64_t TDataSetView::ColumnLayout() {
  return FDataSet ? FDataSet->FieldLayout() : 0;
}

// Index and Layout belong together: once the columns change, the layouts differ and the caller
// gets null instead of another column's value.
const Variant* TDataSetView::FieldValueRef(int Index, uint64_t Layout) {
  // The field's own Value() without the look-up of the field object.
  if (!FDataSet || FDataSet->FieldLayout() != Layout) return nullptr;
  return &FDataSet->GetFieldValue(Index);
}

} // namespace kx
