// The record set that expressions without a record are evaluated on: the
// values of a role's selection condition, the braces of a dialect query a
// script runs. It has no form and no row, so functions such as DATE work
// and a field reference fails with "Field not found"; the session behind it
// is the real one (its design, its database, its user).
#pragma once

#include "expr/ExprPorts.h"

namespace kx {

class TSession;

class TNoFormRecordSet final : public IExprRecordSet {
public:
  explicit TNoFormRecordSet(TSession& Session);

  TkxForm* Form() override { return nullptr; }
  const TReportData* QueryDesign() override { return nullptr; }
  IExprRecordSet* Parent() override { return nullptr; }
  IExprDataSet& DataSet() override { return FData; }
  IExprDataSet* RowsCopy() override { return nullptr; }
  IExprSession& Session() override;
  bool IsEditing() override { return false; }
  // Raises "In this expression forms is not available": there is no record.
  void SetFieldValue(TkxField& Field, const Variant& Value) override;

private:
  class TNoRowDataSet final : public IExprDataSet {
  public:
    bool HasField(std::string_view) override { return false; }
    Variant FieldValue(std::string_view Column) override;
  };

  TSession& FSession;
  TNoRowDataSet FData;
};

} // namespace kx
