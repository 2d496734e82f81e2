// The record-set lists, and a record set's construction, creation from a
// design (form copy, expressions, children, colouring, create scripts) and
// destruction.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "base/PublicErrors.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/ComponentField.h"
#include "data/DBEngine.h"
#include "data/ScriptPorts.h"
#include "expr/ExprParser.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxProps.h"
#include "model/KxReports.h"
#include "model/KxReportsCopy.h"
#include "model/ReportManager.h"

#include <algorithm>

namespace kx {

// --- TSsRecordSets ---

TSsRecordSet* TSsRecordSets::GetRecordSet(int Index) const {
  // The test is made on the signed value, before the cast to size_t could turn a negative index
  // into a huge one. With three items 0 to 2 pass, while -1 and 3 raise.
  if (Index < 0 || Index >= Count())
    throw EListError("Record set index out of range: " + std::to_string(Index));
  return FItems[size_t(Index)].get();
}

// Growing the vector moves the owning pointers, not the record sets, so the returned pointer stays
// good until the item is taken out or freed.
TSsRecordSet* TSsRecordSets::Add(std::unique_ptr<TSsRecordSet> RecordSet) {
  FItems.push_back(std::move(RecordSet));
  return FItems.back().get();
}

// Looks at this list only, not at the children of its items. Query record sets have no form of
// their own and are passed over.
TSsRecordSet* TSsRecordSets::FindForm(int32_t FormId) const {
  for (const auto& R : FItems)
    if (R->OwnForm() && R->OwnForm()->Id == FormId) return R.get();
  return nullptr;
}

TSsRecordSet* TSsRecordSets::FindFormByName(std::string_view Name) const {
  for (const auto& R : FItems)
    if (R->OwnForm() && Utf8CompareText(R->OwnForm()->FormCaption, Name) == 0) return R.get();
  return nullptr;
}

TSsRecordSet* TSsRecordSets::FindQuery(int32_t QueryId) const {
  for (const auto& R : FItems)
    if (R->Report() && R->Report()->Id == QueryId) return R.get();
  return nullptr;
}

TSsRecordSet* TSsRecordSets::FindQueryByName(std::string_view Name) const {
  for (const auto& R : FItems)
    if (R->Report() && Utf8CompareText(R->Report()->Name, Name) == 0) return R.get();
  return nullptr;
}

void TSsRecordSets::DeleteRecordSet(TSsRecordSet* RecordSet) {
  std::unique_ptr<TSsRecordSet> Gone;
  std::exception_ptr Failure = TakeOut(RecordSet, Gone);
  // Freed before the error is passed on, so a failing event handler cannot keep the record set
  // alive.
  Gone.reset();
  if (Failure) std::rethrow_exception(Failure);
}

std::unique_ptr<TSsRecordSet> TSsRecordSets::ExtractRecordSet(TSsRecordSet* RecordSet) {
  std::unique_ptr<TSsRecordSet> Gone;
  std::exception_ptr Failure = TakeOut(RecordSet, Gone);
  if (Failure) {
    // The record set is out of the list: it goes now, then the error.
    Gone.reset();
    std::rethrow_exception(Failure);
  }
  return Gone;
}

// Null means either no error or not listed; the caller tells the two apart by whether Gone was
// filled.
std::exception_ptr TSsRecordSets::TakeOut(TSsRecordSet* RecordSet,
                                          std::unique_ptr<TSsRecordSet>& Gone) {
  // A lambda because the search runs twice: an event handler may add or remove items, which would
  // invalidate an iterator kept from before. It compares addresses only, so a pointer that is not
  // in the list is never dereferenced.
  auto Listed = [&] {
    return std::find_if(FItems.begin(), FItems.end(),
                        [&](const auto& P) { return P.get() == RecordSet; });
  };
  if (Listed() == FItems.end()) return nullptr;
  std::exception_ptr Failure;
  if (TkxForm* Fm = RecordSet->OwnForm()) {
    try {
      if (Fm->OnDestroy) Fm->OnDestroy(Fm);
    } catch (...) {
      Failure = std::current_exception();
    }
    try {
      TSession& S = RecordSet->Session();
      if (S.OnDestroyForm) S.OnDestroyForm(S, *Fm);
    } catch (...) {
      // Each event has its own try, so the session's event still runs after the form's has failed.
      // Only the first error is kept for the caller.
      if (!Failure) Failure = std::current_exception();
    }
  }
  // Whatever the events did, the record set leaves the list.
  if (auto It = Listed(); It != FItems.end()) {
    Gone = std::move(*It);
    FItems.erase(It);
  }
  return Failure;
}

bool TSsRecordSets::Delete(const TSsRecordSet* RecordSet) {
  auto It = std::find_if(FItems.begin(), FItems.end(),
                         [&](const auto& P) { return P.get() == RecordSet; });
  if (It == FItems.end()) return false;
  // Out of the list before it is freed: its destructor may look at the list.
  std::unique_ptr<TSsRecordSet> Gone = std::move(*It);
  FItems.erase(It);
  return true;
}

void TSsRecordSets::Clear() {
  // Each record set is popped before Gone frees it at the end of the turn, so a destructor that
  // looks at the list no longer finds its own entry.
  while (!FItems.empty()) {
    std::unique_ptr<TSsRecordSet> Gone = std::move(FItems.back());
    FItems.pop_back();
  }
}

// --- construction ---

TSsRecordSet::TSsRecordSet(TSession& ASession, TSsRecordSet* AParent)
    : FSession(&ASession), FParent(AParent), FForms(std::make_unique<TSsRecordSets>()),
      FQueries(std::make_unique<TSsRecordSets>()), FAlive(this, [](TSsRecordSet*) {}) {
  FDataSet = std::make_unique<TkxDataSet>();
  FDataSet->SetPacketRecords(100);
  FDataSet->RecordSet = this;
  FSession->DBase().AttachDataSet(*FDataSet);
  // The view keeps pointing at the dataset, so the destructor unbinds it before the dataset is
  // freed.
  FDataView.Bind(FDataSet.get());
  SetEvents();
  Runner = MakeRunScript(ASession);
}

TSsRecordSet::TSsRecordSet()
    : FSession(nullptr), FParent(nullptr), FForms(std::make_unique<TSsRecordSets>()),
      FQueries(std::make_unique<TSsRecordSets>()), FAlive(this, [](TSsRecordSet*) {}) {}

Variant TSsRecordSet::GetComponentFieldValue(const TkxComponent& Component) {
  if (!FDataSet) throw EInvalidOperation("The record set has no dataset");
  return kx::GetComponentFieldValue(*FDataSet, Component);
}

TSsRecordSet::~TSsRecordSet() {
  // Weak handles (custom filter forms, callers) see it gone from here on.
  FAlive.reset();
  // Sub-forms run their scripts from the main form's destructor, while the whole tree still
  // exists; their own destructors skip this step. The last sub-form goes first and the main form
  // last: with sub-forms A and B the order is B, A, main.
  if (OwnsForm && FForm && !FForm->IsSubForm()) {
    for (int I = FForms->Count() - 1; I >= 0; --I)
      FForms->GetRecordSet(I)->RunDestroyScripts();
    RunDestroyScripts();
  }
  ActionRunner.reset();
  Runner.reset();
  // These lists hold bare pointers to fields, labels and child record sets, so they are emptied
  // before anything they point at is freed. The same goes for the expressions and Fields below,
  // which refer to components of the form copy.
  ChangedQueries.Clear();
  ChangedForms.Clear();
  ChangedLabels.Clear();
  ChangedFields.Clear();
  ChangedProps.Clear();
  LabelExprs.clear();
  FieldExprs.clear();
  FColoring.Clear();
  Fields.clear();
  FRowsView.Bind(nullptr);
  FRowsCopy.reset();
  FDataView.Bind(nullptr);
  FDataSet.reset();
  FQueries.reset();
  FForms.reset();
  // The children are gone: no grid of the copy may point at them any more.
  FOwnedForm.reset();
  FOwnedReport.reset();
}

// Called from the destructor, where an escaping exception would end the process. Every step is
// guarded separately, so a dataset that fails to close does not stop the script. The queries and
// the own dataset are closed before FORM_DESTROY runs.
void TSsRecordSet::RunDestroyScripts() noexcept {
  for (int I = 0; I < FQueries->Count(); ++I) {
    try {
      FQueries->GetRecordSet(I)->Data().Close();
    } catch (...) {
    }
  }
  try {
    FDataSet->Close();
  } catch (...) {
  }
  try {
    Variant Result;
    if (Runner) Runner->TryRunProc("FORM_DESTROY", {}, Result);
  } catch (...) {
  }
}

// --- what it is ---

TkxForm* TSsRecordSet::GetForm() const {
  // Goes up one level only: a query record set has no FForm and so answers with the form it sits
  // on.
  if (FForm) return FForm;
  return FParent ? FParent->FForm : nullptr;
}

TkxForm& TSsRecordSet::FormRef() {
  TkxForm* Fm = GetForm();
  if (!Fm) throw EInvalidOperation("The record set has no form");
  return *Fm;
}

bool TSsRecordSet::IsMainForm() const {
  return FForm && !FReportData && FForm->PId == 0;
}

std::weak_ptr<TSsRecordSet> TSsRecordSet::SelfHandle() const {
  return FAlive;
}

std::weak_ptr<IFormRecordSet> TSsRecordSet::Handle() {
  // The handle shares FAlive's count but points at the IFormRecordSet base. FAlive's deleter does
  // nothing, so locking a handle does not keep the record set alive, and a locked one must not be
  // held across code that may free it.
  if (!FAlive) return {};
  return std::shared_ptr<IFormRecordSet>(FAlive, static_cast<IFormRecordSet*>(this));
}

TColoringList* TSsRecordSet::ColoringRules() const {
  // The query design comes first, so a record set with a report never uses form rules.
  if (FReportData) return &FReportData->Coloring;
  return FForm ? &FForm->Coloring : nullptr;
}

TSsRecordSet* TSsRecordSet::FindRecordSetByName(std::string_view Name) {
  // The own names win over children with the same name, and sub-forms win over queries. Queries
  // that belong to a sub-form are not searched.
  if (FForm && Utf8CompareText(FForm->FormCaption, Name) == 0) return this;
  if (FReportData && Utf8CompareText(FReportData->Name, Name) == 0) return this;
  if (TSsRecordSet* R = FForms->FindFormByName(Name)) return R;
  return FQueries->FindQueryByName(Name);
}

void TSsRecordSet::AddMsg(std::string_view Text, int64_t Obj) {
  if (!FForm || FSharedForm) return;
  // Msgs is shown as HTML: what the record set writes may quote typed values.
  FForm->Msgs.AddObject(StrToHtml(Text, true), reinterpret_cast<void*>(static_cast<intptr_t>(Obj)));
}

// --- creation ---

void TSsRecordSet::InitForm(const TkxForm& DesignForm) {
  TMetaData* Meta = FSession->MetaData();
  if (!Meta) throw EInvalidOperation("The session has no loaded design");
  OwnsForm = true;
  FOwnedForm = Meta->CreateForm(DesignForm.Id);
  FForm = FOwnedForm.get();
  ApplyTabVisibility(Meta->UserMan(), FSession->RoleId, *FForm);
  FForm->RecordSet = this;
  ParseExpressions();

  const TFormManager& Forms = Meta->FormMan();
  // Only a form with PId 0 makes sub-form children, so the recursion through InitForm ends one
  // level down; a sub-form still gets its own queries below.
  if (FForm->PId == 0) {
    for (TkxGrid* G : FForm->GetSubFormGrids()) {
      const TkxForm* Sub = Forms.FindForm(G->Id);
      if (!Sub) continue; // a grid of a sub-form the design no longer has
      auto Child = std::make_unique<TSsRecordSet>(*FSession, this);
      // The child is completed before it joins the list. If this raises, the unique_ptr frees it
      // and no half-made child is left in FForms.
      Child->InitForm(*Sub);
      FForms->Add(std::move(Child));
    }
  }
  for (TkxQueryGrid* G : FForm->GetQueryGrids()) {
    const TReportData* Design = Meta->ReportMan().FindReport(G->Id);
    if (!Design) continue; // a grid of a query the design no longer has
    auto Child = std::make_unique<TSsRecordSet>(*FSession, this);
    Child->SetQueryGrid(G);
    G->RecordSet = Child.get();
    Child->InitQuery(*Design);
    FQueries->Add(std::move(Child));
  }
  ParseColoring();
  // Create scripts wait until the whole tree is built, so the main form's script can already reach
  // its sub-forms and queries. The main form runs first, then the sub-forms in list order; a
  // sub-form's own InitForm skips this.
  if (FForm->PId == 0) {
    RunFormCreate(*this);
    for (int I = 0; I < FForms->Count(); ++I)
      RunFormCreate(*FForms->GetRecordSet(I));
  }
  // Comes after the create scripts, so the main form's controls are not yet hooked while those
  // run. Sub-form controls already are, since each child's InitForm finished earlier.
  HookControls();
}

void TSsRecordSet::ParseExpressions() {
  Fields = FForm->GetFieldsInTabOrder();
  TExpressionBuilder Builder;
  Builder.RecordSet = this;
  Builder.SkipLabels = true;
  for (TkxField* F : FForm->GetCalcFields()) {
    auto D = std::make_unique<TExprData>();
    D->Component = F;
    D->ExprText = GetExpression(F);
    try {
      D->Expr = Builder.Build(D->ExprText);
    } catch (const std::exception& E) {
      // A bad expression costs only itself: its text goes to the form's messages with the field's
      // Id, the field gets no entry in FieldExprs, and the loop moves on.
      AddMsg(PublicErrorText(E), F->Id);
      continue;
    }
    if (D->Expr) FieldExprs.push_back(std::move(D));
  }
  Builder.SkipLabels = false;
  for (TkxLabel* L : FForm->GetCalcLabels()) {
    auto D = std::make_unique<TExprData>();
    D->Label = L;
    D->ExprText = L->Expression;
    try {
      D->Expr = Builder.Build(D->ExprText);
    } catch (const std::exception& E) {
      AddMsg(PublicErrorText(E));
      continue;
    }
    if (D->Expr) LabelExprs.push_back(std::move(D));
  }
}

void TSsRecordSet::HookControls() {
  for (const auto& C : FForm->ComponentList()) {
    auto* Ctl = ComponentCast<TkxControl>(C.get());
    if (!Ctl) continue;
    // The fonts first: taking a design's font is no change to send.
    if (auto* G = ComponentCast<TkxQueryGrid>(Ctl)) {
      // Relies on the query children being in FQueries already, which is why InitForm hooks the
      // controls last. A grid whose query is missing keeps its own font.
      if (TSsRecordSet* Q = FQueries->FindQuery(G->Id); Q && Q->Report())
        G->SetFont(Q->Report()->Grid.Font);
    } else if (auto* SG = ComponentCast<TkxGrid>(Ctl); SG && SG->Id > 0) {
      if (TSsRecordSet* Sub = FForms->FindForm(SG->Id); Sub && Sub->OwnForm()->Grid)
        SG->SetFont(Sub->OwnForm()->Grid->Font());
    }
    Ctl->SetOnPropertyChange(this);
  }
}

void TSsRecordSet::RunFormCreate(TSsRecordSet& RS) {
  TkxForm& Fm = *RS.FForm;
  TSession& S = *RS.FSession;
  // One try covers the script, the session's event and the form's action list, in that order, so
  // an exception in one skips those after it. A missing module or a failed LoadBin is no
  // exception, and the later two still run.
  try {
    if (TScriptData* Module = S.GetScriptMan().FindScriptByFmId(Fm.Id)) {
      RS.Runner->Script = Module;
      if (RS.Runner->LoadBin()) {
        RS.Runner->BindVars();
        RS.Runner->BindForm(RS);
        Variant Result;
        RS.Runner->TryRunProc("FORM_CREATE", {}, Result);
      }
    }
    if (S.OnCreateForm) S.OnCreateForm(S, Fm);
    Variant Result;
    RunActions(Result, Fm.ActionOnCreate, RS);
  } catch (const std::exception& E) {
    // Creation goes on: the record page shows what failed.
    std::optional<std::string> Script = ScriptErrorText(E);
    RS.AddMsg(Script ? *Script : PublicErrorText(E));
  }
}

void TSsRecordSet::InitQuery(const TReportData& QueryDesign) {
  OwnsReport = true;
  // Object by object, not through the stored XML (which would lose raw
  // attribute texts holding a double quote).
  FOwnedReport = CopyReportData(QueryDesign);
  // FForm stays null in a query record set, which is what makes GetForm fall back to the parent's
  // form.
  FOwnedReport->Session = FSession;
  FOwnedReport->SessionForms = &FSession->GetFormMan();
  FReportData = FOwnedReport.get();
  ParseColoring();
}

// Neither object is owned: OwnsForm stays false, so the destructor runs no destroy scripts and
// frees neither. Both must outlive this record set. Without a "QGrid" control the query child is
// still made, with a null grid.
void TSsRecordSet::InitReport(TkxForm& AForm, TReportData& AReportData) {
  FForm = &AForm;
  Fields = FForm->GetFieldsInTabOrder();
  auto Child = std::make_unique<TSsRecordSet>(*FSession, this);
  Child->FReportData = &AReportData;
  auto* Grid = ComponentCast<TkxQueryGrid>(FForm->FindControlByName("QGrid"));
  Child->SetQueryGrid(Grid);
  if (Grid) Grid->RecordSet = Child.get();
  FQueries->Add(std::move(Child));
}

void TSsRecordSet::InitTemporary(const TkxForm& DesignForm) {
  // Only read: other sessions read the same design form at the same time.
  FForm = const_cast<TkxForm*>(&DesignForm);
  // This flag makes AddMsg do nothing, which keeps messages out of the shared design form.
  FSharedForm = true;
  Fields = FForm->GetFieldsInTabOrder();
  ParseColoring();
}

void TSsRecordSet::SetQueryGrid(TkxQueryGrid* Grid) {
  if (FQueryGrid != Grid) FQueryGrid = Grid;
  // A grid with manual refresh is not opened along with the form; it waits until something sets
  // the flag again. No branch here turns the flag back on, so a null or ordinary grid leaves it as
  // it was.
  if (Grid && Grid->ManualRefresh) FNeedOpen = false;
}

void TSsRecordSet::ParseColoring() {
  TColoringList* Rules = ColoringRules();
  if (!Rules) {
    // Drops trees left from an earlier parse, so none outlive their rules.
    FColoring.Clear();
    return;
  }
  // The last argument is true only for a sub-form's own record set, and false for a query even
  // when it sits on a sub-form.
  FColoring.Parse(*Rules, *this, FForm && !FReportData && FForm->IsSubForm());
}

} // namespace kx
