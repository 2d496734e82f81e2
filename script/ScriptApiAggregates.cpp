// The aggregates scripts take over every record of a form, a query grid or a
// script query: DCount, DSum, DAvg, DMax, DMin and DMerge. Each walks the
// dataset with its scroll events off and puts the cursor, the events and an
// edit under way back afterwards.
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/ModelMessages.h"
#include "pascal/ExprNodes.h"

#include <fmt/format.h>

namespace kx {

using namespace api;

namespace {

// The dataset an aggregate walks and the column FieldName names in it.
struct TAggregateSource {
  TDataSet* DataSet = nullptr;
  TSsRecordSet* RecordSet = nullptr; // forms and query grids
  const TkxForm* Form = nullptr;     // forms: their field components
};

TSsRecordSet& OpenedRecordSet(IFormRecordSet* Port, const std::string& What) {
  auto* RS = dynamic_cast<TSsRecordSet*>(Port);
  if (!RS) throw Exception("The " + What + " has no records");
  if (RS->NeedOpen() && !RS->TryOpen()) throw Exception("The " + What + " cannot be opened");
  return *RS;
}

TAggregateSource SourceOf(HostCall& H) {
  HostObject* Obj = pascal::ObjectArg<HostObject>(H, 0);
  if (!Obj) pascal::RaiseNilObject(H.Sig.Params[0].Name);
  TAggregateSource S;
  if (auto* Form = dynamic_cast<TkxForm*>(Obj)) {
    S.RecordSet = &OpenedRecordSet(Form->RecordSet, "form " + Form->Name);
    S.DataSet = &S.RecordSet->Data();
    S.Form = Form;
  } else if (auto* Grid = dynamic_cast<TkxQueryGrid*>(Obj)) {
    auto* Form = dynamic_cast<TkxForm*>(Grid->Owner());
    auto* Main = Form ? dynamic_cast<TSsRecordSet*>(Form->RecordSet) : nullptr;
    TSsRecordSet* Query = Main ? Main->Queries().FindQuery(Grid->Id) : nullptr;
    if (!Query) throw Exception("The query grid " + Grid->Name + " has no records");
    if (Query->NeedOpen() && !Query->TryOpen())
      throw Exception("The query grid " + Grid->Name + " cannot be opened");
    S.RecordSet = Query;
    S.DataSet = &Query->Data();
  } else if (auto* Sql = dynamic_cast<TkxSQLQuery*>(Obj)) {
    S.DataSet = &Sql->DataSet();
  } else {
    throw Exception(std::string("An aggregate needs a form, a query grid or a query, not ") +
                    std::string(Obj->ImplClassName()));
  }
  return S;
}

// A form's field component by its field name, a query grid's column by its
// caption, else a column of the dataset itself.
TField& FieldOf(const TAggregateSource& S, const std::string& Name) {
  if (S.Form)
    for (const auto& C : S.Form->ComponentList())
      if (auto* F = dynamic_cast<const TkxField*>(C.get()); F && Utf8SameText(F->FieldName, Name))
        if (TField* Col = S.DataSet->FindField(fmt::format("f{}", F->Id))) return *Col;
  if (S.RecordSet && !S.Form) {
    std::string Column;
    if (S.RecordSet->FindColumnByCaption(Name, Column))
      if (TField* Col = S.DataSet->FindField(Column)) return *Col;
  }
  if (TField* Col = S.DataSet->FindField(Name)) return *Col;
  throw Exception(Format(rsfieldnotfound.Text(), {Name}));
}

// Runs Work between the scroll frame: the events detached, the controls
// disabled, and afterwards the cursor back on its record and an edit or
// insert that the walk posted reopened as an edit. The pending change is
// posted (or an unchanged one dropped) before the bookmark is taken, as the
// walk's first move would do it: a new record has no bookmark until it is
// posted, and without one the edit would reopen on the record the walk ended
// on. A new record that was dropped is not replaced by an edit of another.
template <class F>
auto InScrollFrame(TDataSet& D, F Work) {
  TDataSetNotifyEvent Before = std::move(D.BeforeScroll), After = std::move(D.AfterScroll);
  D.BeforeScroll = nullptr;
  D.AfterScroll = nullptr;
  const TDataSetState State = D.State();
  const bool Reopen =
      State == TDataSetState::dsEdit || (State == TDataSetState::dsInsert && D.Modified());
  TBookmark Mark{};
  D.DisableControls();
  auto Restore = [&] {
    if (Mark && D.BookmarkValid(Mark)) D.GotoBookmark(Mark);
    D.BeforeScroll = std::move(Before);
    D.AfterScroll = std::move(After);
    D.EnableControls();
    if (Reopen && D.State() != State) D.Edit();
  };
  try {
    D.CheckBrowseMode();
    Mark = D.GetBookmark();
    auto R = Work();
    Restore();
    return R;
  } catch (...) {
    try {
      Restore();
    } catch (...) {
      // the work's error is the one to report
    }
    throw;
  }
}

// Variant comparison as scripts compare: negative, 0 or positive.
int VarCompare(const Variant& A, const Variant& B) {
  return pascal::VariantCompare(A, B);
}

// Every record from the first on, the field's value handed to Visit.
template <class F>
void EachValue(TDataSet& D, TField& Field, F Visit) {
  for (D.First(); !D.Eof(); D.Next())
    Visit(Field);
}

void DeclareAggregates(pascal::Compiler& C) {
  C.DeclareFunction("function DCount(DataSet: TObject): Integer", [](HostCall& H) {
    TAggregateSource S = SourceOf(H);
    ResultInt(H, InScrollFrame(*S.DataSet, [&] {
                S.DataSet->Last();
                return int64_t(S.DataSet->RecordCount());
              }));
  });
  C.DeclareFunction("function DSum(DataSet: TObject; const FieldName: String): Double",
                    [](HostCall& H) {
                      TAggregateSource S = SourceOf(H);
                      TField& Field = FieldOf(S, StrArg(H, 1));
                      ResultFloat(H, InScrollFrame(*S.DataSet, [&] {
                                    double Sum = 0;
                                    EachValue(*S.DataSet, Field, [&](TField& F) {
                                      if (!F.IsNull()) Sum += F.AsFloat();
                                    });
                                    return Sum;
                                  }));
                    });
  C.DeclareFunction("function DAvg(DataSet: TObject; const FieldName: String): Double",
                    [](HostCall& H) {
                      TAggregateSource S = SourceOf(H);
                      TField& Field = FieldOf(S, StrArg(H, 1));
                      ResultFloat(H, InScrollFrame(*S.DataSet, [&] {
                                    double Sum = 0;
                                    int64_t N = 0;
                                    EachValue(*S.DataSet, Field, [&](TField& F) {
                                      if (F.IsNull()) return;
                                      Sum += F.AsFloat();
                                      ++N;
                                    });
                                    return N ? Sum / double(N) : 0.0;
                                  }));
                    });
  for (const bool Max : {true, false})
    C.DeclareFunction(std::string("function ") + (Max ? "DMax" : "DMin") +
                          "(DataSet: TObject; const FieldName: String): Variant",
                      [Max](HostCall& H) {
                        TAggregateSource S = SourceOf(H);
                        TField& Field = FieldOf(S, StrArg(H, 1));
                        H.SetResult(InScrollFrame(*S.DataSet, [&] {
                          Variant R = Variant::Null();
                          EachValue(*S.DataSet, Field, [&](TField& F) {
                            if (F.IsNull()) return;
                            const Variant V = F.Value();
                            if (R.IsNull() || (Max ? VarCompare(V, R) > 0 : VarCompare(V, R) < 0))
                              R = V;
                          });
                          return R;
                        }));
                      });
  C.DeclareFunction("function DMerge(DataSet: TObject; const FieldName, Delimiter: String): String",
                    [](HostCall& H) {
                      TAggregateSource S = SourceOf(H);
                      TField& Field = FieldOf(S, StrArg(H, 1));
                      const std::string Delim = StrArg(H, 2);
                      ResultStr(H, InScrollFrame(*S.DataSet, [&] {
                                  std::string R;
                                  bool First = true;
                                  EachValue(*S.DataSet, Field, [&](TField& F) {
                                    if (!First) R += Delim;
                                    First = false;
                                    R += F.AsString();
                                  });
                                  return R;
                                }));
                    });
}

} // namespace

void DeclareAggregateFunctions(pascal::Compiler& C) {
  DeclareAggregates(C);
}

} // namespace kx
