/*
 * Builds, copies and searches a form, and carries out the operations its scripts call. Look-ups
 * and lists walk the control tree through a few templates at the top, while the two tab-order
 * lists sort the flat component list by a text key. Script operations reach data through the
 * form's record set: RS() throws on a design form, which has none, and Requery() also opens a
 * sub-form's set on first use. Main-form operations such as Open, Close, Refresh and Print call
 * CheckMainForm first and throw on a sub-form. A main form is not opened by Requery(), so a script
 * has to call Open or one of the OpenRecord calls before it works with rows.
 */
#include "model/KxForm.h"

#include "base/AppPaths.h"
#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "model/ComponentCast.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxProps.h"
#include "model/ModelMessages.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace kx {

namespace {

// Visits every control below W depth first in Controls order, a container
// before its children; stops when Visit returns true.
template <class Fn>
bool WalkControls(const TkxWinControl& W, Fn&& Visit) {
  for (TkxControl* C : W.ControlList()) {
    if (Visit(C)) return true;
    if (auto* Sub = ComponentCast<TkxWinControl>(C))
      if (WalkControls(*Sub, Visit)) return true;
  }
  // A false result means the whole subtree was visited; the recursive call above relies on it to
  // go on with the next sibling.
  return false;
}

// Returns the first control of class T that satisfies P, in the order of WalkControls, or null. A
// match nested in an early container therefore wins over a later one directly on the form.
template <class T, class Pred>
T* FindFirst(const TkxWinControl& W, Pred&& P) {
  T* Result = nullptr;
  WalkControls(W, [&](TkxControl* C) {
    auto* X = ComponentCast<T>(C);
    if (!X || !P(*X)) return false;
    Result = X;
    return true;
  });
  return Result;
}

// Gathers all matches in the order of WalkControls. The visitor returns false even on a match,
// because true would end the walk after the first hit.
template <class T, class Pred>
std::vector<T*> Collect(const TkxWinControl& W, Pred&& P) {
  std::vector<T*> Result;
  WalkControls(W, [&](TkxControl* C) {
    auto* X = ComponentCast<T>(C);
    if (X && P(*X)) Result.push_back(X);
    return false;
  });
  return Result;
}

// A vector of T* does not convert to a vector of const T*, so the const overloads of the list
// methods copy the pointers into a new vector here.
template <class T>
std::vector<const T*> AsConst(const std::vector<T*>& V) {
  return std::vector<const T*>(V.begin(), V.end());
}

auto Any = [](const auto&) { return true; };

// One level of a tab key. A tab sheet counts by its position among its parent's controls, not by
// TabOrder, and 0 without a parent; with ImagesLast an image field counts as 999, behind siblings
// of lower order.
std::string LevelKey(const TkxControl& C, bool ImagesLast) {
  int32_t N = C.TabOrder;
  if (ComponentCast<const TkxTabSheet>(&C))
    N = C.Parent() ? C.Parent()->ControlList().IndexOf(&C) : 0;
  else if (ImagesLast && ComponentCast<const TkxDBImage>(&C))
    N = 999;
  // FillZeros(N, 3) of a whole number, without the trip through a double.
  std::string Key = std::to_string(N);
  // Padding makes text order agree with number order for 0 to 999: 7 gives "007" and 12 gives
  // "012", whereas the bare "12" would sort before "7".
  if (Key.size() < 3) Key.insert(0, 3 - Key.size(), '0');
  return Key;
}

// The tab path of a control: three digits per level from the form down.
std::string TabKey(const TkxForm& Form, const TkxControl& C, bool ImagesLast) {
  // The parent's key goes in front, so a container's contents stay together when sorted. A field
  // with TabOrder 4 in a panel with TabOrder 2 gets "002004", which falls between the panel's
  // neighbours "001" and "003".
  std::string Key = LevelKey(C, ImagesLast);
  if (C.Parent() && C.Parent() != &Form) return TabKey(Form, *C.Parent(), ImagesLast) + Key;
  return Key;
}

// Cuts at the last slash of either kind, so "out/bill.docx" gives "bill.docx". A path that ends in
// a slash gives an empty name, which Print takes as no name given.
std::string FileNamePart(std::string_view Path) {
  size_t P = Path.find_last_of("/\\");
  std::string Name(P == std::string_view::npos ? Path : Path.substr(P + 1));
  // A name that would step out of the cache folder is no file name.
  if (Name == "." || Name == "..") Name.clear();
  return Name;
}

} // namespace

// The key of a single level, without the parents in front; images keep their own TabOrder here.
std::string TabOrderKey(const TkxControl& Control) {
  return LevelKey(Control, false);
}

