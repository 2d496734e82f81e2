// Evaluation of field references: a form field's value in the current row, a
// walk along a lookup path (reading the display text kept with the row, or
// one row of the source form per hop), a calculated label computed on
// demand, and a query column.
#include "base/CompilerQuirks.h"
#include "base/SysUtils.h"
#include "base/TextScanners.h"
#include "expr/ExprComponents.h"
#include "expr/ExprEval.h"
#include "expr/ExprMessages.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/ModelMessages.h"

namespace kx {

TEField::TEField(std::string AName, char AType, IExprRecordSet* ARecordSet, bool ASkipLabels,
                 bool ASubFormRows, int32_t APosition)
    : TExpression(APosition), Name(std::move(AName)), Type(AType), RecordSet(ARecordSet),
      SkipLabels(ASkipLabels), SubFormRows(ASubFormRows), FItems(SplitFieldPath(Name)) {
  std::string& First = FItems.front();
  if (!First.empty() && First[0] == '!') {
    FParentPrefix = true;
    First.erase(0, 1);
  } else if (!First.empty() && First[0] == ':') {
    First.erase(0, 1);
  }
  FPlain = !FParentPrefix && !SubFormRows && FItems.size() == 1;
}

IExprDataSet* TEField::PlainDataSet() {
  if (!FPlain || !FCachedField) return nullptr;
  return RecordSet->DataSetOfForm(FCachedForm);
}

const Variant* TEField::PlainValueRef(IExprDataSet& DS) {
  if (FColumnIndex >= 0)
    if (const Variant* V = DS.FieldValueRef(FColumnIndex, FLayout)) return V;
  // First use, or the data set was opened again: find the position anew.
  const uint64_t Layout = DS.ColumnLayout();
  if (Layout == 0) return nullptr;
  if (Layout != FLayout) {
    FColumnIndex = DS.FieldIndex(FCachedColumn);
    FLayout = Layout;
  }
  return FColumnIndex >= 0 ? DS.FieldValueRef(FColumnIndex, Layout) : nullptr;
}

bool TEField::CalcDouble(double& Out, Variant& Slot) {
  if (IExprDataSet* DS = PlainDataSet())
    if (const Variant* V = PlainValueRef(*DS); V && V->IsDouble()) {
      Out = V->GetDouble();
      return true;
    }
  return TExpression::CalcDouble(Out, Slot);
}

void TEField::Calc(Variant& Result) {
  // The common case, a plain field of the record set's own form already
  // resolved: read its column straight away, by position where the data
  // set keeps one.
  if (IExprDataSet* DS = PlainDataSet()) {
    if (const Variant* V = PlainValueRef(*DS))
      Result = *V;
    else
      Result = DS->FieldValue(FCachedColumn);
    if (Result.IsUnassigned()) Result = Variant::Null();
    return;
  }
  Result = Variant::Null();
  if (Name.empty()) throw Exception(rsfieldnameempty);
  IExprRecordSet* FormRS = RecordSet->Form() ? RecordSet : RecordSet->Parent();
  TkxForm* Form = FormRS ? FormRS->Form() : nullptr;
  if (!Form) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
  if (FParentPrefix && Form->IsSubForm() && FormRS->Parent() && FormRS->Parent()->Form()) {
    FormRS = FormRS->Parent();
    Form = FormRS->Form();
    CalcPath(*Form, *FormRS, &FormRS->DataSet(), Result);
    return;
  }
  IExprDataSet* DS =
      SubFormRows && RecordSet->RowsCopy() ? RecordSet->RowsCopy() : &RecordSet->DataSet();
  CalcPath(*Form, *FormRS, DS, Result);
}

void TEField::CalcPath(TkxForm& Form, IExprRecordSet& FormRS, IExprDataSet* DS, Variant& Result) {
  if (FCachedForm != &Form) {
    FCachedField = Form.FindByFieldName(FItems.front());
    FCachedColumn = FCachedField ? ComponentColumn(*FCachedField) : std::string();
    FCachedLabel = nullptr;
    FCachedForm = &Form;
  }
  if (!FCachedField) {
    if (!CalcLabel(Form, FormRS, Result)) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
    return;
  }
  if (FItems.size() == 1) {
    Result = DS->FieldValue(FCachedColumn);
    if (Result.IsUnassigned()) Result = Variant::Null();
    return;
  }

  IExprSession& Session = FormRS.Session();
  const TkxField* Comp = FCachedField;
  const std::string* Column = &FCachedColumn;
  std::string HopColumn;
  std::unique_ptr<IExprDataSet>
      Hop; // the row of the last hop; freed by the next one and at the end
  for (size_t I = 0;; ++I) {
    Variant V = DS->FieldValue(*Column);
    if (V.IsEmptyOrNull()) return;
    auto* Box = dynamic_cast<const TkxLookupComboBox*>(Comp);
    if (!Box || I + 1 >= FItems.size()) {
      Result = std::move(V);
      return;
    }
    const TkxForm* Source = Session.Forms().FindForm(Box->SourceTId);
    if (!Source) return;
    const TkxField* Next = Source->FindByFieldName(FItems[I + 1]);
    if (!Next) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
    // The display text of a lookup is kept with the row: no query needed.
    if (Next->Id == Box->SourceFId && FItems.size() == 2) {
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      Result = DS->FieldValue("f" + std::to_string(Box->Id) + "l");
      KX_GCC12_NO_FALSE_RESTRICT_END
      if (Result.IsUnassigned()) Result = Variant::Null();
      return;
    }
    if (dynamic_cast<const TkxRecordId*>(Next)) {
      Result = std::move(V);
      return;
    }
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    std::string Table = Source->ParentField > 0 ? "(" + Session.TreePathSelect(*Source) + ")"
                                                : "t" + std::to_string(Source->Id);
    KX_GCC12_NO_FALSE_RESTRICT_END
    HopColumn = ComponentColumn(*Next);
    Hop = Session.OpenDataSet("select " + HopColumn + " from " + Table +
                              " where id=" + IntToStr(V.AsInteger()));
    DS = Hop.get();
    Comp = Next;
    Column = &HopColumn;
  }
}

bool TEField::CalcLabel(TkxForm& Form, IExprRecordSet& FormRS, Variant& Result) {
  if (FItems.size() != 1 || SkipLabels) return false;
  if (!FCachedLabel) FCachedLabel = Form.FindLabelByFieldName(FItems.front(), false);
  TkxLabel* L = FCachedLabel;
  if (!L) return false;
  // A label that names itself would recurse without end: it gives Null.
  if (FieldExistsInExpr(FItems.front(), L->Expression)) return true;
  if (L->Value.IsUnassigned()) {
    // Null first, so that labels naming each other in a cycle end there.
    L->Value = Variant::Null();
    CalcLabelValue(*L, FormRS);
  }
  Result = L->Value;
  return true;
}

TEQueryField::TEQueryField(std::string AName, char AType, const TReportData* AReport,
                           IExprRecordSet* ARecordSet, int32_t APosition)
    : TExpression(APosition), Name(std::move(AName)), Type(AType), Report(AReport),
      RecordSet(ARecordSet) {}

void TEQueryField::Calc(Variant& Result) {
  Result = Variant::Null();
  if (!FColumnKnown) {
    const TRpGridColumn* C = Report ? Report->Grid.FindColumnByCaption(Name) : nullptr;
    FHasColumn = C != nullptr;
    if (C) FColumn = C->FieldName;
    FColumnKnown = true;
  }
  if (!FHasColumn) return;
  IExprDataSet& DS = RecordSet->DataSet();
  if (!DS.HasField(FColumn)) return;
  Result = DS.FieldValue(FColumn);
  if (Result.IsUnassigned()) Result = Variant::Null();
}

} // namespace kx
