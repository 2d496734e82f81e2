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
#include "db/Transaction.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbClient;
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

// The statement that reads the design's stamp at the start of each request
// of a session (TDBEngine::BeginRequest): kept with the session's other
// statements, prepared anew each time when none is kept.
extern const char* const DesignStampSql;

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
  // A call of the connection was given up: the database did not answer it
  // within NoAnswerSeconds() (db/StatementTimer.h). The connection is lost
  // too; it is dropped, not tried again at once, since the database may
  // still not answer.
  bool NoAnswer() const;
  int NoAnswerSeconds() const;

  // Binds a dataset made elsewhere: the connection, ReadTrans to read and
  // WriteTrans to apply through.
  void AttachDataSet(TSqlQuery& DataSet);
  // A new open dataset of Sql (its "id" column marked as the key); when
  // opening fails nothing is left and the error propagates.
  std::unique_ptr<TkxDataSet> OpenDataSet(const std::string& Sql);
  // "select first 1 lastmodified from kx_main": the design timestamp, 0 when it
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

  // What the engine keeps from one request to the next, so that a page
  // asked again runs its statements without preparing them anew: its
  // prepared statements and its read transaction. Both hold the tables they
  // read in use (another attachment's DROP TABLE waits until the statements
  // are freed and the transaction has ended), and a kept statement goes on
  // with the columns it was prepared with (a column dropped since reads as
  // Null). So the engine lets go of them:
  // - at the start of a request, when the design's stamp
  //   (kx_main.lastmodified, which the designer changes with the tables)
  //   is not the one they were kept under, and when the hold began
  //   KeepTime() ago or more (a second at least); a changed stamp also
  //   attaches afresh, kept statements or not (AttachAfresh);
  // - when the session has been idle KeepTime() (ReleaseHold, called by the
  //   server's releaser, data/HoldReleaser.h);
  // - before its connection runs DDL, and when it closes (db/Connection.h);
  // - a kept statement that answers an error is dropped with the others and
  //   prepared afresh once before the error counts (db/SqlQuery.h).
  // Only selects are kept; a statement that writes is prepared for the
  // save that runs it (db/Connection.h).
  // KeepTime() is the KeptStatementTime setting; 0 keeps nothing.
  std::chrono::seconds KeepTime() const { return FKeepTime; }
  // The start of a request of the engine's session (its lock held): reads
  // the design's stamp, every request while it can be read. Nothing is
  // raised: a stamp that cannot be read keeps no statement on this
  // connection any more.
  void BeginRequest() noexcept;
  // Frees the kept statements and ends the read transaction, first reading
  // on (up to 1,000 rows each) the datasets' cursors that have rows left,
  // whose rows the end would cut short; a longer one keeps the transaction.
  // True when nothing is held afterwards.
  bool ReleaseHold() noexcept;
  // Kept statements or a read transaction.
  bool Holds() const;

  // How many times WriteTrans has committed: whatever a session remembers
  // of the rows it read (a list's count and keys) is stale once this moves,
  // however the change was made (a save, a delete, a script's SQL).
  uint64_t CommittedWrites() const { return FWriteCommits.Count; }

private:
  // Counts the write transaction's commits.
  struct TCommitCounter final : TTransactionClient {
    uint64_t Count = 0;
    void TransactionEnded(TFbTransaction*, bool Committed) override { Count += Committed; }
    void TransactionDestroyed(TFbTransaction*) override {}
  };

  void Init();
  // The design's stamp into Stamp (0 for no row or a Null); false when it
  // cannot be read.
  bool ReadStamp(TDateTime& Stamp) noexcept;
  // After the stamp changed and the hold was let go of: closes the
  // connection and attaches again, so that the engine reads every table's
  // definition anew; false (nothing done) while a write is uncommitted. A
  // failed attach is logged and leaves the connection closed.
  bool AttachAfresh() noexcept;

  std::unique_ptr<TkxConnection> FConnection;
  std::unique_ptr<TFbTransaction> FReadTrans;
  std::unique_ptr<TFbTransaction> FWriteTrans;
  TCommitCounter FWriteCommits;
  std::chrono::seconds FKeepTime{0};
  // The stamp last read, which every kept statement was prepared under.
  TDateTime FStamp = 0;
  bool FStampKnown = false;
  bool FStampReadable = true; // on this attachment
  // When the hold began (no later than this); empty when nothing is held.
  std::optional<std::chrono::steady_clock::time_point> FHeldSince;
};

} // namespace kx
