// The built-ins that compute over rows a session already holds (sub-forms,
// query grids, the record set itself): counts, sums, averages, extremes,
// first values, joined texts, uniqueness, the current row's number and id,
// and a query column's current value. They walk the rows read-only (see
// IExprRecordSet::ReadRows): an aggregate shown beside an edit never ends it.
#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "expr/ExprArgs.h"
#include "expr/ExprBuiltins.h"
#include "expr/ExprMessages.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/ModelMessages.h"

#include <unordered_set>
#include <vector>

namespace kx {

namespace {

IExprRecordSet& EvaluatingRecordSet(TFuncCall& Call) {
  IExprRecordSet* RS = Call.Node.RecordSet;
  if (!RS) throw Exception(rsformsnotavailable.Text());
  return *RS;
}

// The rows an aggregate reads and the data-set column of the named field.
struct TRowSource {
  IExprRecordSet* Target = nullptr;
  std::string Column;
  const TkxField* Component = nullptr; // for a form target with a column
  bool Untouched = false;              // a query refreshed by hand: the empty result
};

IExprRecordSet* FindTargetOrNull(IExprRecordSet& R, std::string_view Name) {
  IExprRecordSet* T = R.FindRecordSetByName(Name);
  // A query grid's expressions name the form around it as often as itself.
  if (!T && R.QueryDesign() && R.Parent()) T = R.Parent()->FindRecordSetByName(Name);
  return T;
}

[[noreturn]] void RaiseTargetNotFound(std::string_view Name) {
  throw ENamedSourceError(Format(rsformorquerynotfound.Text(), {Name}), std::string(Name));
}

IExprRecordSet* FindTarget(IExprRecordSet& R, std::string_view Name) {
  IExprRecordSet* T = FindTargetOrNull(R, Name);
  if (!T) RaiseTargetNotFound(Name);
  return T;
}

// A query made for a form's query grid names that form (its current record,
// its rows); shown on a page of its own it has no form around it. A form of
// the design named there then reads as nothing chosen yet: the empty result,
// as for a query refreshed by hand, so the page shows the query's rows for
// no record instead of failing. A name that is no form stays an error.
bool IsFormOfALoneQuery(IExprRecordSet& R, std::string_view Name) {
  return R.QueryDesign() && !R.Form() && !R.Parent() &&
         R.Session().Forms().FindFormByName(Name) != nullptr;
}

// The column of FieldName in Target (a form's component or a query grid's
// column caption); "Field not found" otherwise.
std::string TargetColumn(IExprRecordSet& Target, std::string_view FieldName,
                         const TkxField** Component) {
  if (TkxForm* F = Target.Form()) {
    const TkxField* C = F->FindByFieldName(FieldName);
    if (!C) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
    if (Component) *Component = C;
    return GetComponentColumnName(*C);
  }
  std::string Column;
  if (!Target.FindColumnByCaption(FieldName, Column))
    throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
  return Column;
}

void OpenTarget(IExprRecordSet& Target) {
  if (Target.OpenIfNeeded()) return;
  if (TkxForm* F = Target.Form())
    throw ENamedSourceError(Format(rscouldnotopenformds.Text(), {F->FormCaption}), F->FormCaption);
  const TReportData* Q = Target.QueryDesign();
  throw Exception(Format(rscouldnotopenqueryds.Text(), {Q ? Q->Name : std::string()}));
}

TRowSource FindRowSource(IExprRecordSet& R, std::string_view Name, std::string_view FieldName) {
  TRowSource S;
  S.Target = FindTargetOrNull(R, Name);
  if (!S.Target) {
    if (!IsFormOfALoneQuery(R, Name)) RaiseTargetNotFound(Name);
    S.Untouched = true;
    return S;
  }
  if (S.Target->QueryDesign() && S.Target->ManualRefresh()) {
    S.Untouched = true;
    return S;
  }
  // The field is checked before the record set opens, so a misspelt name
  // costs no query.
  if (!FieldName.empty()) S.Column = TargetColumn(*S.Target, FieldName, &S.Component);
  OpenTarget(*S.Target);
  return S;
}

// A condition or expression parsed against the target's own fields.
TExpressionPtr ParseOnTarget(IExprRecordSet& Target, std::string_view Text) {
  TExpressionBuilder B;
  B.RecordSet = &Target;
  B.SkipLabels = true;
  return B.Build(Text);
}

enum class TTotal { Count, Sum, Avg, Max, Min, First };

Variant AggregateRecords(TFuncCall& Call, std::string_view Name, std::string_view FieldName,
                         std::string_view Condition, TTotal Total) {
  if (FieldName.empty() && Total != TTotal::Count) throw Exception(rsfieldnameempty.Text());
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Name, FieldName);
  if (S.Untouched) {
    if (Total == TTotal::Count || Total == TTotal::Sum || Total == TTotal::Avg) return int32_t(0);
    return Variant::Null();
  }
  TExpressionPtr Cond = Condition.empty() ? nullptr : ParseOnTarget(*S.Target, Condition);
  IExprDataSet& D = S.Target->DataSet();
  // The column is found once, not on every row.
  const int Index = S.Column.empty() ? -1 : D.FieldIndex(S.Column);
  int32_t Count = 0;
  double Sum = 0;
  Variant Best = Variant::Null();
  Variant Result = Variant::Null();
  Variant C;
  S.Target->ReadRows([&] {
    if (Cond) {
      Cond->Calc(C);
      // Only an explicit false leaves a row out: Null and non-Booleans count.
      if (C.IsBoolean() && !C.GetBool()) return true;
    }
    if (Total == TTotal::Count) {
      ++Count;
      return true;
    }
    Variant V = Index >= 0 ? D.FieldValueAt(Index) : D.FieldValue(S.Column);
    switch (Total) {
    case TTotal::First:
      Result = std::move(V);
      return false;
    case TTotal::Sum:
    case TTotal::Avg:
      if (!V.IsEmptyOrNull()) {
        Sum += V.AsDouble();
        ++Count;
      }
      return true;
    case TTotal::Max:
    case TTotal::Min: {
      if (V.IsEmptyOrNull()) return true;
      if (Best.IsEmptyOrNull()) {
        Best = std::move(V);
        return true;
      }
      Variant Better;
      const bool IsMax = Total == TTotal::Max;
      ApplyBinaryOp(IsMax ? TBinOp::Gt : TBinOp::Lt, IsMax ? ">" : "<", V, Best, Call.Node.Position,
                    Better);
      if (Better.IsBoolean() && Better.GetBool()) Best = std::move(V);
      return true;
    }
    case TTotal::Count:
      break;
    }
    return true;
  });
  switch (Total) {
  case TTotal::Count:
    return Count;
  case TTotal::Sum:
    return Sum;
  case TTotal::Avg:
    return Count ? Sum / Count : 0.0;
  case TTotal::Max:
  case TTotal::Min:
    return Best;
  case TTotal::First:
    return Result;
  }
  return Variant::Null();
}

std::string Arg(TFuncCall& Call, size_t I) {
  std::string Buf;
  return std::string(TextArg(Call.Args[I], Buf));
}

} // namespace

