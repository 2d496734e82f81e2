// The refusal of a connection the server takes no worker for (the server
// is full, or the client address has its most connections): a short 503 is
// written at once, the write side is shut down, and what the client still
// sends is read and dropped for a moment before the close. Closing a socket
// with unread data resets the connection, and a client that is still
// sending its request would lose the 503 to the reset. The accept loop's
// other last words (408, 413, 400) end their connections the same way.
//
// The draining runs on one thread of its own for every refused connection,
// so the accept loop never waits for a client.
#pragma once

#include "base/UniqueFd.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx {

class TBusyRefusals {
public:
  // Reply: the bytes written to every refused connection. A connection is
  // drained up to DrainBytes or for DrainTime, whichever ends first; past
  // MaxHeld connections being drained, the next one is closed at once.
  TBusyRefusals(std::string Reply, size_t DrainBytes, std::chrono::milliseconds DrainTime,
                size_t MaxHeld = 1024);
  // Closes what is still being drained.
  ~TBusyRefusals();
  TBusyRefusals(const TBusyRefusals&) = delete;
  TBusyRefusals& operator=(const TBusyRefusals&) = delete;

  // Never blocks: the reply goes out as far as the socket takes it now.
  void Refuse(TUniqueFd Fd);
  // The same for a connection whose answer has been written already.
  void Drain(TUniqueFd Fd);

private:
  using TClock = std::chrono::steady_clock;
  struct TItem {
    TUniqueFd Fd;
    TClock::time_point End;
    size_t Drained = 0;
  };
  void Run();

  const std::string FReply;
  const size_t FDrainBytes;
  const std::chrono::milliseconds FDrainTime;
  const size_t FMaxHeld;
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TItem> FNew; // handed over by Refuse
  size_t FHeld = 0;        // handed over and not yet closed
  bool FStop = false;
  std::thread FThread;
};

} // namespace kx
