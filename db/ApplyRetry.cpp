#include "db/ApplyRetry.h"

#include "base/Exceptions.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"

#include <algorithm>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace kx {

bool IsLockConflictError(const std::exception& E) {
  if (auto* Fb = dynamic_cast<const EIBDatabaseError*>(&E)) return Fb->IsLockConflict();
  // A server of another version may word it only in the text.
  const std::string_view Text = E.what();
  for (std::string_view Words : {"lock conflict on no wait transaction",
                                 "update conflicts with concurrent update", "deadlock"})
    if (Text.find(Words) != std::string_view::npos) return true;
  return false;
}

std::chrono::microseconds RetryPause(std::chrono::milliseconds Base, int Retry) {
  // Each thread draws from a generator of its own, seeded apart, so the
  // threads of two colliding sessions draw different waits.
  thread_local std::mt19937 Gen{std::random_device{}()};
  if (Base.count() <= 0) return std::chrono::microseconds(0);
  const double Mean = std::chrono::duration<double, std::micro>(Base).count() * std::max(Retry, 1);
  std::uniform_real_distribution<double> Spread(Mean / 2, Mean * 3 / 2);
  return std::chrono::microseconds(static_cast<int64_t>(Spread(Gen)));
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
    std::this_thread::sleep_for(RetryPause(Wait, Attempt));
  }
}

} // namespace kx