// The filter is tied to its form from the start; the copy constructor has to tie the copied filter
// to the new form in the same way.
TkxForm::TkxForm() : Filter(*this) {}

// Grid and Tree are cloned so that the two forms share neither, and Filter is rebuilt on *this,
// since a plain copy would still refer to Other. RecordSet and the custom filter form are not
// taken over. A member added to the class has to be added to this list too, or copies silently
// start with its default.
TkxForm::TkxForm(const TkxForm& Other)
    : TkxWinControl(Other), ActionOnCreate(Other.ActionOnCreate), ActionResult(Other.ActionResult),
      AutoOpen(Other.AutoOpen), CalcFields(Other.CalcFields), Coloring(Other.Coloring),
      ConfirmCancelEditing(Other.ConfirmCancelEditing), ConfirmSaveRecord(Other.ConfirmSaveRecord),
      CustomFilter(Other.CustomFilter), Msgs(Other.Msgs), Filter(Other.Filter, *this),
      Filters(Other.Filters), FormCaption(Other.FormCaption),
      Grid(Other.Grid ? CloneOf(*Other.Grid) : nullptr),
      Tree(Other.Tree ? CloneOf(*Other.Tree) : nullptr), Id(Other.Id), Index(Other.Index),
      LevelCount(Other.LevelCount), LockMode(Other.LockMode), ParentField(Other.ParentField),
      PId(Other.PId), RecordCaption(Other.RecordCaption), RecordsCaption(Other.RecordsCaption),
      Templates(Other.Templates), UseSelectCondition(Other.UseSelectCondition),
      ViewType(Other.ViewType), OnAfterCancel(Other.OnAfterCancel),
      OnAfterClose(Other.OnAfterClose), OnAfterDelete(Other.OnAfterDelete),
      OnAfterDuplicate(Other.OnAfterDuplicate), OnAfterEdit(Other.OnAfterEdit),
      OnAfterInsert(Other.OnAfterInsert), OnAfterOpen(Other.OnAfterOpen),
      OnAfterPost(Other.OnAfterPost), OnAfterScroll(Other.OnAfterScroll),
      OnBeforeCancel(Other.OnBeforeCancel), OnBeforeClose(Other.OnBeforeClose),
      OnBeforeDelete(Other.OnBeforeDelete), OnBeforeDuplicate(Other.OnBeforeDuplicate),
      OnBeforeEdit(Other.OnBeforeEdit), OnBeforeInsert(Other.OnBeforeInsert),
      OnBeforeOpen(Other.OnBeforeOpen), OnBeforePost(Other.OnBeforePost),
      OnBeforeScroll(Other.OnBeforeScroll), OnDestroy(Other.OnDestroy),
      OnFieldChange(Other.OnFieldChange), OnMsgButtonClick(Other.OnMsgButtonClick),
      OnPrint(Other.OnPrint), OnShowForm(Other.OnShowForm), OnStateChange(Other.OnStateChange),
      OnValidate(Other.OnValidate) {
  // Parameters are added one at a time in their old order. ObjLink is no argument of AddParam, so
  // it is set on the entry that AddParam returns.
  for (int I = 0; I < Other.Params.Count(); ++I) {
    const TParamData& P = Other.Params.GetParams(I);
    Params.AddParam(P.Name, P.Value, P.Obj).ObjLink = P.ObjLink;
  }
  Params.OnGetParam = Other.Params.OnGetParam;
  Params.OnSetParam = Other.Params.OnSetParam;
}

// Grid and Tree go with their members, every owned component with the base.
TkxForm::~TkxForm() = default;

// Copies fewer members than the copy constructor: the event handlers, Params, Grid, Tree,
// CustomFilter and Msgs of this form stay as they are. From a source that is no form only the base
// class's part is taken.
void TkxForm::Assign(const TkxComponent& Source) {
  TkxWinControl::Assign(Source);
  auto* S = ComponentCast<const TkxForm>(&Source);
  if (!S) return;
  Id = S->Id;
  PId = S->PId;
  FormCaption = S->FormCaption;
  RecordCaption = S->RecordCaption;
  RecordsCaption = S->RecordsCaption;
  CalcFields.Assign(S->CalcFields);
  Templates.Assign(S->Templates);
  Filters.Assign(S->Filters);
  Coloring.Assign(S->Coloring);
  ParentField = S->ParentField;
  LevelCount = S->LevelCount;
  ViewType = S->ViewType;
  AutoOpen = S->AutoOpen;
  Index = S->Index;
  ConfirmSaveRecord = S->ConfirmSaveRecord;
  ConfirmCancelEditing = S->ConfirmCancelEditing;
  ActionOnCreate = S->ActionOnCreate;
}

