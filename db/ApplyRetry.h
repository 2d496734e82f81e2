// Applying a dataset's cached changes as one step of a save: on any failure
// the write transaction is rolled back (so half-applied work is never
// committed later), and a lock conflict is tried again after a short wait,
// replaying first every dataset applied through the transaction since its
// last commit, in the order they were first applied. The waits are drawn at
// random, so two saves that collided do not meet again in step.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace kx {

class TSqlQuery;
class TFbTransaction;

// A lock conflict: the Firebird error code, or the server's wording.
bool IsLockConflictError(const std::exception& E);

// The wait before retry Retry (1 for the first) of a save whose tries are
// Base apart: drawn evenly from Base * Retry * [1/2, 3/2), so the retries of
// sessions that met at one row spread out instead of meeting again after
// the same wait, and each further retry leaves the other more time.
std::chrono::microseconds RetryPause(std::chrono::milliseconds Base, int Retry);

// Applies DataSet through its update transaction; nothing when it is closed.
// Attempts counts every try (3: one try and two retries); Wait is the base
// of RetryPause. The error of the last attempt propagates. OnRetry, when
// set, hears of each conflict that is tried again (the attempt that failed
// and its error), before the wait.
using TRetryEvent = std::function<void(int Attempt, const std::exception& Error)>;
void ApplyUpdatesWithRetry(TSqlQuery& DataSet, int Attempts = 3,
                           std::chrono::milliseconds Wait = std::chrono::milliseconds(50),
                           const TRetryEvent& OnRetry = {});

} // namespace kx