Variant FnCount(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), "", "", TTotal::Count);
}
Variant FnCountIf(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), "", Arg(Call, 1), TTotal::Count);
}
Variant FnSum(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), "", TTotal::Sum);
}
Variant FnSumIf(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), TTotal::Sum);
}
Variant FnAvg(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), "", TTotal::Avg);
}
Variant FnAvgIf(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), TTotal::Avg);
}
Variant FnMax(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), "", TTotal::Max);
}
Variant FnMaxIf(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), TTotal::Max);
}
Variant FnMin(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), "", TTotal::Min);
}
Variant FnMinIf(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), TTotal::Min);
}
Variant FnTake(TFuncCall& Call) {
  return AggregateRecords(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), TTotal::First);
}

Variant FnRecNo(TFuncCall& Call) {
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Arg(Call, 0), "");
  if (S.Untouched) return int32_t(0);
  return S.Target->DataSet().RecNo();
}

Variant FnRecId(TFuncCall& Call) {
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Arg(Call, 0), "");
  if (S.Untouched) return int32_t(0);
  Variant Id = S.Target->DataSet().FieldValue("id");
  if (Id.IsEmptyOrNull()) return int32_t(0);
  return Int64Arg(Id);
}

Variant FnGet(TFuncCall& Call) {
  const std::string Name = Arg(Call, 0), FieldName = Arg(Call, 1);
  if (FieldName.empty()) throw Exception(rsfieldnameempty.Text());
  IExprRecordSet* T = FindTarget(EvaluatingRecordSet(Call), Name);
  if (!T->QueryDesign()) throw Exception(Format(rsquerynotfound.Text(), {Name}));
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Name, FieldName);
  if (S.Untouched) return Variant::Null();
  return S.Target->DataSet().FieldValue(S.Column);
}