// Moves the controls named "Grid" and "Tree" out of the form's components into the members of
// those names. When one is not found, the member keeps what it held.
void TkxForm::ExtractGridAndTree() {
  auto Take = [this](std::string_view Name, bool GridOnly) -> std::unique_ptr<TkxComponent> {
    // The name has to match exactly, upper and lower case included. A control called "Grid" of
    // another class stays where it is, which is also what makes the static_cast to TkxGrid below
    // valid; the tree may be of any class.
    TkxControl* C = FindControlByName(Name);
    if (!C || (GridOnly && !ComponentCast<TkxGrid>(C))) return nullptr;
    return ExtractComponent(C);
  };
  if (auto G = Take("Grid", true)) Grid.reset(static_cast<TkxGrid*>(G.release()));
  if (auto T = Take("Tree", false)) Tree = std::move(T);
}

// --- look-ups ---

TkxField* TkxForm::FindById(int32_t AId) {
  return FindFirst<TkxField>(*this, [AId](const TkxField& F) { return F.Id == AId; });
}
const TkxField* TkxForm::FindById(int32_t AId) const {
  // Casting const away lets both overloads share one search. The search changes nothing, and the
  // result is const again for the caller; the other const look-ups and lists work the same way.
  return const_cast<TkxForm*>(this)->FindById(AId);
}

TkxField* TkxForm::FindByFieldName(std::string_view Name) {
  return FindFirst<TkxField>(*this,
                             [Name](const TkxField& F) { return Utf8SameText(F.FieldName, Name); });
}
const TkxField* TkxForm::FindByFieldName(std::string_view Name) const {
  return const_cast<TkxForm*>(this)->FindByFieldName(Name);
}

// Unless AnyLabel is set, labels without an expression are passed over and the search goes on, so
// a plain label cannot hide a calculated one with the same field name.
TkxLabel* TkxForm::FindLabelByFieldName(std::string_view Name, bool AnyLabel) {
  return FindFirst<TkxLabel>(*this, [&](const TkxLabel& L) {
    return Utf8SameText(L.FieldName, Name) && (AnyLabel || !L.Expression.empty());
  });
}
const TkxLabel* TkxForm::FindLabelByFieldName(std::string_view Name, bool AnyLabel) const {
  return const_cast<TkxForm*>(this)->FindLabelByFieldName(Name, AnyLabel);
}

TkxGrid* TkxForm::FindGrid(int32_t AId) {
  return FindFirst<TkxGrid>(*this, [AId](const TkxGrid& G) { return G.Id == AId; });
}
const TkxGrid* TkxForm::FindGrid(int32_t AId) const {
  return const_cast<TkxForm*>(this)->FindGrid(AId);
}

TkxQueryGrid* TkxForm::FindQueryGrid(int32_t AId) {
  return FindFirst<TkxQueryGrid>(*this, [AId](const TkxQueryGrid& G) { return G.Id == AId; });
}
const TkxQueryGrid* TkxForm::FindQueryGrid(int32_t AId) const {
  return const_cast<TkxForm*>(this)->FindQueryGrid(AId);
}

// Pivot grids are looked up by component name, unlike the other grids, which are found by Id.
TkxPivotGrid* TkxForm::FindPivotGrid(std::string_view AName) {
  return FindFirst<TkxPivotGrid>(
      *this, [AName](const TkxPivotGrid& G) { return SameText(G.Name, AName); });
}
const TkxPivotGrid* TkxForm::FindPivotGrid(std::string_view AName) const {
  return const_cast<TkxForm*>(this)->FindPivotGrid(AName);
}

TkxControl* TkxForm::FindControlByName(std::string_view AName) {
  return FindFirst<TkxControl>(*this, [AName](const TkxControl& C) { return C.Name == AName; });
}
const TkxControl* TkxForm::FindControlByName(std::string_view AName) const {
  return const_cast<TkxForm*>(this)->FindControlByName(AName);
}

// Gives 0 when no parent field is set and also when its id matches no field of the form.
int32_t TkxForm::GetParentFieldSourceFId() const {
  if (ParentField == 0) return 0;
  const TkxField* F = FindById(ParentField);
  return F ? GetSourceFId(F) : 0;
}

// --- lists ---

std::vector<TkxField*> TkxForm::GetFields() {
  return Collect<TkxField>(*this, Any);
}
std::vector<const TkxField*> TkxForm::GetFields() const {
  return AsConst(const_cast<TkxForm*>(this)->GetFields());
}

// Replaces the contents of List and attaches to each name a pointer to its field, so the list is
// of use only as long as the fields exist.
void TkxForm::GetFieldNames(TStringList& List) const {
  List.Clear();
  for (TkxField* F : Collect<TkxField>(*this, Any))
    List.AddObject(F->FieldName, F);
}

