// Reports and queries in SQL mode: the author's text translated by the
// dialect for the query's record set (whose parent is the form's record),
// then ordered by the positions of the grid's sort columns.
#include "DialectFixture.h"

#include "base/Exceptions.h"
#include "data/SqlReports.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::test {
namespace {

// A query grid's record set on the Clients record, in the suite's session.
class TQueryInClients : public TStandInRecordSet {
public:
  TQueryInClients(TDialectSession& S, TStandInRecordSet& Parent)
      : TStandInRecordSet(S.Exprs, nullptr, &Parent), FSession(S) {}
  TSession& Session() override { return FSession; }

private:
  TSession& FSession;
};

class ReportSqlMode : public TDialectSuite {
protected:
  void SetUp() override {
    TDialectSuite::SetUp();
    SetSqlServices(&SqlDialectServices()); // as start-up installs it
    Clients->Set("f205", Variant(1200.0));
    D.SqlMode = true;
    D.SQL = "select [Name], [Credit limit] from [Clients] where [Credit limit] >= [:Credit limit]";
    for (const char* Column : {"f201", "f205"}) {
      TSQLField& F = *D.SQLFields.AddSQLField();
      F.Name = F.FieldNameDS = Column;
    }
    D.CalcFields.AddCalcField()->Id = 1;
  }

  void TearDown() override {
    SetSqlServices(nullptr);
    TDialectSuite::TearDown();
  }

  void SortBy(const std::vector<std::pair<const char*, bool>>& Columns) {
    for (const auto& [Name, Desc] : Columns) {
      TRpGridColumn* C = D.Grid.AddColumn();
      C->FieldName = Name;
      D.Grid.SortCols.AddCol(C, Desc);
    }
  }

  std::string Select() {
    TQueryInClients Query(Db->Session(), *Clients);
    return SqlReportSelect(Query, D);
  }

  TReportData D;
};

const char* const Translated = "SELECT T2.F201, T2.F205 FROM T2 WHERE T2.F205 >= 1200";

TEST_F(ReportSqlMode, OrderByColumnPositions) {
  SortBy({{"F205", true}, {"f201", false}});
  const std::string Sql = Select();
  EXPECT_EQ(Sql, std::string(Translated) + " order by 2 desc,1");
  EXPECT_EQ(Db->Rows(Sql), "Corner Café|2500.5\nO'Brien & Sons|1200\n");
}

TEST_F(ReportSqlMode, NoSortNoOrder) {
  EXPECT_EQ(Select(), Translated);
}

// Calculated columns are sorted in memory once the rows are computed: the
// statement keeps no order at all.
TEST_F(ReportSqlMode, CalculatedSortColumnMeansNoOrder) {
  SortBy({{"f201", false}, {"cf1", false}});
  EXPECT_EQ(Select(), Translated);
}

TEST_F(ReportSqlMode, StaleSortColumnFails) {
  SortBy({{"f999", false}});
  EXPECT_THROW(Select(), Exception);
}

} // namespace
} // namespace kx::test
