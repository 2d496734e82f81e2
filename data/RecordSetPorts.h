// What lets one record-set class stand behind every port the layers below
// declare: a view of a dataset that is both the model's and the expression
// language's idea of "a data set on its current row", and two bases that
// give the form port's and the expression port's Form() distinct names (one
// answers a reference, the other a pointer, so no single function can
// override both).
#pragma once

#include "db/DataSet.h"
#include "expr/ExprPorts.h"
#include "model/RecordSetPort.h"

namespace kx {

// A dataset on its current row as the form model and the expressions read
// it. It does not own the dataset; an unbound view is inactive and has no
// columns.
class TDataSetView final : public IDataSetPort, public IExprDataSet {
public:
  TDataSetView() = default;
  explicit TDataSetView(TDataSet& DataSet) : FDataSet(&DataSet) {}
  void Bind(TDataSet* DataSet) { FDataSet = DataSet; }
  TDataSet* Bound() const { return FDataSet; }

  void First() override;
  void Prior() override;
  void Next() override;
  void Last() override;
  void MoveBy(int32_t Distance) override;
  bool Bof() override;
  bool Eof() override;
  int32_t RecNo() override;
  int32_t RecordCount() override;
  bool Locate(std::string_view KeyFields, const Variant& KeyValues,
              TLocateOptions Options) override;
  bool Active() override;
  TDataSetState State() override;
  bool Modified() override;
  // Null without a current row; an unknown column raises the dataset's
  // "Field not found: ...".
  Variant FieldValue(std::string_view Column) override;
  Variant OldFieldValue(std::string_view Column) override;
  bool HasField(std::string_view Column) override;
  int FieldCount() override;
  int FieldIndex(std::string_view Column) override;
  Variant FieldValueAt(int Index) override;
  uint64_t ColumnLayout() override;
  const Variant* FieldValueRef(int Index, uint64_t Layout) override;

private:
  TDataSet& Need() const;
  TDataSet* FDataSet = nullptr;
};

// The form port's Form() under the name FormRef().
class TFormPortBase : public IFormRecordSet {
public:
  TkxForm& Form() final { return FormRef(); }

protected:
  virtual TkxForm& FormRef() = 0;
  ~TFormPortBase() = default;
};

// The expression port's Form() under the name ExprForm().
class TExprPortBase : public IExprRecordSet {
public:
  TkxForm* Form() final { return ExprForm(); }

protected:
  virtual TkxForm* ExprForm() = 0;
  ~TExprPortBase() = default;
};

} // namespace kx