// An expression of blanks alone counts as none, here and in GetCalcLabels. FindLabelByFieldName
// tests the untrimmed text instead.
std::vector<TkxField*> TkxForm::GetCalcFields() {
  return Collect<TkxField>(*this,
                           [](const TkxField& F) { return !Trim(GetExpression(&F)).empty(); });
}
std::vector<const TkxField*> TkxForm::GetCalcFields() const {
  return AsConst(const_cast<TkxForm*>(this)->GetCalcFields());
}

std::vector<TkxLabel*> TkxForm::GetCalcLabels() {
  return Collect<TkxLabel>(*this, [](const TkxLabel& L) { return !Trim(L.Expression).empty(); });
}
std::vector<const TkxLabel*> TkxForm::GetCalcLabels() const {
  return AsConst(const_cast<TkxForm*>(this)->GetCalcLabels());
}

// A grid with Id 0 stands for no sub-form and is left out.
std::vector<TkxGrid*> TkxForm::GetSubFormGrids() {
  return Collect<TkxGrid>(*this, [](const TkxGrid& G) { return G.Id != 0; });
}
std::vector<const TkxGrid*> TkxForm::GetSubFormGrids() const {
  return AsConst(const_cast<TkxForm*>(this)->GetSubFormGrids());
}

// The search runs over the common base class, so both kinds come out mixed in control order; grids
// of other classes derived from it are filtered out.
std::vector<TkxCustomGrid*> TkxForm::GetGridsAndQueryGrids() {
  return Collect<TkxCustomGrid>(*this, [](const TkxCustomGrid& G) {
    return ComponentCast<const TkxGrid>(&G) || ComponentCast<const TkxQueryGrid>(&G);
  });
}
std::vector<const TkxCustomGrid*> TkxForm::GetGridsAndQueryGrids() const {
  return AsConst(const_cast<TkxForm*>(this)->GetGridsAndQueryGrids());
}

std::vector<TkxQueryGrid*> TkxForm::GetQueryGrids() {
  return Collect<TkxQueryGrid>(*this, Any);
}
std::vector<const TkxQueryGrid*> TkxForm::GetQueryGrids() const {
  return AsConst(const_cast<TkxForm*>(this)->GetQueryGrids());
}

std::vector<TkxPivotGrid*> TkxForm::GetPivotGrids() {
  return Collect<TkxPivotGrid>(*this, Any);
}
std::vector<const TkxPivotGrid*> TkxForm::GetPivotGrids() const {
  return AsConst(const_cast<TkxForm*>(this)->GetPivotGrids());
}

std::vector<TkxControl*> TkxForm::GetTabStopControls() {
  // Controls of equal keys all stay, in creation order: keeping one per key
  // left a field no keyboard could reach when two siblings shared a TabOrder
  // (a required one among them, say).
  std::vector<std::pair<std::string, TkxControl*>> Keyed;
  for (auto& C : ComponentList()) {
    auto* Ctl = ComponentCast<TkxControl>(C.get());
    if (!Ctl || !Ctl->TabStop) continue;
    // Other controls with TabStop set, such as containers, take no place of their own in the
    // order; their position still counts through the keys of what they contain.
    if (!ComponentCast<TkxField>(Ctl) && !ComponentCast<TkxButton>(Ctl)) continue;
    Keyed.emplace_back(TabKey(*this, *Ctl, false), Ctl);
  }
  // The sort has to be stable, as it is what leaves controls with equal keys in creation order.
  std::stable_sort(Keyed.begin(), Keyed.end(), [](auto& A, auto& B) { return A.first < B.first; });
  std::vector<TkxControl*> Result;
  for (auto& [Key, Ctl] : Keyed)
    Result.push_back(Ctl);
  return Result;
}
std::vector<const TkxControl*> TkxForm::GetTabStopControls() const {
  return AsConst(const_cast<TkxForm*>(this)->GetTabStopControls());
}

// Unlike GetTabStopControls, this takes fields whose TabStop is off as well, leaves buttons out,
// and puts images behind their siblings.
std::vector<TkxField*> TkxForm::GetFieldsInTabOrder() {
  std::vector<std::pair<std::string, TkxField*>> Keyed;
  for (auto& C : ComponentList())
    if (auto* F = ComponentCast<TkxField>(C.get())) Keyed.emplace_back(TabKey(*this, *F, true), F);
  std::stable_sort(Keyed.begin(), Keyed.end(), [](auto& A, auto& B) { return A.first < B.first; });
  std::vector<TkxField*> Result;
  for (auto& [Key, F] : Keyed)
    Result.push_back(F);
  return Result;
}
std::vector<const TkxField*> TkxForm::GetFieldsInTabOrder() const {
  return AsConst(const_cast<TkxForm*>(this)->GetFieldsInTabOrder());
}

