// One attachment to a Firebird database: user, password, role and character
// set (UTF8 unless told otherwise). A database name without a host ("/srv/a.fdb")
// opens the file in-process through the embedded engine; "host:path" goes to a
// Firebird server unchanged. The connection knows its transactions and
// statements so that closing it ends them first, as the client requires.
// It can keep a few prepared selects for reuse: a page asked again runs
// the selects it ran before without preparing them anew.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TFbClient;
class TFbTransaction;
class TFbStatement;

class TFbConnection {
public:
  explicit TFbConnection(std::shared_ptr<TFbClient> Client);
  ~TFbConnection(); // closes; errors are swallowed there
  TFbConnection(const TFbConnection&) = delete;
  TFbConnection& operator=(const TFbConnection&) = delete;

  std::string DatabaseName;
  std::string UserName = "SYSDBA";
  std::string Password;
  std::string Role;
  std::string CharSet = "UTF8";

  // Seconds one call of a statement on this attachment (its preparation,
  // its execution, the fetch of a row) may run before the engine is told
  // to cancel it (EStatementTimeLimit); 0: no limit.
  int StatementTimeLimit = 0;

  void Open(); // attaches; an error propagates with the Firebird message
  // Rolls back open transactions, frees statements, detaches. The
  // attachment of a database that did not answer is given up first
  // (db/StatementTimer.h).
  void Close();
  bool Connected() const { return FHandle != 0; }
  // Whether DatabaseName opens a file in-process (no "host:" part; a drive
  // letter's colon is no host).
  bool InProcess() const;
  // The major on-disk structure version of the attached database (12 for
  // Firebird 3, 11 for 2.5), asked once per attachment; 0 when unknown.
  int OdsMajor();
  // An error on this attachment said the attachment itself is gone: the
  // server went down or restarted, the network failed, or the database or
  // the attachment was shut down. Every later call fails too; only closing
  // and attaching again helps. Cleared by the next Open.
  bool Lost() const { return FLost; }
  // A call on this attachment was given up: the database did not answer it
  // within its bound (db/StatementTimer.h), NoAnswerSeconds, and the
  // attachment is lost. Cleared by the next Open.
  bool NoAnswer() const { return FNoAnswer; }
  int NoAnswerSeconds() const { return FNoAnswerSeconds; }
  void MarkNoAnswer(int Seconds) {
    FNoAnswer = FLost = true;
    FNoAnswerSeconds = Seconds;
  }
  // The server's stop gave up every call running on this connection
  // (GiveUpCalls): each call from then on has the grace as its bound. Any
  // thread may ask.
  bool CallsAbandoned() const { return FCallsAbandoned.load(); }
  void AbandonCalls() { FCallsAbandoned.store(true); }
  // Raises EIBDatabaseError from a failed status vector of a call on this
  // attachment (Context as for RaiseFbError), noting first whether it says
  // the attachment is lost.
  [[noreturn]] void RaiseError(const intptr_t* Status, const std::string& Context) const;

  // Creates DatabaseName (page size in bytes, default character set CharSet)
  // and stays attached to it.
  void CreateDatabase(int PageSize = 8192);
  // Drops the attached database file and closes the connection.
  void DropDatabase();

  // Runs one statement that needs no parameters and no transaction of ours
  // (DDL runs in its own transaction when Trans is null).
  void ExecuteDirect(const std::string& Sql, TFbTransaction* Trans = nullptr);

  const TFbClient& Client() const { return *FClient; }
  const std::shared_ptr<TFbClient>& ClientPtr() const { return FClient; }
  unsigned* Handle(); // raises when not connected

  // Prepared selects kept for reuse, by their text, their rows all read. At
  // most KeptStatementLimit (none by default), the one kept longest ago
  // dropped first. A kept statement holds its tables in use (another
  // attachment's DROP TABLE waits until it is freed) and goes on with the
  // table as it was when prepared, so DDL run through this connection drops
  // them all first, and so does closing it; keeping them sound against
  // other attachments' DDL is the owner's (data/DBEngine.h). A statement
  // that writes is never kept: prepared against a table since altered by
  // another attachment, it writes the row in the old format (a column added
  // since is wiped), without a trigger created since, and into a column
  // dropped since without an error, none of which the engine reports.
  size_t KeptStatementLimit = 0;
  // The kept statement of exactly this text, taken out of the list; null
  // when none is kept.
  std::unique_ptr<TFbStatement> TakeKeptStatement(const std::string& Sql);
  // Keeps a prepared select, its cursor closed; anything else, or with the
  // limit 0, is freed.
  void KeepStatement(std::unique_ptr<TFbStatement> S);
  void DropKeptStatements();
  size_t KeptStatementCount() const { return FKept.size(); }

  // Bookkeeping of the objects that depend on the attachment.
  void Register(TFbTransaction* T);
  void Unregister(TFbTransaction* T);
  void Register(TFbStatement* S);
  void Unregister(TFbStatement* S);

private:
  int FOdsMajor = -1; // -1: not asked yet on this attachment
  void EndDependents();

  std::shared_ptr<TFbClient> FClient;
  unsigned FHandle = 0;
  mutable bool FLost = false;
  bool FNoAnswer = false;
  int FNoAnswerSeconds = 0;
  std::atomic<bool> FCallsAbandoned{false};
  std::vector<TFbTransaction*> FTransactions;
  std::vector<TFbStatement*> FStatements;
  std::vector<std::unique_ptr<TFbStatement>> FKept; // kept longest ago first
};

} // namespace kx