Variant FnMerge(TFuncCall& Call) {
  const std::string FieldName = Arg(Call, 1), Sep = Arg(Call, 2);
  if (FieldName.empty()) throw Exception(rsfieldnameempty.Text());
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Arg(Call, 0), FieldName);
  if (S.Untouched) return std::string();
  // A lookup box's rows show its display text, not the looked-up id.
  if (S.Component && dynamic_cast<const TkxLookupComboBox*>(S.Component)) S.Column += "l";
  IExprDataSet& D = S.Target->DataSet();
  std::string Result;
  bool Any = false;
  S.Target->ReadRows([&] {
    Result += D.FieldValue(S.Column).AsString();
    Result += Sep;
    Any = true;
    return true;
  });
  if (Any) Result.resize(Result.size() - Sep.size());
  return Result;
}

Variant FnMergeX(TFuncCall& Call) {
  const std::string Expr = Arg(Call, 1), Sep = Arg(Call, 2);
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Arg(Call, 0), "");
  if (S.Untouched || Expr.empty()) return std::string();
  TExpressionPtr Tree = ParseOnTarget(*S.Target, Expr);
  if (!Tree) return std::string();
  std::string Result;
  bool Any = false;
  Variant V;
  S.Target->ReadRows([&] {
    Tree->Calc(V);
    if (V.IsEmptyOrNull()) return true;
    Result += V.AsString();
    Result += Sep;
    Any = true;
    return true;
  });
  if (Any) Result.resize(Result.size() - Sep.size());
  return Result;
}

// Rows are told apart by their case-folded texts, one key per row, so the
// test takes one pass rather than comparing every pair of rows.
Variant FnUnique(TFuncCall& Call) {
  const std::string Fields = Arg(Call, 1);
  if (Trim(Fields).empty()) return int32_t(1);
  TRowSource S = FindRowSource(EvaluatingRecordSet(Call), Arg(Call, 0), "");
  if (S.Untouched) return int32_t(1);
  std::vector<std::string> Columns;
  TStringList Items;
  SplitString(Fields, ";", Items);
  for (int I = 0; I < Items.Count(); ++I)
    Columns.push_back(TargetColumn(*S.Target, Items[I], nullptr));
  IExprDataSet& D = S.Target->DataSet();
  std::unordered_set<std::string> Seen;
  bool Unique = true;
  std::string Key;
  S.Target->ReadRows([&] {
    Key.clear();
    for (const std::string& C : Columns) {
      const std::string Folded = Utf8LowerCase(D.FieldValue(C).AsString());
      // Length-prefixed, so no text can pass for two.
      Key += std::to_string(Folded.size());
      Key += ':';
      Key += Folded;
    }
    Unique = Seen.insert(Key).second;
    return Unique;
  });
  return int32_t(Unique ? 1 : 0);
}

} // namespace kx