std::string TkxForm::GetRecordsCaption() const {
  return RecordsCaption.empty() ? FormCaption : RecordsCaption;
}

// Falls back in steps: RecordCaption, then RecordsCaption, then FormCaption.
std::string TkxForm::GetRecordCaption() const {
  return RecordCaption.empty() ? GetRecordsCaption() : RecordCaption;
}

// The handler may change Value and Accept through the references. Without a handler both keep what
// the caller put in them.
void TkxForm::DoPrint(TPrintActionType Action, const std::string& SourceName,
                      const std::string& FieldName, std::string& Value, bool& Accept) {
  if (OnPrint) OnPrint(this, Action, SourceName, FieldName, Value, Accept);
}

// --- script operations ---

IFormRecordSet& TkxForm::RS() const {
  if (!RecordSet)
    throw Exception("Form " + IntToStr(Id) + " (" + FormCaption +
                    "): a design form has no record set");
  return *RecordSet;
}

void TkxForm::CheckMainForm() const {
  if (IsSubForm()) throw Exception(Format(rsinvalidmethotcall.Text(), {FormCaption}));
}

// A sub-form's rows are loaded when first needed: while its record set reports NeedOpen, the next
// operation that comes through here opens it. For a main form the set is returned as it is.
IFormRecordSet& TkxForm::Requery() {
  IFormRecordSet& R = RS();
  if (IsSubForm() && R.NeedOpen()) R.Open();
  return R;
}

// For a sub-form: whether the parent record is being edited or inserted,
// the only time a script may change the sub-form's rows.
bool TkxForm::ParentIsEditing() {
  IFormRecordSet* Parent = RS().ParentRecordSet();
  if (!Parent) return false;
  TDataSetState St = Parent->DataSet().State();
  return St == dsEdit || St == dsInsert;
}

TkxField& TkxForm::FieldOrRaise(std::string_view FieldName) {
  TkxField* F = FindByFieldName(FieldName);
  if (!F) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
  return *F;
}

TAccessStatus TkxForm::Append() {
  TAccessStatus S = CanAppend();
  if (IsSubForm() && !ParentIsEditing()) return S;
  Requery().Append();
  return asOk;
}

TAccessStatus TkxForm::Insert() {
  TAccessStatus S = CanAppend();
  if (IsSubForm() && !ParentIsEditing()) return S;
  IFormRecordSet& R = Requery();
  // A new sub-form row is always appended, even when the script asks for an insert; only a main
  // form passes the insert on.
  if (IsSubForm())
    R.Append();
  else
    R.Insert();
  return asOk;
}

TAccessStatus TkxForm::Edit() {
  TAccessStatus S = CanEdit();
  if (IsSubForm() && !ParentIsEditing()) return S;
  RS().Edit();
  return asOk;
}

TAccessStatus TkxForm::Delete() {
  TAccessStatus S = CanDelete();
  if (IsSubForm() && !ParentIsEditing()) return S;
  if (S == asDeleted || S == asHasRef) return S;
  return RS().Delete();
}

void TkxForm::Post() {
  Requery().Post();
}
void TkxForm::Cancel() {
  Requery().Cancel();
}

// Closing comes first so that Open loads the rows anew. On a design form Close already throws,
// through RS().
void TkxForm::Refresh() {
  CheckMainForm();
  Close();
  Open();
}

// The moves and the position queries below go through Requery, so using them on an unopened
// sub-form opens it first.
void TkxForm::MoveFirst() {
  Requery().DataSet().First();
}
void TkxForm::MovePrior() {
  Requery().DataSet().Prior();
}
void TkxForm::MoveNext() {
  Requery().DataSet().Next();
}
void TkxForm::MoveLast() {
  Requery().DataSet().Last();
}
void TkxForm::MoveBy(int32_t Distance) {
  Requery().DataSet().MoveBy(Distance);
}

void TkxForm::MoveTo(int32_t aRecNo) {
  IDataSetPort& DS = Requery().DataSet();
  DS.MoveTo(aRecNo);
}

bool TkxForm::Bof() {
  return Requery().DataSet().Bof();
}
bool TkxForm::Eof() {
  return Requery().DataSet().Eof();
}
int32_t TkxForm::RecNo() {
  return Requery().DataSet().RecNo();
}
int64_t TkxForm::RecId() {
  return Requery().GetRecId();
}
int32_t TkxForm::RecordCount() {
  return Requery().DataSet().RecordCount();
}

