// TDBEngine: the database engine of one browser session. One Firebird
// connection to the application's database as the administrator with UTF-8,
// a read transaction every query reads through and a write transaction every
// change is applied and committed through (both read committed, record
// versions, no wait). It opens query datasets, applies cached changes with
// the lock-conflict retry, commits, runs SQL scripts, draws generator values
// and reads the design timestamp. Used only by the thread that holds its
// session's lock, so it has no lock of its own.
#pragma once

#include "base/Variant.h"
#include "db/ApplyRetry.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbClient;
class TFbTransaction;
class TSqlQuery;
class TkxConnection;
class TkxDataSet;

// The Firebird client library of the process: loaded by start-up (or a tool,
// or a test) and used by every engine made without one of its own.
void SetDBClient(std::shared_ptr<TFbClient> Client);
std::shared_ptr<TFbClient> DBClient(); // raises EDatabaseError when none is set

// The administrator user engines attach as: "sysdba" unless start-up sets
// another from the configuration.
void SetDBUserName(std::string User);
const std::string& DBUserName();

// True when the path's first ":" is absent or its first or second character,
// and the path does not begin with "/": "data/app.fdb", "c:app.fdb".
bool IsRelative(std::string_view Path);

class TDBEngine {
public:
  // The connection (administrator user, character set "UTF8", password the
  // DefaultDBPassword setting) and the two transactions bound to it.
  TDBEngine();
  explicit TDBEngine(std::shared_ptr<TFbClient> Client);
  ~TDBEngine(); // frees the write transaction, the read transaction, the connection
  TDBEngine(const TDBEngine&) = delete;
  TDBEngine& operator=(const TDBEngine&) = delete;

  std::string DatabasePath; // after SetDatabase
  std::string Password;     // the connection's DBPwd; empty: DefaultDBPassword
  // Tries of a save that meets lock conflicts (3: one try, two retries) and
  // the base of the random wait before each retry (RetryPause).
  int ApplyAttempts = 3;
  std::chrono::milliseconds RetryWait{50};
  // Hears of each lock conflict that is tried again (for the debug log).
  TRetryEvent OnRetry;

  TkxConnection& Connection() { return *FConnection; }
  TFbTransaction& ReadTrans() { return *FReadTrans; }
  TFbTransaction& WriteTrans() { return *FWriteTrans; }

  // A relative path is put under the program directory; "server:path" and
  // absolute paths pass unchanged.
  void SetDatabase(const std::string& Path);
  // Opens the connection with Password (or DefaultDBPassword); a failure
  // propagates.
  void Connect();
  // Closes the connection; an error is only logged ("Disconnect: " + message).
  void Disconnect() noexcept;
  bool Connected() const;
  // An error of a statement or transaction said the connection itself is
  // gone (the server's restart or shutdown, a broken network): nothing
  // works on it until it is dropped and made again (Disconnect, Connect).
  bool ConnectionLost() const;

  // Binds a dataset made elsewhere: the connection, ReadTrans to read and
  // WriteTrans to apply through.
  void AttachDataSet(TSqlQuery& DataSet);
  // A new open dataset of Sql (its "id" column marked as the key); when
  // opening fails nothing is left and the error propagates.
  std::unique_ptr<TkxDataSet> OpenDataSet(const std::string& Sql);
  // "select lastmodified from kx_main": the design timestamp, 0 when it
  // cannot be read for any reason.
  TDateTime GetLastModified() noexcept;
  // Runs Sql as a script (";" between statements) in WriteTrans and commits;
  // nothing for an empty text. Any failure rolls WriteTrans back and raises.
  void Execute(const std::string& Sql);
  // Applies the cached changes of DataSet through WriteTrans, retrying lock
  // conflicts with every dataset applied since the last commit replayed
  // first; any failure rolls WriteTrans back. Nothing when it is closed.
  void ApplyDataSet(TSqlQuery& DataSet);
  // One save or delete as a unit through WriteTrans: the statements of Sql
  // (a script, ";" between them; may be empty) first, then the cached
  // changes of each dataset in order, then one commit. A lock conflict in
  // any step rolls everything back and replays the whole unit (the
  // statements too), ApplyAttempts tries in all; datasets applied earlier
  // and not committed yet are replayed first, as by ApplyDataSet. Any
  // failure rolls back and raises; the unit's datasets keep their changes
  // pending but leave the transaction's replay list, so no later save
  // carries them along.
  void ApplyUnit(const std::string& Sql, const std::vector<TSqlQuery*>& DataSets);
  // Commits WriteTrans; a database error rolls it back and raises.
  void Commit();
  // Value := gen_id(Generator, Step) as a 64-bit integer.
  void GenId(Variant& Value, const std::string& Generator, int Step);

private:
  void Init();

  std::unique_ptr<TkxConnection> FConnection;
  std::unique_ptr<TFbTransaction> FReadTrans;
  std::unique_ptr<TFbTransaction> FWriteTrans;
};

} // namespace kx
