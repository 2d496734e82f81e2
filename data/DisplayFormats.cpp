/*
 * Sets DisplayFormat on the fields of a data set by walking the design. For a form, the
 * component's class picks the format; for a report, the type of the data set's own field decides
 * whether the column's format applies.
 */
#include "data/DisplayFormats.h"

#include "base/Formats.h"
#include "data/DBObjectNames.h"
#include "db/DataSet.h"
#include "model/ComponentCast.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"

namespace kx {

namespace {

// The component an object field stands for; null when a step is missing.
const TkxComponent* Shown(const TFormManager& Forms, const TkxForm& Form, const TkxObjectField& O) {
  // Without two positive ids the object field stands for itself; null means the lookup box, its
  // source form or the field there was not found.
  if (O.FieldId <= 0 || O.ObjId <= 0) return &O;
  auto* Box = ComponentCast<const TkxLookupComboBox>(Form.FindById(O.ObjId));
  const TkxForm* Source = Box ? Forms.FindForm(Box->SourceTId) : nullptr;
  return Source ? Source->FindById(O.FieldId) : nullptr;
}

} // namespace

void SetFormDisplayFormats(const TFormManager& Forms, const TkxForm& Form, TDataSet& DataSet,
                           TMissingColumn Missing) {
  for (const TkxField* F : Form.GetFields()) {
    auto* O = ComponentCast<const TkxObjectField>(F);
    if (!O && !ComponentCast<const TkxCalcEdit>(F) && !ComponentCast<const TkxTimeEdit>(F))
      continue;
    // The column carries the id of the form's own field, not of the component shown: object field
    // 12 showing number field 7 formats f12 with the precision of 7.
    const std::string Name = FieldColumnName(F->Id);
    TField* Column =
        Missing == TMissingColumn::Raise ? &DataSet.FieldByName(Name) : DataSet.FindField(Name);
    if (!Column) continue;
    const TkxComponent* C = O ? Shown(Forms, Form, *O) : F;
    // A shown component of another class leaves DisplayFormat as it was.
    if (auto* N = ComponentCast<const TkxCalcEdit>(C))
      Column->DisplayFormat = MakeNumberFormat(N->Precission, N->GroupDigits, N->PadZeros);
    else if (auto* T = ComponentCast<const TkxTimeEdit>(C))
      Column->DisplayFormat = T->GetTimeFormatStr();
  }
}

void SetReportDisplayFormats(const TReportData& Report, TDataSet& DataSet) {
  for (int I = 0; I < Report.GetFieldCount(); ++I) {
    if (!Report.GetFieldVisible(I)) continue;
    TField* Column = DataSet.FindField(Report.GetFieldNameDS(I));
    if (!Column) continue;
    if (IsNumericType(Column->DataType()) || IsDateTimeType(Column->DataType()))
      Column->DisplayFormat = Report.GetDisplayFormat(I);
  }
}

} // namespace kx
