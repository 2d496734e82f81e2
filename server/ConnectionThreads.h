// The threads that serve connections: every accepted connection gets a
// thread of its own for its whole life, but a thread that has finished one
// stays a while to take the next instead of ending, which spares a thread
// start per request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace kx {

class TConnectionThreads {
public:
  using TJob = std::function<void()>;

  explicit TConnectionThreads(std::chrono::milliseconds IdleLife = std::chrono::seconds(30));
  // Waits until every thread has ended (jobs still running included) and
  // joins them.
  ~TConnectionThreads();
  TConnectionThreads(const TConnectionThreads&) = delete;
  TConnectionThreads& operator=(const TConnectionThreads&) = delete;

  // Runs Job on an idle thread, or on a new one when none is idle; never
  // queues a job behind another. With MaxBusy jobs running already, Job is
  // not run and the result is false (the test and the start are one step,
  // so callers on several threads keep the bound). Raises std::system_error
  // when no thread can be started.
  bool Run(TJob Job, std::size_t MaxBusy = SIZE_MAX);
  // Waits up to Timeout for the running jobs to finish; false on time-out.
  bool WaitIdle(std::chrono::milliseconds Timeout);
  // The jobs running now.
  std::size_t Busy() const {
    std::lock_guard L(FLock);
    return FBusy;
  }

private:
  using TThreadList = std::list<std::thread>;
  void Worker(TThreadList::iterator Self, TJob First);
  // Joins the threads whose workers have left (FLock not held).
  void JoinLeft();

  mutable std::mutex FLock;
  std::condition_variable FWake; // idle threads wait for a job
  std::condition_variable FDone; // a job or a thread ended
  std::deque<TJob> FJobs;        // handed to idle threads, at most one each
  std::size_t FIdle = 0;
  std::size_t FBusy = 0; // jobs started and not yet finished
  std::size_t FThreads = 0;
  // Every thread is joined, none detached: a thread's end runs the
  // destructors of its thread-local data (OpenSSL's among them), which must
  // not meet the process's exit. A worker that leaves moves its own thread
  // from FRunning to FLeft; the next Run or the destructor joins it.
  TThreadList FRunning;
  std::vector<std::thread> FLeft;
  std::atomic<bool> FHasLeft{false}; // FLeft is not empty
  bool FStopping = false;
  std::chrono::milliseconds FIdleLife;
};

} // namespace kx
