#include "data/KxDataSet.h"

#include "base/Exceptions.h"
#include "data/DBObjectNames.h"
#include "data/KxConnection.h"

namespace kx {

TFieldType RpFieldTypeToFieldType(TRpFieldType Tp) {
  switch (Tp) {
  case flText:
    return TFieldType::ftString;
  case flNumber:
    return TFieldType::ftFloat;
  case flDate:
    return TFieldType::ftDate;
  case flTime:
    return TFieldType::ftTime;
  default:
    throw EDatabaseError("RpFieldTypeToFieldType: unsupported field type.");
  }
}

void TkxDataSet::InitFieldDefs() {
  TSqlQuery::InitFieldDefs();
  const TReportData* R = Report();
  if (!R) return;
  for (int I = 0; I < R->CalcFields.Count(); ++I) {
    const TRpCalcField& C = *R->CalcFields.GetCalcField(I);
    TFieldType T = RpFieldTypeToFieldType(C.Tp);
    FieldDefs().Add(CalcColumnName(C.Id), T, T == TFieldType::ftString ? C.Size : 0, false);
  }
}

int TkxDataSet::LoadedColumnCount() const {
  const TReportData* R = Report();
  if (!R) return SourceColumnCount();
  int Keys = !R->IsSimpleMode() ? 0 : R->SingleSourceHasTId() ? 2 : 1;
  return Keys + R->GetSourceFieldCount();
}

bool TkxDataSet::LoadsColumn(int Index) const {
  // Columns a query's select adds after the design's own are the record
  // set's to compute; fetching them would only cost time.
  return !Report() || Index < LoadedColumnCount();
}

void TkxDataSet::InternalDelete() {
  // The base removes the row; with the last row gone there is no current row
  // left, so every field reads Null and nothing of the deleted row shows.
  TSqlQuery::InternalDelete();
}

const TFormTable* TkxDataSet::Table() {
  const TkxForm* F = Form();
  if (!F) return nullptr;
  if (F != FTableForm) {
    FTable = GetFormTable(*F);
    FTableForm = F;
  }
  return &FTable;
}

std::string TkxDataSet::GetUpdateSQL(TUpdateKind Kind) {
  const TFormTable* T = Kind == TUpdateKind::ukDelete ? nullptr : Table();
  if (T && Kind == TUpdateKind::ukInsert) return TkxConnection::BuildInsertSQL(*T);
  if (T && Kind == TUpdateKind::ukModify) return TkxConnection::BuildUpdateSQL(*T, *this);
  return TSqlQuery::GetUpdateSQL(Kind);
}

void CopyToMemDataSet(TkxMemDataSet& Dest, TDataSet& Source, bool CopyRows) {
  CopyDataSet(Dest, Source, CopyRows);
}

} // namespace kx