// Fills a template and returns the path meant for the document, whether or not anything was
// written; what the print reports is in Errs, which is emptied beforehand. A bad template name
// throws before any output.
std::string TkxForm::Print(const std::string& TemplateName, const std::string& OutFileName,
                           std::string& Errs, bool aOpenFile) {
  CheckMainForm();
  IFormRecordSet& R = Requery();
  ISessionPort& S = R.Session();
  // A script's name stays inside the templates folder.
  const std::string Rel = TemplateRelativePath(TemplateName);
  const std::string Path = S.TemplatesDir() + Rel;
  std::error_code Ec;
  if (Rel.empty() || !std::filesystem::is_regular_file(Path, Ec))
    throw Exception(Format(rstemplatenotfound.Text(), {TemplateName}));
  // The document goes where the template is in its folder (under the name
  // the script asks for, if any): a template of the same file name in
  // another folder prints beside it, not over it.
  const std::string Folder = std::filesystem::path(Rel).parent_path().generic_string();
  // Folders in the script's file name are dropped, so the name cannot choose the place. With the
  // template "sales/bill.docx", the name "x/may.docx" ends up as "sales/may.docx" and an empty
  // name as "sales/bill.docx".
  std::string Name = FileNamePart(OutFileName);
  if (Name.empty()) Name = FileNamePart(Path);
  const std::string Placed = Folder.empty() ? Name : Folder + "/" + Name;
  const std::string OutFile = S.CachePath(false) + Placed;
  Errs.clear();
  // A print that wrote nothing offers no file: the link would lead nowhere.
  const bool Written = R.PrintToTemplate(Path, OutFile, Errs);
  if (aOpenFile && Written) R.SetDocUrl(S.CachePath(true) + PercentEncode(Placed, "/"));
  return OutFile;
}

// Takes field names separated by ";" and searches the dataset by column. For fields with the ids 3
// and 7, "Name;City" becomes "f3;f7". An unknown name throws before the search starts.
bool TkxForm::Locate(std::string_view FieldNames, const Variant& FieldValues,
                     TLocateOptions Options) {
  IFormRecordSet& R = Requery();
  TStringList Names;
  SplitString(FieldNames, ";", Names);
  std::string Columns;
  for (auto& N : Names) {
    if (!Columns.empty()) Columns += ';';
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Columns += "f" + IntToStr(FieldOrRaise(N.Str).Id);
    KX_GCC12_NO_FALSE_RESTRICT_END
  }
  return R.DataSet().Locate(Columns, FieldValues, Options);
}

bool TkxForm::GotoRecord(int64_t aRecId) {
  return Requery().DataSet().Locate("id", Variant(aRecId), 0);
}

TAccessStatus TkxForm::CanAppend() {
  return RS().CanAppend();
}
TAccessStatus TkxForm::CanEdit() {
  return Requery().EditStatus();
}

// The checks run from the record itself to its surroundings: its own status, then whether its
// children may go, then references from elsewhere. The first failure decides the result; the
// reference check applies to main forms only.
TAccessStatus TkxForm::CanDelete() {
  IFormRecordSet& R = Requery();
  TAccessStatus S = R.DeleteStatus();
  if (S != asOk) return S;
  if (!R.CanDeleteChildren()) return asCantDelete;
  if (!IsSubForm() && !R.IsNotReferenced()) return asHasRef;
  return asOk;
}

void TkxForm::Open() {
  CheckMainForm();
  IFormRecordSet& R = RS();
  // NeedOpen is the flag Requery reads as well; it is set before the set is opened.
  R.SetNeedOpen(true);
  R.Open();
}

void TkxForm::OpenRecord(int64_t ARecId) {
  CheckMainForm();
  RS().OpenRecord(ARecId);
}

void TkxForm::OpenRecords(const std::string& AFilter, TkxForm* AForm, bool SelCond) {
  CheckMainForm();
  IFormRecordSet& R = RS();
  // The record set's OpenRecords takes no arguments, so the filter, its form and the condition
  // flag have to be stored first. They stay on the form after the call. RS() is called ahead of
  // them, so a design form throws with nothing changed.
  CustomFilter = AFilter;
  SetCustomFilterForm(AForm);
  UseSelectCondition = SelCond;
  R.OpenRecords();
}

bool TkxForm::Opened() {
  // Uses RS() and not Requery(), since asking whether a sub-form is open must not open it.
  return RS().DataSet().Active();
}

void TkxForm::Close() {
  CheckMainForm();
  RS().Close();
}

bool TkxForm::Validate() {
  return Requery().Validate();
}

// Does the same as FieldOrRaise but with its own error message.
TkxField& TkxForm::FindComponentByFieldName(std::string_view FieldName) {
  TkxField* F = FindByFieldName(FieldName);
  if (!F) throw Exception(Format(rscomponentwithfieldnamenotfound.Text(), {FieldName}));
  return *F;
}

