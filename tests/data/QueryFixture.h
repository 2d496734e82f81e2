// A query design made in code and the query record set around its dataset,
// as the post-processing tests and benchmark need them: the record set the
// dataset adds its calculated columns for, and the one the expressions read
// the current row of. Header-only, so the benchmark can use it too.
#pragma once

#include "base/Exceptions.h"
#include "data/KxDataSet.h"
#include "db/Fields.h"
#include "expr/ExprMemRecordSet.h"
#include "model/KxReports.h"

#include <string>

namespace kx::test {

// Builds a one-source query design; every column gets a grid column
// captioned with its name, by which expressions find it.
struct TQueryDesign {
  explicit TQueryDesign(int32_t SourceFormId) { Design.Sources.AddSource()->Id = SourceFormId; }
  // Source column "f" + Id.
  TRpGridColumn* AddField(int32_t Id, const char* Name, TRpFieldType Tp) {
    TRpField* F = Design.Sources.GetSource(0)->Fields.AddField();
    F->Id = Id;
    F->Name = Name;
    F->Tp = Tp;
    F->Visible = true;
    return AddColumn("f" + std::to_string(Id), Name);
  }
  // Calculated column "cf" + Id; Size: decimals of a number.
  TRpGridColumn* AddCalc(int32_t Id, const char* Name, TRpFieldType Tp, int32_t Size,
                         const char* Expr) {
    TRpCalcField* C = Design.CalcFields.AddCalcField();
    C->Id = Id;
    C->Name = Name;
    C->Tp = Tp;
    C->Size = Size;
    C->Expression = Expr;
    return AddColumn("cf" + std::to_string(Id), Name);
  }
  void SortBy(const std::string& FieldName, bool Desc) {
    Design.Grid.SortCols.AddCol(Design.Grid.FindColumnByFieldName(FieldName), Desc);
  }

  TReportData Design;

private:
  TRpGridColumn* AddColumn(const std::string& FieldName, const char* Caption) {
    TRpGridColumn* Col = Design.Grid.AddColumn();
    Col->FieldName = FieldName;
    Col->Caption = Caption;
    return Col;
  }
};

// The query record set as the dataset and the expressions see it.
class TQueryRecordSet : public IExprRecordSet, public IDataSetRecordSet, public IExprDataSet {
public:
  explicit TQueryRecordSet(const TReportData& ADesign) : Design(ADesign) { Data.RecordSet = this; }

  TkxForm* Form() override { return nullptr; }
  const TReportData* QueryDesign() override { return &Design; }
  IExprRecordSet* Parent() override { return nullptr; }
  IExprDataSet& DataSet() override { return *this; }
  IExprDataSet* RowsCopy() override { return nullptr; }
  IExprSession& Session() override { return ExprSession; }
  bool IsEditing() override {
    return Data.State() == TDataSetState::dsEdit || Data.State() == TDataSetState::dsInsert;
  }
  // A query has no form whose fields an expression could write.
  void SetFieldValue(TkxField&, const Variant&) override {
    throw Exception("A query record set has no form fields");
  }
  const TkxForm* DataSetForm() const override { return nullptr; }
  const TReportData* DataSetReport() const override { return &Design; }
  bool HasField(std::string_view Column) override { return Data.FindField(Column) != nullptr; }
  Variant FieldValue(std::string_view Column) override { return Data.FieldByName(Column).Value(); }

  const TReportData& Design;
  TExprMemSession ExprSession;
  TkxDataSet Data;
};

} // namespace kx::test
