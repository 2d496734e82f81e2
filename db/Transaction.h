// A Firebird transaction with its parameter block given as item names
// ("isc_tpb_read_committed", ...), the way the callers write them. Besides
// start, commit and rollback it keeps the datasets whose cached changes were
// applied through it since the last commit: a commit merges their change logs,
// a rollback marks their changes unapplied again, so a retry can replay them in
// the order they were first applied.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kx {

class TFbConnection;
class TFbTransaction;
class TDataSet;

// Something that must hear when a transaction ends or goes away (datasets
// reading through it, datasets applying through it).
class TTransactionClient {
public:
  virtual void TransactionEnded(TFbTransaction* T, bool Committed) = 0;
  virtual void TransactionDestroyed(TFbTransaction* T) = 0;
  // A cursor of the client reads through T and has rows left: ending T
  // would cut its rows short.
  virtual bool ReadsThrough(const TFbTransaction* T) const {
    (void)T;
    return false;
  }
  // Reads on, at most MaxRows, the rows such a cursor has left; true when
  // nothing of the client reads through T any more.
  virtual bool FinishReading(const TFbTransaction* T, size_t MaxRows) {
    (void)MaxRows;
    return !ReadsThrough(T);
  }

protected:
  ~TTransactionClient() = default;
};

class TFbTransaction {
public:
  explicit TFbTransaction(TFbConnection& Connection);
  ~TFbTransaction(); // rolls back when active; errors are swallowed
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  // Parameter block items by name, with or without the "isc_tpb_" prefix; an
  // unknown name raises EDatabaseError when the transaction starts.
  std::vector<std::string> Params;

  void StartTransaction();
  void Commit();
  void CommitRetaining();
  void Rollback();
  bool Active() const { return FHandle != 0; }
  // Starts the transaction when it is not active.
  void EnsureActive() {
    if (!FHandle) StartTransaction();
  }

  TFbConnection& Connection() const; // raises when the connection is gone
  unsigned* Handle();                // starts the transaction when needed

  void AddClient(TTransactionClient* C);
  void RemoveClient(TTransactionClient* C);
  // A client's cursor reads through this transaction and has rows left.
  bool CursorsOpen() const;
  // Reads on the clients' cursors, at most MaxRows each, so that the
  // transaction can end without cutting their rows short; true when none
  // reads through it any more.
  bool ReadCursorsToEnd(size_t MaxRows);

  // Datasets applied through this transaction since the last commit, in the
  // order they were first applied; kept through a rollback (their changes are
  // pending again), emptied by a commit.
  const std::vector<TDataSet*>& AppliedDataSets() const { return FApplied; }
  void NoteApplied(TDataSet* D);
  void ForgetApplied(TDataSet* D);

  // Called by the connection when it closes: rolls back and drops the handle.
  void ConnectionClosing();
  // Called by the connection's destructor: every later use raises.
  void ConnectionDestroyed();

  // The parameter block for Params; exposed for tests of the item names.
  static std::string BuildTpb(const std::vector<std::string>& Params);

private:
  void Ended(bool Committed);

  TFbConnection* FConnection;
  unsigned FHandle = 0;
  std::vector<TTransactionClient*> FClients;
  std::vector<TDataSet*> FApplied;
};

} // namespace kx
