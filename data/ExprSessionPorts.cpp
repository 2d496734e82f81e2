// What expressions reach of the session beyond its design and database: a
// temporary query record set on a report design of the caller's, the way
// the database aggregates read stored data through the report SELECT.
#include "data/Session.h"

#include "data/DBEngine.h"
#include "data/SessionRecordSets.h"
#include "data/SqlReports.h"
#include "model/KxReports.h"

namespace kx {

namespace {

// A query record set of its own, handed out as its data set on the first
// row; it goes when the view goes.
class TReportDataSetView final : public IExprDataSet {
public:
  explicit TReportDataSetView(std::unique_ptr<TSsRecordSet> RecordSet)
      : FRecordSet(std::move(RecordSet)) {}
  bool HasField(std::string_view Column) override {
    return FRecordSet->Data().FindField(Column) != nullptr;
  }
  Variant FieldValue(std::string_view Column) override {
    return FRecordSet->Data().FieldByName(Column).Value();
  }
  int FieldCount() override { return FRecordSet->Data().FieldCount(); }
  Variant FieldValueAt(int Index) override { return FRecordSet->Data().Fields(Index).Value(); }

private:
  std::unique_ptr<TSsRecordSet> FRecordSet;
};

// A select's data set of its own.
class TParamDataSetView final : public IExprDataSet {
public:
  explicit TParamDataSetView(std::unique_ptr<TkxDataSet> DataSet) : FDataSet(std::move(DataSet)) {}
  bool HasField(std::string_view Column) override { return FDataSet->FindField(Column); }
  Variant FieldValue(std::string_view Column) override {
    return FDataSet->FieldByName(Column).Value();
  }
  int FieldCount() override { return FDataSet->FieldCount(); }
  Variant FieldValueAt(int Index) override { return FDataSet->Fields(Index).Value(); }

private:
  std::unique_ptr<TkxDataSet> FDataSet;
};

} // namespace

std::unique_ptr<IExprDataSet> TSession::OpenDataSetWith(const std::string& Sql,
                                                        const TExprParams& Params) {
  auto D = std::make_unique<TkxDataSet>();
  DBase().AttachDataSet(*D);
  D->SQL = Sql;
  for (const auto& [Name, Value] : Params)
    D->Params().Set(Name, Value);
  D->Open();
  return std::make_unique<TParamDataSetView>(std::move(D));
}

std::unique_ptr<IExprDataSet> TSession::OpenReport(const TReportData& Design,
                                                   IExprRecordSet* Parent) {
  auto RS = std::make_unique<TSsRecordSet>(*this, dynamic_cast<TSsRecordSet*>(Parent));
  RS->InitQuery(Design);
  TkxDataSet& D = RS->Data();
  D.SQL = SqlReportSelect(*RS, *RS->Report());
  D.Open();
  return std::make_unique<TReportDataSetView>(std::move(RS));
}

} // namespace kx
