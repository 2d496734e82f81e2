/*
 * Supplies inert answers for the optional record-set calls, so an implementation overrides just
 * what it supports: searches find nothing, while reading a field's value throws.
 */
#include "expr/ExprPorts.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "model/KxFields.h"
#include "model/ModelMessages.h"

namespace kx {

IExprDataSet* IExprRecordSet::DataSetOfForm(const TkxForm* OfForm) {
  return Form() == OfForm ? &DataSet() : nullptr;
}

IExprRecordSet* IExprRecordSet::FindRecordSetByName(std::string_view Name) {
  (void)Name;
  return nullptr;
}

bool IExprRecordSet::ManualRefresh() {
  return false;
}

bool IExprRecordSet::OpenIfNeeded() {
  // OpenTarget raises an error on false, so having nothing to open must count as success.
  return true;
}

bool IExprRecordSet::FindColumnByCaption(std::string_view Caption, std::string& Column) {
  (void)Caption;
  (void)Column;
  return false;
}

// Visit never runs, so in AggregateRecords a count, sum or average stays 0 and a maximum stays
// Null.
void IExprRecordSet::ReadRows(const std::function<bool()>& Visit) {
  (void)Visit;
}

Variant IExprRecordSet::GetFieldValue(std::string_view Path) {
  throw Exception(Format(rsfieldnotfound.Text(), {Path}));
}

Variant IExprRecordSet::GetOldValue(TkxField& Field) {
  throw Exception(Format(rsfieldnotfound.Text(), {Field.FieldName}));
}

void IExprRecordSet::LabelChanged(TkxLabel& Label) {
  (void)Label;
}

} // namespace kx
