// Applying a dataset's cached changes as one step of a save: on any failure
// the write transaction is rolled back (so half-applied work is never
// committed later), and a lock conflict is tried again after a short wait,
// replaying first every dataset applied through the transaction since its
// last commit, in the order they were first applied.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace kx {

class TSqlQuery;
class TFbTransaction;

// Applies DataSet through its update transaction; nothing when it is closed.
// Attempts counts every try (3: one try and two retries). The error of the
// last attempt propagates. OnRetry, when set, hears of each conflict that is
// tried again (the attempt that failed and its error), before the wait.
// A lock conflict: the Firebird error code, or the server's wording.
bool IsLockConflictError(const std::exception& E);

using TRetryEvent = std::function<void(int Attempt, const std::exception& Error)>;
void ApplyUpdatesWithRetry(TSqlQuery& DataSet, int Attempts = 3,
                           std::chrono::milliseconds Wait = std::chrono::milliseconds(50),
                           const TRetryEvent& OnRetry = {});

} // namespace kx