void TkxForm::EnableScrollEvents() {
  RS().EnableScrollEvents();
}
void TkxForm::DisableScrollEvents() {
  RS().DisableScrollEvents();
}
bool TkxForm::ScrollEventsDisabled() {
  return !RS().ScrollEventsEnabled();
}

std::string TkxForm::WhoEdit(int64_t ARecId) {
  CheckMainForm();
  return RS().WhoEdit(ARecId);
}

// Looks for the caption among the sub-forms of the current main form first, then among all forms
// of the session. With main form 5 at record 12, sub-form 8 and ARecId 3 give
// "?fm=5&rec=12&tbl=8&row=3"; another main form 9 gives "?fm=9&rec=3".
void TkxForm::GotoForm(std::string_view AFormName, int64_t ARecId, TGotoOption AGotoOption) {
  IFormRecordSet& R = RS();
  // Called on a sub-form, the search covers its siblings, which belong to the parent's record set.
  IFormRecordSet* M = IsSubForm() ? R.ParentRecordSet() : &R;
  if (!M) throw Exception("Form " + IntToStr(Id) + " (" + FormCaption + "): no parent record set");
  std::string Url;
  for (int I = 0; I < M->SubFormCount(); ++I) {
    const TkxForm& Sub = M->SubForm(I).Form();
    if (!Utf8SameText(Sub.FormCaption, AFormName)) continue;
    Url = "?fm=" + IntToStr(M->Form().Id) + "&rec=" + IntToStr(M->GetRecId()) +
          "&tbl=" + IntToStr(Sub.Id) + "&row=" + IntToStr(ARecId);
    break;
  }
  if (Url.empty()) {
    const TkxForm* Target = R.Session().FindFormByCaption(AFormName);
    if (!Target) throw Exception(Format(rsformnotfound.Text(), {AFormName}));
    // A sub-form of some other main form is refused: its address would need a parent record, and
    // none is known here.
    if (Target->IsSubForm()) throw Exception(Format("Unable go to form [%s].", {AFormName}));
    Url = "?fm=" + IntToStr(Target->Id) + "&rec=" + IntToStr(ARecId);
  }
  R.SetGotoUrl(Url, AGotoOption);
}

void TkxForm::GotoReport(std::string_view AReportName, TGotoOption AGotoOption) {
  int32_t ReportId = 0;
  if (!RS().Session().FindReport(AReportName, ReportId))
    throw Exception(Format(rsreportnotfound.Text(), {AReportName}));
  GotoUrl("?rp=" + IntToStr(ReportId), AGotoOption);
}

void TkxForm::GotoUrl(const std::string& Url, TGotoOption AGotoOption) {
  RS().SetGotoUrl(Url, AGotoOption);
}

void TkxForm::MessageDlg(const std::string& Title, const std::string& Msg, TMsgDlgType MsgType,
                         TMsgDlgButtons Buttons, TMsgButtonClickEvent ClickHandler) {
  RS().ShowMessage(Title, Msg, MsgType, Buttons);
  // Each call replaces the handler of the one before. MsgBox passes nullptr, so a plain message
  // also clears a handler left by an earlier dialog.
  OnMsgButtonClick = std::move(ClickHandler);
}

void TkxForm::MsgBox(const std::string& Title, const std::string& Msg) {
  MessageDlg(Title, Msg, mtWarning, {mbOK}, nullptr);
}

Variant TkxForm::Fields(std::string_view FieldName) {
  return Requery().GetFieldValue(FieldName);
}

// The name is resolved to a field of the form first, so an unknown one throws and nothing is
// written. Fields instead hands the name to the record set as it is.
void TkxForm::SetFields(std::string_view FieldName, const Variant& Value) {
  IFormRecordSet& R = Requery();
  R.SetFieldValue(FieldOrRaise(FieldName), Value);
}

TField* TkxForm::Field(std::string_view FieldName) {
  IFormRecordSet& R = Requery();
  return R.GetField(FieldOrRaise(FieldName));
}

// Null reads as 0, here and in AsF and AsDT, so a script that must tell an empty field from a zero
// has to use Fields.
int64_t TkxForm::AsI(std::string_view FieldName) {
  Variant V = Fields(FieldName);
  return V.IsNull() ? 0 : V.AsInteger();
}

double TkxForm::AsF(std::string_view FieldName) {
  Variant V = Fields(FieldName);
  return V.IsNull() ? 0 : V.AsDouble();
}

TDateTime TkxForm::AsDT(std::string_view FieldName) {
  Variant V = Fields(FieldName);
  return V.IsNull() ? 0 : V.AsDateTime();
}

