// A query of 10 000 rows with two calculated fields, an expression filter
// that keeps half of the rows and a sort on a calculated field: the time of
// the post-processing (CalcQueryFields, FilterQuery, SortQuery) against the
// time of opening and fetching the same rows, side by side. Rounds
// alternate; each side sums its own. Post-processing should cost at most
// the fetch (ratio 1.0).
//
//   bench_postprocess [rows, default 10000] [scratch folder, default /tmp]
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/QueryPostProcess.h"
#include "db/FbClient.h"
#include "db/Fields.h"
#include "expr/ExprMemRecordSet.h"
#include "model/KxReports.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rounds = 5;

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// Source columns Value (f5), Label (f6), Odd (f7); calculated Amount (cf1,
// two decimals) and Caption (cf2, text); filter on Odd; sort by Amount
// descending, then Label.
void MakeDesign(TReportData& D) {
  TRpSource* S = D.Sources.AddSource();
  S->Id = 1;
  auto Column = [&](const std::string& FieldName, const char* Caption) {
    TRpGridColumn* C = D.Grid.AddColumn();
    C->FieldName = FieldName;
    C->Caption = Caption;
    return C;
  };
  auto Field = [&](int32_t Id, const char* Name, TRpFieldType Tp) {
    TRpField* F = S->Fields.AddField();
    F->Id = Id;
    F->Name = Name;
    F->Tp = Tp;
    F->Visible = true;
    return Column("f" + std::to_string(Id), Name);
  };
  auto Calc = [&](int32_t Id, const char* Name, TRpFieldType Tp, int32_t Size, const char* Expr) {
    TRpCalcField* C = D.CalcFields.AddCalcField();
    C->Id = Id;
    C->Name = Name;
    C->Tp = Tp;
    C->Size = Size;
    C->Expression = Expr;
    return Column("cf" + std::to_string(Id), Name);
  };
  Field(5, "Value", flNumber);
  TRpGridColumn* Label = Field(6, "Label", flText);
  Field(7, "Odd", flNumber);
  TRpGridColumn* Amount = Calc(1, "Amount", flNumber, 2, "[Value] * 1.2 + 3");
  Calc(2, "Caption", flText, 60, "[Label] + ' ready'");
  D.Filter = "[Odd] = 1";
  D.Grid.SortCols.AddCol(Amount, true);
  D.Grid.SortCols.AddCol(Label, false);
}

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
  const TkxForm* DataSetForm() const override { return nullptr; }
  const TReportData* DataSetReport() const override { return &Design; }
  bool HasField(std::string_view Column) override { return Data.FindField(Column) != nullptr; }
  Variant FieldValue(std::string_view Column) override { return Data.FieldByName(Column).Value(); }

  const TReportData& Design;
  TExprMemSession ExprSession;
  TkxDataSet Data;
};

void FillTable(TDBEngine& E, int Rows) {
  E.Connection().ExecuteDirect("create table bench_rows (id integer not null primary key, "
                               "n double precision, s varchar(40), k integer)");
  E.Connection().ExecuteDirect(
      "execute block as declare i integer = 1; begin while (i <= " + std::to_string(Rows) +
      ") do begin insert into bench_rows values (:i, mod(:i * 7919, 10007) / 3.0, 'Row ' || :i, "
      "mod(:i, 2)); i = i + 1; end end");
}

} // namespace

int main(int argc, char** argv) {
  int Rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Rows <= 0) {
    std::fprintf(stderr, "bench_postprocess: the row count must be positive\n");
    return 2;
  }
  try {
    std::string Path = Dir + "/kx-bench-postprocess-" + std::to_string(getpid()) + ".fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    TAppDatabaseBuilder(Client, KX_DEMO_APP_DIR).Build(Path);
    TDBEngine E(Client);
    E.SetDatabase(Path);
    E.Connect();
    FillTable(E, Rows);

    TReportData Design;
    MakeDesign(Design);
    double FetchTime = 0, PostTime = 0;
    int Kept = 0;
    for (int Round = 0; Round <= Rounds; ++Round) {
      TQueryRecordSet RS(Design);
      E.AttachDataSet(RS.Data);
      RS.Data.SQL = "select id, n as f5, s as f6, k as f7 from bench_rows order by id";
      auto Start = Clock::now();
      RS.Data.Open();
      RS.Data.FetchAll();
      double Fetch = Seconds(Start);
      Start = Clock::now();
      CalcQueryFields(RS, RS.Data);
      FilterQuery(RS, RS.Data);
      SortQuery(Design, RS.Data);
      double Post = Seconds(Start);
      Kept = RS.Data.RecordCount();
      if (Round == 0) continue; // warm-up
      FetchTime += Fetch;
      PostTime += Post;
    }
    std::printf("rows:             %d (%d kept by the filter)\n", Rows, Kept);
    std::printf("open and fetch:   %.3f s per round\n", FetchTime / Rounds);
    std::printf("post-processing:  %.3f s per round\n", PostTime / Rounds);
    std::printf("ratio:            %.2f (target at most 1.00)\n", PostTime / FetchTime);
    E.Disconnect();
    std::filesystem::remove(Path);
    return 0;
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_postprocess: %s\n", Err.what());
    return 1;
  }
}
