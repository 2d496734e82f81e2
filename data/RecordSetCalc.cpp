// Calculated fields and labels of a record set: what follows a changed
// field, label, sub-form or query, dependent query grids, and the mass
// calculation. Dependencies are found in the expression texts: a field or
// label named in square brackets, a sub-form or query named in quotes.
// Errors of an evaluation become lines of the form's error list and never
// stop the command; nesting is bounded so expressions that name each other
// end with the loop message.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "base/PublicErrors.h"
#include "base/SysUtils.h"
#include "base/TextScanners.h"
#include "base/Utf8.h"
#include "expr/ExprParser.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"

#include <algorithm>
#include <functional>

namespace kx {

namespace {

constexpr int MaxRecalcDepth = 100;

[[noreturn]] void RaiseLoop(std::string_view Name) {
  throw Exception(Format(rsloopdetectedcalc.Text(), {std::string(Name)}));
}

Variant Evaluate(const TExprData& D) {
  Variant V;
  D.Expr->Calc(V);
  return V;
}

// Raises a counter for a scope and lowers it on every way out.
class TDepth {
public:
  explicit TDepth(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TDepth() { --FCounter; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

private:
  int& FCounter;
};

bool IsManual(const TSsRecordSet& Q) {
  return Q.QueryGrid() && Q.QueryGrid()->ManualRefresh;
}

} // namespace

void TSsRecordSet::RecalcFields(std::string_view FieldName) {
  if (RecalcDepth > MaxRecalcDepth) RaiseLoop(FieldName);
  TDepth Level(RecalcDepth);
  // By index: an evaluation may not change the list, but stays safe if it did.
  for (size_t I = 0; I < FieldExprs.size(); ++I) {
    TExprData& D = *FieldExprs[I];
    auto* C = dynamic_cast<TkxField*>(D.Component);
    if (!C || !FieldExistsInExpr(FieldName, D.ExprText)) continue;
    if (Utf8CompareText(C->FieldName, FieldName) == 0) continue;
    try {
      SetFieldValue(*C, Evaluate(D));
    } catch (const std::exception& E) {
      AddMsg(C->FieldName + ": " + PublicErrorText(E), C->Id);
    }
  }
}

namespace {

// Computes a label when it is not computed yet; an error shows the label's
// own name as its value and goes to the list.
void ComputeLabel(TSsRecordSet& RS, TExprData& D) {
  TkxLabel& L = *D.Label;
  if (!L.Value.IsUnassigned()) return;
  try {
    L.Value = Evaluate(D);
  } catch (const std::exception& E) {
    L.Value = Variant(L.FieldName);
    RS.AddMsg(L.FieldName + ": " + PublicErrorText(E));
  }
}

} // namespace

void TSsRecordSet::RecalcLabels(std::string_view Name) {
  int Counter = 0;
  const std::string Outer(Name);
  std::function<void(const std::string&)> Step = [&](const std::string& Current) {
    if (Counter > MaxRecalcDepth) RaiseLoop(Current);
    ++Counter;
    for (size_t I = 0; I < LabelExprs.size(); ++I) {
      TExprData& D = *LabelExprs[I];
      TkxLabel& L = *D.Label;
      // Every label at the top of a call without a name; below it, only
      // those that name the label just computed (else any two labels would
      // run into the depth limit).
      if (!Current.empty() &&
          (!FieldExistsInExpr(Current, D.ExprText) || Utf8CompareText(L.FieldName, Outer) == 0))
        continue;
      ComputeLabel(*this, D);
      L.SetCaption(ExprValueText(D.Expr.get(), L.Value));
      if (!L.FieldName.empty() && L.FieldName != Current) Step(L.FieldName);
    }
    for (const auto& D : LabelExprs)
      if (!D->Label->Value.IsUnassigned()) ChangedLabels.AddUnique(D->Label);
    --Counter;
  };
  try {
    Step(Outer);
  } catch (const std::exception& E) {
    AddMsg(PublicErrorText(E));
  }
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
  for (size_t I = 0; I < FieldExprs.size(); ++I) {
    TExprData& D = *FieldExprs[I];
    auto* C = dynamic_cast<TkxField*>(D.Component);
    if (!C || (!Name.empty() && !QuotedNameExistsInExpr(Name, D.ExprText))) continue;
    try {
      SetFieldValue(*C, Evaluate(D));
    } catch (const std::exception& E) {
      AddMsg(C->FieldName + ": " + PublicErrorText(E), C->Id);
    }
  }
}

void TSsRecordSet::RecalcLabelsBySource(std::string_view Name) {
  for (size_t I = 0; I < LabelExprs.size(); ++I) {
    TExprData& D = *LabelExprs[I];
    if (!QuotedNameExistsInExpr(Name, D.ExprText)) continue;
    TkxLabel& L = *D.Label;
    ComputeLabel(*this, D);
    L.SetCaption(ExprValueText(D.Expr.get(), L.Value));
    RecalcLabels(L.FieldName);
  }
  for (const auto& D : LabelExprs)
    if (!D->Label->Value.IsUnassigned()) ChangedLabels.AddUnique(D->Label);
}

void TSsRecordSet::RefreshDependentQueries(std::string_view FieldName) {
  if (HasState(rstInsert) || HasState(rstRecalculate)) return;
  std::vector<TSsRecordSet*> Flagged;
  for (int I = 0; I < FQueries->Count(); ++I) {
    TSsRecordSet* Q = FQueries->GetRecordSet(I);
    if (IsManual(*Q) || !Q->Report() || !Q->Report()->DependsOnField(FieldName)) continue;
    Q->FNeedOpen = true;
    if (std::find(Flagged.begin(), Flagged.end(), Q) == Flagged.end()) Flagged.push_back(Q);
    MarkDependentQueries(*Q, Flagged);
  }
  if (States != 0) return; // the flags wait for a later open
  for (TSsRecordSet* Q : Flagged)
    ChangedQueries.AddUnique(Q);
  for (TSsRecordSet* Q : Flagged)
    Q->TryOpen();
}

void TSsRecordSet::MarkDependentQueries(TSsRecordSet& Query) {
  std::vector<TSsRecordSet*> Pass{&Query};
  MarkDependentQueries(Query, Pass);
}

void TSsRecordSet::MarkDependentQueries(TSsRecordSet& Query, std::vector<TSsRecordSet*>& Pass) {
  if (!Query.Report()) return;
  const std::string Name = Query.Report()->Name;
  for (int I = 0; I < FQueries->Count(); ++I) {
    TSsRecordSet* P = FQueries->GetRecordSet(I);
    if (P == &Query || IsManual(*P) || !P->Report()) continue;
    // A query flagged once in this walk is not visited again: queries that
    // name each other end it.
    if (std::find(Pass.begin(), Pass.end(), P) != Pass.end()) continue;
    if (!P->Report()->DependsOnQuery(Name)) continue;
    P->FNeedOpen = true;
    Pass.push_back(P);
    MarkDependentQueries(*P, Pass);
  }
}

void TSsRecordSet::MassCalc(std::string_view SubFormName, std::string_view FieldName,
                            std::string_view Expr) {
  TSsRecordSet* Target = this;
  if (!SubFormName.empty()) {
    Target = nullptr;
    for (int I = 0; I < FForms->Count(); ++I)
      if (Utf8CompareText(FForms->GetRecordSet(I)->FormRef().FormCaption, SubFormName) == 0) {
        Target = FForms->GetRecordSet(I);
        break;
      }
    if (!Target) throw Exception("Sub-form not found: " + std::string(SubFormName));
  }
  TkxField* Field = Target->FormRef().FindByFieldName(FieldName);
  if (!Field) throw Exception("Field not found: " + std::string(FieldName));
  TExpressionPtr Tree;
  std::string Text(Trim(Expr));
  if (!Text.empty()) {
    TExpressionBuilder Builder;
    Builder.RecordSet = Target;
    Builder.SkipLabels = true;
    Tree = Builder.Build(Text);
  }
  auto Value = [&] {
    Variant V = Variant::Null();
    if (Tree) Tree->Calc(V);
    return V;
  };
  States |= rstRecalculate;
  // The flag goes on every way out; the tree goes with this scope.
  struct TOff {
    TSsRecordSetStates& S;
    ~TOff() { S &= ~rstRecalculate; }
  } Off{States};
  TkxDataSet& D = *FDataSet;
  for (D.First(); !D.Eof(); D.Next()) {
    Edit();
    if (Target != this) {
      TkxDataSet& Rows = Target->Data();
      // Rows that cannot be read are not calculated: the action learns it
      // (the reason is in the sub-form's list).
      if (!Target->TryOpen() || !Rows.Active())
        throw Exception("Sub-form " + std::string(SubFormName) + ": its rows cannot be read");
      for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        Target->Edit();
        Target->SetFieldValue(*Field, Value());
        Target->Post();
      }
    } else {
      SetFieldValue(*Field, Value());
    }
    Post();
  }
}

} // namespace kx
