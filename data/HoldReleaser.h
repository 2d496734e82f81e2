// THoldReleaser: lets go, off the request threads and the listener's loop,
// of what idle sessions' database connections hold between requests (kept
// statements, the read transaction: TDBEngine::ReleaseHold). The server's
// idle tick hands it the sessions that are due (TSession::HoldReleaseDue);
// its one thread starts with the first of them and waits, woken by nothing
// else, until the next are handed over. Freeing statements and ending a
// transaction are calls into the database, which on a database server are
// network round trips: they must not stall the loop that serves every
// connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kx {

class TSession;

class THoldReleaser {
public:
  THoldReleaser() = default;
  // Stops the thread; a release under way ends first.
  ~THoldReleaser();
  THoldReleaser(const THoldReleaser&) = delete;
  THoldReleaser& operator=(const THoldReleaser&) = delete;

  // Releases the sessions' holds, each when no request has its lock by
  // then; a session handed over again before its turn is released once.
  void Release(const std::vector<std::shared_ptr<TSession>>& Sessions);

private:
  void Run();

  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::weak_ptr<TSession>> FQueue;
  bool FStop = false;
  std::thread FThread;
};

} // namespace kx
