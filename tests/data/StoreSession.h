// What the record-set tests share: a session logged in (without the login
// page) to a fresh database built from the "store" design folder, with the
// design loaded, the role chosen, its cache folder made, and the builder's
// SQL dialect replaced by a pass-through that only puts the parent record's
// id in place of ":parent" (so query grids can follow their form's record).
//
// The store design: 1 Cities, a three-level tree (Europe\France\Paris and
// Lyon, Asia\Tokyo); 2 Customers (65 records C01..C65, every field class:
// a lookup into the tree with inserted values, object fields, counter,
// record id, calculated fields and labels, image and file, a sub-form grid
// of 3 Orders and the query grids 1 Order lines (simple mode), 3 Price list,
// 2 Totals (refreshed by hand)); 3 Orders (sub-form of 2, a lookup into 4
// copying the price); 4 Products; 5 Notebook (a simple form) with its
// sub-form 6 Lines; 7 Links (a lookup that copies into itself). Reports:
// 4 Price list by tax (sorted by a calculated column), 5 Broken (its SQL
// fails), 6 Customer list (read from form sources).
#pragma once

#include "data/SqlPorts.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {
class TDBEngine;
class TkxForm;
class TMetaManager;
class TSession;
class TSsRecordSet;
} // namespace kx

namespace kx::test {

struct TScratchAppDir;

// The dialect as a pass-through: ":parent" becomes the parent record's id
// (0 without one); every translated text is kept.
class TPassThroughSql : public ISqlServices {
public:
  std::string TranslateSQL(const std::string& Sql, TSession& Session,
                           TSsRecordSet* RecordSet) override;
  std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                           const std::string& Sql) override;
  std::vector<std::string> Translated;
};

class TStoreSession {
public:
  // RoleId -1: no restrictions. Fixture: the design folder under data/
  // (other designs than the store's serve suites of their own).
  explicit TStoreSession(int32_t RoleId = -1, const std::string& Fixture = "store");
  ~TStoreSession();
  TStoreSession(const TStoreSession&) = delete;
  TStoreSession& operator=(const TStoreSession&) = delete;

  TSession& Session() { return *FSession; }
  const TkxForm& Design(int32_t FormId);
  // A new top-level record set of the form (AddRecordSet), opened on one record.
  TSsRecordSet& Record(int32_t FormId, int64_t RecId);
  // Runs SQL on the database through an engine of its own and commits.
  void Exec(const std::string& Sql);
  // Changes the tables as the designer does, with a new design stamp in the
  // same commit, and starts a request of the session: a statement the
  // session kept is not run on the changed tables.
  void Redesign(const std::string& Sql);
  // The first column of the first row of a select, as text ("" when none).
  std::string Query(const std::string& Sql);

  std::string DatabasePath;
  TPassThroughSql Sql;

private:
  std::unique_ptr<TScratchAppDir> FAppDir;
  std::unique_ptr<TMetaManager> FDesigns;
  std::shared_ptr<TSession> FSession;
};

} // namespace kx::test
