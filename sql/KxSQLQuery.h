// The scripts' query object over a dialect SELECT. TMySQLQuery is the
// cached-updates query dataset it reads through; TDialectSQLQuery is the
// object itself (data/SqlPorts.h's TkxSQLQuery): it translates the text,
// installs the insert, update and delete statements of the main table that
// the translation generates, numbers new rows from the table's generator
// and writes every change back in one transaction.
//
// Writing: with UseExecuteBlock (the default) the object runs the three
// statements itself, each prepared once and executed per row with the
// row's fields bound as typed parameters: the deletes first in deletion
// order, then the inserted and modified rows in row order. Without it the
// dataset applies its log row by row through the engine, with the engine's
// retry of lock conflicts. Either way the changes stay pending until the
// commit succeeded: a failed write rolls back, leaves the database as it
// was and can be repeated once the data is mended.
#pragma once

#include "data/SqlPorts.h"
#include "db/SqlQuery.h"

#include <memory>
#include <string>

namespace kx {

class TSession;
class TSsRecordSet;

// The per-row write step stays the base's: whenever the dataset's own apply
// runs, it writes every row it marks as written.
class TMySQLQuery final : public TSqlQuery {
public:
  // Set: the query object writes the changes with its own statements and
  // then merges the log; clear: the engine applies the log row by row.
  bool UseExecuteBlock = false;
  // A deleted row waits to be written.
  bool HasPendingDelete();
};

class TDialectSQLQuery final : public TkxSQLQuery {
public:
  // Translates Sql (its errors propagate and nothing is kept) and prepares
  // the dataset on the session's engine; RecordSet may be null.
  TDialectSQLQuery(TSession& ASession, TSsRecordSet* ARecordSet, const std::string& Sql);
  ~TDialectSQLQuery() override;

  void Open() override;
  TDataSet& DataSet() override { return *FDataSet; }
  TMySQLQuery& Query() { return *FDataSet; }

  void Append() override;
  void Delete() override;
  // "Can not applying updates. ..." when the query selects no column of
  // its main table (no insert and update statements).
  void ApplyUpdates() override;
  void CancelUpdates() override;
  bool UseExecuteBlock() const override { return FDataSet->UseExecuteBlock; }
  void SetUseExecuteBlock(bool Value) override { FDataSet->UseExecuteBlock = Value; }

  TSession& Session;
  TSsRecordSet* RecordSet; // not owned; null for a script's query

private:
  // Gives the new rows without an id one generator range, in row order.
  void AssignIds();
  // Runs the generated statements for every pending change and commits.
  void WriteChanges();

  std::unique_ptr<TMySQLQuery> FDataSet;
};

} // namespace kx