std::string TkxForm::AsS(std::string_view FieldName) {
  return Fields(FieldName).AsString();
}

Variant TkxForm::OldValues(std::string_view FieldName) {
  IFormRecordSet& R = Requery();
  return R.GetOldValue(FieldOrRaise(FieldName));
}

TDataSetState TkxForm::State() {
  return Requery().DataSet().State();
}
bool TkxForm::Modified() {
  return Requery().DataSet().Modified();
}

// Searches the direct sub-forms by caption and throws when none fits, so the returned reference is
// always valid.
TkxForm& TkxForm::Forms(std::string_view Name) {
  CheckMainForm();
  IFormRecordSet& R = RS();
  for (int I = 0; I < R.SubFormCount(); ++I) {
    TkxForm& Sub = R.SubForm(I).Form();
    if (Utf8SameText(Sub.FormCaption, Name)) return Sub;
  }
  throw Exception(Format(rsformnotfound.Text(), {Name}));
}

TkxForm& TkxForm::FormByIndex(int AIndex) {
  CheckMainForm();
  IFormRecordSet& R = RS();
  if (AIndex < 0 || AIndex >= R.SubFormCount())
    throw EListError("List index (" + IntToStr(AIndex) + ") out of bounds");
  return R.SubForm(AIndex).Form();
}

int TkxForm::FormCount() {
  CheckMainForm();
  return RS().SubFormCount();
}

// Returns null instead of throwing when the form has no parent id, no record set or no parent
// record set, so it may be called on a design form too.
TkxForm* TkxForm::ParentForm() {
  if (PId == 0 || !RecordSet) return nullptr;
  IFormRecordSet* Parent = RecordSet->ParentRecordSet();
  return Parent ? &Parent->Form() : nullptr;
}

TkxQueryGrid* TkxForm::Queries(std::string_view Name) {
  IFormRecordSet& R = RS();
  for (int I = 0; I < R.QueryCount(); ++I) {
    IQueryRecordSet& Q = R.Query(I);
    // The record set knows the query's name, the form its grid, and the id links the two. The
    // result is null when the query exists but no query grid on the form has its id; an unknown
    // name throws.
    if (Utf8SameText(Q.QueryName(), Name)) return FindQueryGrid(Q.QueryId());
  }
  throw Exception(Format(rsquerynotfound.Text(), {Name}));
}

TkxQueryGrid* TkxForm::QueryByIndex(int AIndex) {
  IFormRecordSet& R = RS();
  if (AIndex < 0 || AIndex >= R.QueryCount())
    throw EListError("List index (" + IntToStr(AIndex) + ") out of bounds");
  return FindQueryGrid(R.Query(AIndex).QueryId());
}

int TkxForm::QueryCount() {
  return RS().QueryCount();
}

TkxDBImage& TkxForm::Images(std::string_view FieldName) {
  // Called just for its effect of opening an unopened sub-form; the result is not needed. Files
  // does the same.
  Requery();
  auto* F = ComponentCast<TkxDBImage>(FindByFieldName(FieldName));
  // A field that has the right name but is no image ends here too, with the same message as a
  // missing one.
  if (!F) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
  return *F;
}

TkxFile& TkxForm::Files(std::string_view FieldName) {
  Requery();
  auto* F = ComponentCast<TkxFile>(FindByFieldName(FieldName));
  if (!F) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
  return *F;
}

// The filter form is held through a weak handle to its record set, so null comes back once that
// set is gone. The lock ends with this call: the pointer is good only as long as something else
// keeps the record set.
TkxForm* TkxForm::CustomFilterForm() const {
  std::shared_ptr<IFormRecordSet> Kept = FCustomFilterForm.lock();
  return Kept ? &Kept->Form() : nullptr;
}

// A form without a record set has no handle to keep and clears the reference, just as null does.
void TkxForm::SetCustomFilterForm(TkxForm* AForm) {
  if (AForm && AForm->RecordSet)
    FCustomFilterForm = AForm->RecordSet->Handle();
  else
    FCustomFilterForm.reset();
}

// Accepts the form itself or a component whose owner is a form. It throws in other cases, a design
// form's component included, so callers need no null check.
IFormRecordSet& RecordSetOf(const TkxComponent& C) {
  auto* Fm = ComponentCast<const TkxForm>(&C);
  if (!Fm) Fm = ComponentCast<const TkxForm>(C.Owner());
  if (!Fm || !Fm->RecordSet)
    throw Exception(std::string(C.ClassName()) + " " + C.Name +
                    ": not on a form copy with a record set");
  return *Fm->RecordSet;
}

} // namespace kx
