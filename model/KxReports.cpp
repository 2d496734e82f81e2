/*
 * Reads a report design through a single column number that runs over the source columns, or the
 * SQL columns when there are no sources, and then over the calculated fields. The checked
 * accessors test the index, then ask GetCalcField, GetSourceField and GetSQLField in turn, where a
 * null answer means that the column is of another kind. A source field may be a path of steps
 * linked by SubField, whose last step supplies the column's type and the form field behind its
 * display format. The grid keeps its columns apart from its sort list, whose entries point at
 * column objects. Storage is passed on to the XML functions.
 */
#include "model/KxReports.h"

#include "model/KxReportsXml.h"

#include "base/CompilerQuirks.h"
#include "base/TextScanners.h"
#include "base/Utf8.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <algorithm>

namespace kx {

namespace {

// More decimals than a double holds are never meaningful; the cap keeps a
// damaged stored size from building an enormous format text.
constexpr int32_t MaxDisplayDecimals = 30;

// With these functions the result is a count or a merged text, so the number format of the
// underlying field does not apply to it.
bool IsCountOrMerge(TRpTotalFunc F) {
  return F == tfCount || F == tfDistCount || F == tfMergeAll || F == tfMerge;
}

} // namespace

// --- fields ---

TRpField::~TRpField() {
  // For a path A, B, C, destroying A takes over B; the first move takes C out of B and then frees
  // B, the second frees C. No step still has a successor when it is freed, so destructor calls do
  // not nest deeper with the path.
  std::unique_ptr<TRpField> Next = std::move(SubField);
  while (Next)
    Next = std::move(Next->SubField); // frees one step, whose own link is empty now
}

// The assignment frees the former next step and all steps behind it, so pointers to them go stale.
TRpField* TRpField::AddSubField() {
  SubField = NewRpField();
  SubField->Parent = this;
  return SubField.get();
}

std::unique_ptr<TRpField> NewRpField() {
  return std::make_unique<TRpField>();
}

// Top means the deepest step, the end of the SubField chain, not the field the path starts from.
TRpField* GetTopField(TRpField* Field) {
  if (!Field) return nullptr;
  while (Field->SubField)
    Field = Field->SubField.get();
  return Field;
}

const TRpField* GetTopField(const TRpField* Field) {
  // The walk only reads, and the result becomes const again on return, so the cast changes nothing
  // for the caller.
  return GetTopField(const_cast<TRpField*>(Field));
}

// The first matching test decides, so the order matters for a component that is an instance of
// several of these classes.
TRpFieldType ComponentToRpFieldType(const TkxComponent* C) {
  if (!C) return flNone;
  if (dynamic_cast<const TkxEdit*>(C) || dynamic_cast<const TkxComboBox*>(C) ||
      dynamic_cast<const TkxMemo*>(C))
    return flText;
  if (dynamic_cast<const TkxCalcEdit*>(C)) return flNumber;
  if (dynamic_cast<const TkxDateEdit*>(C)) return flDate;
  if (dynamic_cast<const TkxCheckBox*>(C)) return flBool;
  if (dynamic_cast<const TkxLookupComboBox*>(C)) return flObject;
  if (dynamic_cast<const TkxTimeEdit*>(C)) return flTime;
  if (dynamic_cast<const TkxCounter*>(C)) return flCounter;
  if (dynamic_cast<const TkxFile*>(C)) return flFile;
  if (dynamic_cast<const TkxDBImage*>(C)) return flText;
  if (dynamic_cast<const TkxRecordId*>(C)) return flRecId;
  return flNone;
}

TRpField* TRpFieldList::FindFieldById(int32_t Id) const {
  for (const auto& F : FItems)
    if (F->Id == Id) return F.get();
  return nullptr;
}

// --- grid ---

void TRpGridColumnList::SortByIndex() {
  // Only the owning pointers move, not the columns, so the sort list's Col pointers stay valid.
  // Columns with Index 2, 0, 0 end up as the two zeros in their former order, then the 2.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& A, const auto& B) { return A->Index < B->Index; });
}

// Only the pointer is kept, so the column must outlive the entry. A second entry for the same
// column is not refused; FindCol then gives the earlier one.
TRpGridSortData* TRpGridSortList::AddCol(TRpGridColumn* Col, bool Desc) {
  auto E = std::make_unique<TRpGridSortData>();
  E->Col = Col;
  E->Desc = Desc;
  return Append(std::move(E));
}

TRpGridSortData* TRpGridSortList::FindCol(const TRpGridColumn* Col) const {
  for (const auto& E : FItems)
    if (E->Col == Col) return E.get();
  return nullptr;
}

void TRpGridSortList::RemoveCol(const TRpGridSortData* Entry) {
  // Finds the entry by address. After the erase the caller's Entry pointer is no longer valid.
  auto It = std::find_if(FItems.begin(), FItems.end(),
                         [Entry](const auto& E) { return E.get() == Entry; });
  if (It != FItems.end()) FItems.erase(It);
}

TRpGrid::TRpGrid() {
  for (TkxFont* F : {&Font, &TitleFont}) {
    F->SetName("Verdana");
    F->SetSize(10);
  }
}

TRpGridColumn* TRpGridColumnList::AddColumn() {
  // The list owns the column; the two colours replace the struct's defaults of 0.
  TRpGridColumn* C = Append(std::make_unique<TRpGridColumn>());
  C->Color = clWhite;
  C->FixedColor = clSilver;
  return C;
}

TRpGridColumn* TRpGrid::AddColumn() {
  return Columns.AddColumn();
}

TRpGridColumn* TRpGrid::FindColumnByFieldName(std::string_view Name) const {
  for (const auto& C : Columns)
    if (SameText(C->FieldName, Name)) return C.get();
  return nullptr;
}

TRpGridColumn* TRpGrid::FindColumnByCaption(std::string_view Caption) const {
  for (const auto& C : Columns)
    if (Utf8CompareText(C->Caption, Caption) == 0) return C.get();
  return nullptr;
}

void TRpGrid::SortColumns() {
  Columns.SortByIndex();
}

int TRpGrid::GetVisibleColumnCount() const {
  return int(std::count_if(Columns.begin(), Columns.end(),
                           [](const auto& C) { return C->Visible && C->Width > 0; }));
}

// --- report data ---

// The grid values of a design whose XML has no grid element.
TReportData::TReportData() {
  // Several values differ from those of a plain TRpGrid: DefaultRowHeight goes from 0 to 20,
  // VertLines and HorzLines from false to true, and FixedColor from silver to 0.
  Grid.Color = clWhite;
  Grid.AlternateColor = clWhite;
  Grid.SelectedColor = 0xF0CAA6;
  Grid.FixedColor = 0;
  Grid.GridLineColor = clGray;
  Grid.DefaultRowHeight = 20;
  Grid.Flat = false;
  Grid.GridLineStyle = psSolid;
  Grid.VertLines = true;
  Grid.HorzLines = true;
}

int TReportData::GetSourceFieldCount() const {
  // The first source alone sets the count, and one source is enough for the SQL fields to be
  // ignored.
  if (Sources.Count() > 0) return Sources.GetSource(0)->Fields.Count();
  return SQLFields.Count();
}

int TReportData::GetFieldCount() const {
  // With 5 source columns and 2 calculated fields there are 7 columns, and the calculated ones are
  // 5 and 6.
  return GetSourceFieldCount() + CalcFields.Count();
}

bool TReportData::IsEmpty() const {
  return Sources.Count() == 0 && SQLFields.Count() == 0;
}

void TReportData::CheckFieldIndex(int Index) const {
  if (Index < 0 || Index >= GetFieldCount()) throw Exception("Field index out of range.");
}

TRpField* TReportData::GetSourceField(int Index) const {
  // A bad index gives null instead of an exception, because the accessors take null as the sign to
  // turn to the SQL fields.
  if (Sources.Count() == 0 || Index < 0) return nullptr;
  // Every source should have as many fields as the first; a damaged design
  // with a shorter source is read as if that source gave no value.
  if (Index >= Sources.GetSource(0)->Fields.Count()) return nullptr;
  // If column 2 is Zero in the first source but not in the second, the second source's field
  // describes the column.
  for (const auto& S : Sources) {
    if (Index >= S->Fields.Count()) continue;
    TRpField* F = S->Fields.GetField(Index);
    if (!F->Zero) return F;
  }
  // Zero in every source that has the column: the first source's field still supplies its id and
  // name. The check above has shown that it exists.
  return Sources.GetSource(0)->Fields.GetField(Index);
}

TSQLField* TReportData::GetSQLField(int Index) const {
  if (Index < 0 || Index >= SQLFields.Count()) return nullptr;
  return SQLFields.GetSQLField(Index);
}

TRpCalcField* TReportData::GetCalcField(int Index) const {
  // With 5 source columns, column 6 is item 1 of CalcFields.
  int N = GetSourceFieldCount();
  if (Index < N || Index >= GetFieldCount()) return nullptr;
  return CalcFields.GetCalcField(Index - N);
}

// After the index check, a column that is neither calculated nor from a source can only belong to
// a design without sources, with an index below SQLFields.Count(). GetSQLField is therefore not
// null here, and the accessors below rely on the same order of questions.
std::string TReportData::GetFieldNameDS(int Index) const {
  CheckFieldIndex(Index);
  // The separate prefixes keep calculated field 3 ("cf3") and source field 3 ("f3") apart.
  if (TRpCalcField* C = GetCalcField(Index)) return "cf" + std::to_string(C->Id);
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (TRpField* F = GetSourceField(Index)) return "f" + std::to_string(F->Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return GetSQLField(Index)->FieldNameDS;
}

std::string TReportData::GetFieldName(int Index) const {
  CheckFieldIndex(Index);
  if (TRpCalcField* C = GetCalcField(Index)) return C->Name;
  if (TRpField* F = GetSourceField(Index)) return F->Name;
  return GetSQLField(Index)->Name;
}

TRpFieldType TReportData::GetFieldType(int Index) const {
  CheckFieldIndex(Index);
  if (TRpCalcField* C = GetCalcField(Index)) return C->Tp;
  TRpField* F = GetSourceField(Index);
  if (!F) return GetSQLField(Index)->Tp;
  // The function tests come before the date test, so a count over the grouping date column is a
  // number whatever DateDetail says.
  if (F->Func == tfMergeAll || F->Func == tfMerge) return flText;
  if (F->Func == tfCount || F->Func == tfDistCount) return flNumber;
  if (F->Tp == flDate && Index == DateField) {
    // a grouped date shows as its step: a day stays a date, a year a number,
    // weeks, months, quarters and half-years a text
    if (DateDetail == ddDay) return flDate;
    if (DateDetail == ddYear) return flNumber;
    return flText;
  }
  // The last step decides: an object field that leads to a text field gives flText. Sums,
  // averages, maxima and minima also keep this type.
  return GetTopField(F)->Tp;
}

bool TReportData::GetFieldVisible(int Index) const {
  CheckFieldIndex(Index);
  if (GetCalcField(Index)) return true;
  TRpField* F = GetSourceField(Index);
  return F ? F->Visible : true;
}

bool TReportData::GetFieldParam(int Index) const {
  CheckFieldIndex(Index);
  if (GetCalcField(Index)) return false;
  TRpField* F = GetSourceField(Index);
  // SQL columns have no source field and so are never parameters.
  return F && F->Param;
}

std::string TReportData::GetDisplayFormat(int Index) const {
  CheckFieldIndex(Index);
  if (TRpCalcField* C = GetCalcField(Index)) {
    if (C->Tp == flNumber) {
      // Size 0 gives ",0" and Size 2 gives ",0.00". The default Size of 200 is cut to 30 decimals.
      if (C->Size <= 0) return ",0";
      return ",0." + std::string(size_t(std::min(C->Size, MaxDisplayDecimals)), '0');
    }
    if (C->Tp == flTime) return "hh:mm:ss";
    return {};
  }
  TRpField* F = GetSourceField(Index);
  if (!F) return GetSQLField(Index)->DisplayFormat;
  // Only a session's private copy knows the forms its fields come from.
  if (F->Zero || !SessionForms) return {};
  // The last step names the form and component whose value is shown; the steps before it only lead
  // there.
  const TRpField* Top = GetTopField(F);
  const TkxForm* Form = SessionForms->FindForm(Top->TId);
  if (!Form) return {};
  // A component that is not found gives null, both casts below then give null too, and the format
  // stays empty.
  const TkxComponent* C = Form->FindById(Top->FId);
  if (auto* Calc = dynamic_cast<const TkxCalcEdit*>(C); Calc && !IsCountOrMerge(F->Func))
    return Calc->GetDisplayFormat();
  // A time format is used only without a total function, whereas the number format above also
  // holds for sums, averages and the like.
  if (auto* Time = dynamic_cast<const TkxTimeEdit*>(C); Time && F->Func == tfNone)
    return Time->GetTimeFormatStr();
  return {};
}

bool TReportData::IsCalcField(int Index) const {
  CheckFieldIndex(Index);
  return Index >= GetSourceFieldCount();
}

// Searches calculated columns as well; when several columns share a name, the lowest index wins.
int TReportData::IndexOfFieldName(std::string_view Name) const {
  for (int I = 0, N = GetFieldCount(); I < N; ++I)
    if (Utf8CompareText(GetFieldName(I), Name) == 0) return I;
  return -1;
}

int TReportData::IndexOfFieldNameDS(std::string_view Name) const {
  for (int I = 0, N = GetFieldCount(); I < N; ++I)
    if (SameText(GetFieldNameDS(I), Name)) return I;
  return -1;
}

// Looks at source fields only, and also returns a field marked Zero, unlike IndexOfFieldId.
TRpField* TReportData::FindFieldById(int32_t Id) const {
  for (const auto& S : Sources)
    if (TRpField* F = S->Fields.FindFieldById(Id)) return F;
  return nullptr;
}

int TReportData::IndexOfFieldId(int32_t Id) const {
  for (const auto& S : Sources) {
    for (int I = 0; I < S->Fields.Count(); ++I) {
      const TRpField* F = S->Fields.GetField(I);
      // A column that is Zero in the first source is skipped there and found in a later one. The
      // result is the position within that source's list, which is the column number as long as
      // the sources list their columns in the same order.
      if (F->Id == Id && !F->Zero) return I;
    }
  }
  return -1;
}

bool TReportData::HasParams() const {
  for (int I = 0, N = GetFieldCount(); I < N; ++I)
    if (GetFieldParam(I)) return true;
  return false;
}

int32_t TReportData::GetSingleSourceId() const {
  // The result 0 stands both for no source and for several.
  return Sources.Count() == 1 ? Sources.GetSource(0)->Id : 0;
}

std::string TReportData::GetSingleSourceFilter() const {
  return Sources.Count() == 1 ? Sources.GetSource(0)->Filter : std::string();
}

bool TReportData::SingleSourceHasTId() const {
  return Sources.Count() == 1 && Sources.GetSource(0)->TId > 0;
}

bool TReportData::IsSimpleMode() const {
  // A design on SQL has no sources and so is not simple; a DateField of 0 or more means that rows
  // are grouped by date.
  if (Sources.Count() != 1 || DateField >= 0) return false;
  for (const auto& F : Sources.GetSource(0)->Fields)
    if (F->Func != tfNone) return false;
  return true;
}

// Source filters are searched first, then the SQL and the result filter, then the calculated
// fields; the first hit ends the search.
bool TReportData::DependsOnQuery(std::string_view Name) const {
  for (const auto& S : Sources)
    if (QuotedNameExistsInExpr(Name, S->Filter)) return true;
  if (QuotedNameExistsInExpr(Name, SQL) || QuotedNameExistsInExpr(Name, Filter)) return true;
  for (const auto& C : CalcFields)
    if (QuotedNameExistsInExpr(Name, C->Expression)) return true;
  return false;
}

bool TReportData::DependsOnField(std::string_view Name) const {
  for (const auto& S : Sources)
    if (FieldExistsInExpr(Name, S->Filter)) return true;
  if (FieldExistsInExpr(Name, Filter)) return true;
  for (const auto& C : CalcFields)
    if (FieldExistsInExpr(Name, C->Expression)) return true;
  // The SQL needs a test of its own, because a plain [Name] there does not count as a reference to
  // a form field.
  return FormFieldExistsInExpr(Name, SQL);
}

void TReportData::SaveToStream(std::ostream& Stream) const { SaveReportToStream(*this, Stream); }

void TReportData::LoadFromStream(std::istream& Stream) { LoadReportFromStream(*this, Stream); }

} // namespace kx
