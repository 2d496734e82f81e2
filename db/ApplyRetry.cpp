#include "db/ApplyRetry.h"

#include "base/Exceptions.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"

#include <thread>
#include <vector>

namespace kx {

bool IsLockConflictError(const std::exception& E) {
  if (auto* Fb = dynamic_cast<const EIBDatabaseError*>(&E)) return Fb->IsLockConflict();
  // A server of another version may word it only in the text.
  return std::string(E.what()).find("lock conflict on no wait transaction") != std::string::npos;
}

void ApplyUpdatesWithRetry(TSqlQuery& DataSet, int Attempts, std::chrono::milliseconds Wait,
                           const TRetryEvent& OnRetry) {
  if (!DataSet.Active()) return;
  TFbTransaction* Trans = DataSet.UpdateTransaction();
  if (!Trans) throw EDatabaseError(DataSet.Name + ": no update transaction");
  for (int Attempt = 1;; ++Attempt) {
    try {
      // After a rollback the datasets applied earlier in this save are
      // pending again: they go first, in their order.
      for (TDataSet* D : std::vector<TDataSet*>(Trans->AppliedDataSets())) {
        auto* Q = dynamic_cast<TSqlQuery*>(D);
        if (Q && Q != &DataSet && Q->UpdatesPending()) Q->ApplyUpdates();
      }
      DataSet.ApplyUpdates();
      return;
    } catch (const std::exception& E) {
      try {
        Trans->Rollback();
      } catch (...) {
      }
      if (!IsLockConflictError(E) || Attempt >= Attempts) throw;
      if (OnRetry) OnRetry(Attempt, E);
    } catch (...) {
      try {
        Trans->Rollback();
      } catch (...) {
      }
      throw;
    }
    std::this_thread::sleep_for(Wait);
  }
}

} // namespace kx
