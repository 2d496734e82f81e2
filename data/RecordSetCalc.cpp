// Calculated fields and labels of a record set: what follows a changed
// field, label, sub-form or query, dependent query grids, and the mass
// calculation. For now only the label values are kept: every recalculation
// does nothing yet and the mass calculation is not available.
#include "data/SessionRecordSets.h"

#include "model/KxControls.h"
#include "model/KxForm.h"

namespace kx {

void TSsRecordSet::RecalcFields(std::string_view FieldName) {
  (void)FieldName;
}

void TSsRecordSet::RecalcLabels(std::string_view Name) {
  (void)Name;
}

void TSsRecordSet::RecalcAllLabels() {
  ResetLabelValues();
  RecalcLabels("");
}

void TSsRecordSet::ResetLabelValues() {
  if (!FForm || FSharedForm) return;
  for (const auto& C : FForm->ComponentList())
    if (auto* L = dynamic_cast<TkxLabel*>(C.get())) L->Value = Variant(); // not computed
}

void TSsRecordSet::LabelChanged(TkxLabel& Label) {
  ChangedLabels.AddUnique(&Label);
  RecalcLabels(Label.FieldName);
}

void TSsRecordSet::RecalcFieldsBySource(std::string_view Name) {
  (void)Name;
}

void TSsRecordSet::RecalcLabelsBySource(std::string_view Name) {
  (void)Name;
}

void TSsRecordSet::RefreshDependentQueries(std::string_view FieldName) {
  (void)FieldName;
}

void TSsRecordSet::MarkDependentQueries(TSsRecordSet& Query) {
  (void)Query;
}

void TSsRecordSet::MassCalc(std::string_view SubFormName, std::string_view FieldName,
                            std::string_view Expr) {
  (void)SubFormName;
  (void)FieldName;
  (void)Expr;
  NotAvailable("The mass calculation");
}

} // namespace kx
