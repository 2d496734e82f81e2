#include "data/KxConnection.h"

#include "data/DBObjectNames.h"
#include "data/FormTable.h"
#include "db/DataSet.h"
#include "db/ValueConvert.h"

namespace kx {

namespace {

// Whether the column Name of the row being applied differs from its old
// value; a column the dataset lacks counts as unchanged.
bool ColumnChanged(const TDataSet& Row, const std::string& Name) {
  TField* F = Row.FindField(Name);
  return F && !SameValue(F->Value(), F->OldValue());
}

} // namespace

TkxConnection::TkxConnection(std::shared_ptr<TFbClient> Client)
    : TFbConnection(std::move(Client)) {}

std::string TkxConnection::BuildInsertSQL(const TFormTable& Table) {
  std::string Columns = "id,", Params = ":id,";
  if (Table.PId > 0) {
    Columns += "pid,";
    Params += ":pid,";
  }
  for (const TFormColumn& Col : Table.Columns) {
    std::string C = Col.Name();
    Columns += C + ",";
    Params += ":" + C + ",";
    for (const char* S : Col.Suffixes()) {
      Columns += C + S + ",";
      Params += ":" + C + S + ",";
    }
  }
  Columns.pop_back();
  Params.pop_back();
  return "insert into " + Table.Name() + " (" + Columns + ") values (" + Params + ")";
}

std::string TkxConnection::BuildUpdateSQL(const TFormTable& Table, const TDataSet& Row) {
  std::string Sql = "update " + Table.Name() + " set id=:id,";
  for (const TFormColumn& Col : Table.Columns) {
    std::string C = Col.Name();
    bool Changed;
    if (Col.Kind == TFormColumnKind::Plain)
      Changed = ColumnChanged(Row, C);
    else if (Row.FindField(C + kCounterSuffix))
      // Pictures and files are compared by their change counter, not by
      // their bytes.
      Changed = ColumnChanged(Row, C + kCounterSuffix);
    else
      // A select without the counter column: compare the content.
      Changed = ColumnChanged(Row, C);
    if (!Changed) continue;
    Sql += C + "=:" + C + ",";
    for (const char* S : Col.Suffixes())
      Sql += C + S + "=:" + C + S + ",";
  }
  Sql.pop_back();
  return Sql + " where id=:id";
}

} // namespace kx
