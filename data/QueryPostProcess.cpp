#include "data/QueryPostProcess.h"

#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBObjectNames.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "model/KxReports.h"

#include <vector>

namespace kx {

namespace {

constexpr const char* kSortIndexName = "MY_INDEX";

// Takes the dataset's scroll handlers off while it lives and puts them back
// when it goes, on every path.
class TScrollHandlersOff {
public:
  explicit TScrollHandlersOff(TDataSet& DataSet)
      : FDataSet(DataSet), FBefore(std::move(DataSet.BeforeScroll)),
        FAfter(std::move(DataSet.AfterScroll)) {
    DataSet.BeforeScroll = nullptr;
    DataSet.AfterScroll = nullptr;
  }
  TScrollHandlersOff(const TScrollHandlersOff&) = delete;
  TScrollHandlersOff& operator=(const TScrollHandlersOff&) = delete;
  ~TScrollHandlersOff() {
    FDataSet.BeforeScroll = std::move(FBefore);
    FDataSet.AfterScroll = std::move(FAfter);
  }

private:
  TDataSet& FDataSet;
  TDataSetNotifyEvent FBefore, FAfter;
};

// A query's rows are never written back, so a walk that edits or deletes
// every row logs nothing: each logged change costs a search of the log.
class TLogChangesOff {
public:
  explicit TLogChangesOff(TDataSet& DataSet) : FDataSet(DataSet), FWas(DataSet.LogChanges) {
    DataSet.LogChanges = false;
  }
  TLogChangesOff(const TLogChangesOff&) = delete;
  TLogChangesOff& operator=(const TLogChangesOff&) = delete;
  ~TLogChangesOff() { FDataSet.LogChanges = FWas; }

private:
  TDataSet& FDataSet;
  bool FWas;
};

class TControlsOff {
public:
  explicit TControlsOff(TDataSet& DataSet) : FDataSet(DataSet) { DataSet.DisableControls(); }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;
  ~TControlsOff() { FDataSet.EnableControls(); }

private:
  TDataSet& FDataSet;
};

// Runs Walk from the first row and goes back to it afterwards. After an
// error the row being edited is cancelled (it is not half computed) before
// the error goes on.
template <class Fn>
void WalkFromFirst(TDataSet& DataSet, Fn&& Walk) {
  try {
    DataSet.First();
    Walk();
  } catch (...) {
    try {
      if (DataSet.State() == TDataSetState::dsEdit) DataSet.Cancel();
      DataSet.First();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  DataSet.First();
}

void FireScrollHandlers(TDataSet& DataSet) {
  if (DataSet.BeforeScroll) DataSet.BeforeScroll(DataSet);
  if (DataSet.AfterScroll) DataSet.AfterScroll(DataSet);
}

TExpressionPtr ParseQueryExpression(IExprRecordSet& RecordSet, const std::string& Text) {
  if (Trim(Text).empty()) return nullptr;
  TExpressionBuilder Builder;
  Builder.RecordSet = &RecordSet;
  Builder.SkipLabels = true;
  return Builder.Build(Text);
}

struct TCalcColumn {
  const TRpCalcField* Design;
  TExpressionPtr Expr; // null: the column is Null
  TField* Field;
};

} // namespace

void CalcQueryFields(IExprRecordSet& RecordSet, TDataSet& DataSet) {
  const TReportData* Design = RecordSet.QueryDesign();
  if (!Design || Design->CalcFields.Count() == 0) return;
  std::vector<TCalcColumn> Columns;
  for (int I = 0; I < Design->CalcFields.Count(); ++I) {
    const TRpCalcField* C = Design->CalcFields.GetCalcField(I);
    TExpressionPtr Expr = ParseQueryExpression(RecordSet, C->Expression);
    Columns.push_back({C, std::move(Expr), &DataSet.FieldByName(CalcColumnName(C->Id))});
  }

  TScrollHandlersOff Off(DataSet);
  TLogChangesOff NoLog(DataSet);
  WalkFromFirst(DataSet, [&] {
    for (; !DataSet.Eof(); DataSet.Next()) {
      DataSet.Edit();
      for (TCalcColumn& C : Columns) {
        Variant V = Variant::Null();
        if (C.Expr) C.Expr->Calc(V);
        if (V.IsEmptyOrNull())
          V = Variant::Null();
        else if (C.Design->Tp == flNumber)
          V = RoundTo(V.AsDouble(), C.Design->Size);
        // An expression may have posted the row (a function that moves it).
        if (DataSet.State() != TDataSetState::dsEdit) DataSet.Edit();
        C.Field->SetValue(V);
      }
      DataSet.Post();
    }
  });
}

void FilterQuery(IExprRecordSet& RecordSet, TDataSet& DataSet) {
  const TReportData* Design = RecordSet.QueryDesign();
  if (!Design) return;
  TExpressionPtr Filter = ParseQueryExpression(RecordSet, Design->Filter);
  if (!Filter) return;
  try {
    TScrollHandlersOff Off(DataSet);
    TControlsOff Controls(DataSet);
    TLogChangesOff NoLog(DataSet);
    // One pass: Delete per row would shift every later row each time.
    DataSet.DeleteRows([&] {
      Variant V;
      Filter->Calc(V);
      return V.IsBoolean() && !V.AsBoolean();
    });
  } catch (...) {
    try {
      FireScrollHandlers(DataSet);
    } catch (...) {
      // The filter's error is the one to report.
    }
    throw;
  }
  FireScrollHandlers(DataSet);
}

bool SortUsesCalcField(const TReportData& ReportData) {
  const TRpGridSortList& Sort = ReportData.Grid.SortCols;
  for (int I = 0; I < Sort.Count(); ++I) {
    const TRpGridColumn* Col = Sort.GetCol(I)->Col;
    if (Col && StartsText("CF", Col->FieldName)) return true;
  }
  return false;
}

void SortQuery(const TReportData& ReportData, TDataSet& DataSet) {
  if (!SortUsesCalcField(ReportData) || DataSet.IsEmpty()) return;
  std::string Fields, DescFields;
  const TRpGridSortList& Sort = ReportData.Grid.SortCols;
  for (int I = 0; I < Sort.Count(); ++I) {
    const TRpGridSortData& S = *Sort.GetCol(I);
    if (!S.Col) continue;
    Fields += (Fields.empty() ? "" : ";") + S.Col->FieldName;
    if (S.Desc) DescFields += (DescFields.empty() ? "" : ";") + S.Col->FieldName;
  }
  if (Fields.empty()) return;
  DataSet.AddIndex(kSortIndexName, Fields, DescFields);
  DataSet.SetIndexName(kSortIndexName);
  DataSet.First();
}

} // namespace kx
