// What the dialect and query-object tests share: a database built from the
// "dialect" fixture design (regions as a tree, clients with a field of
// every kind, their orders as a sub-form, a form whose caption has a dot),
// a session connected to it with the design loaded as a login loads it,
// and stand-in record sets over the expression language's in-memory record
// set, giving the dialect the parent forms and current values it reads.
#pragma once

#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprMemRecordSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx {
class TDBEngine;
class TkxForm;
} // namespace kx

namespace kx::test {

struct TScratchAppDir;

// A record set as the dialect sees one: its form copy, its parent and the
// values of its current row by column name.
class TStandInRecordSet : public TSsRecordSet {
public:
  TStandInRecordSet(TExprMemSession& Exprs, std::unique_ptr<TkxForm> Form,
                    TStandInRecordSet* Parent);
  ~TStandInRecordSet() override;

  TSsRecordSet* GetParent() const override { return FParent; }
  TkxForm* GetFormCopy() const override { return FForm.get(); }
  Variant GetComponentFieldValue(const TkxComponent& Component) override;
  IExprRecordSet* GetExprRecordSet() override { return &Rows; }

  // Sets a column of the current row ("f201").
  void Set(const std::string& Column, Variant Value) { Rows.Data.Set(Column, std::move(Value)); }

  TExprMemRecordSet Rows;

private:
  std::unique_ptr<TkxForm> FForm;
  TStandInRecordSet* FParent;
};

// A session whose expressions run against an in-memory session.
class TDialectSession : public TSession {
public:
  TDialectSession() : TSession("dialect-test", "Dialect") {}
  IExprSession& ExprSession() override { return Exprs; }
  TExprMemSession Exprs;
};

class TDialectDatabase {
public:
  // Builds the database, configures the connection "Dialect", connects a
  // session and loads the design into it.
  TDialectDatabase();
  ~TDialectDatabase();
  TDialectDatabase(const TDialectDatabase&) = delete;
  TDialectDatabase& operator=(const TDialectDatabase&) = delete;

  TDialectSession& Session() { return *FSession; }
  const std::string& Path() const { return FPath; }
  // A private copy of a design form.
  std::unique_ptr<TkxForm> CopyOfForm(int FormId);
  // A record set of form FormId under Parent (none: a top-level one).
  std::unique_ptr<TStandInRecordSet> RecordSet(int FormId, TStandInRecordSet* Parent = nullptr);
  // A query's record set in a form: no form, the form's record set as parent.
  std::unique_ptr<TStandInRecordSet> QueryIn(TStandInRecordSet& Parent);
  // Runs SQL as a script on a connection of its own and commits.
  void Exec(const std::string& Sql);
  // A second connected engine.
  std::unique_ptr<TDBEngine> Connect();
  // Every row of a select, each as its values' texts joined by "|", rows by LF.
  std::string Rows(const std::string& Sql);

private:
  std::unique_ptr<TScratchAppDir> FAppDir;
  std::string FPath;
  std::unique_ptr<TMetaManager> FDesigns;
  std::shared_ptr<TDialectSession> FSession;
};

// Where a text is translated: a script's query (no record set), a form's
// own record set (no parent), or a query shown on a Clients or an Orders
// record (an Orders record is a row of a Clients record).
enum class TContext { Script, TopLevel, InClients, InOrders };

// One database and its record sets for every case of a suite; a suite
// gives the record sets their current values. Cases run under the
// server's process-wide formats (decimal comma, dotted dates).
class TDialectSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static TSsRecordSet* Context(TContext C);
  static std::string Translate(const std::string& Sql, TContext C);
  static std::string Translate(const std::string& Sql, TSsRecordSet* Context);

  static TDialectDatabase* Db;
  static TStandInRecordSet* Clients; // Clients, top level
  static TStandInRecordSet* Orders;  // a row of its Orders
  static TStandInRecordSet* ClientsQuery;
  static TStandInRecordSet* OrdersQuery;
};

} // namespace kx::test
