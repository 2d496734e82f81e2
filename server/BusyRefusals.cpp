#include "server/BusyRefusals.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace kx {

TBusyRefusals::TBusyRefusals(std::string Reply, size_t DrainBytes,
                             std::chrono::milliseconds DrainTime, size_t MaxHeld)
    : FReply(std::move(Reply)), FDrainBytes(DrainBytes), FDrainTime(DrainTime), FMaxHeld(MaxHeld),
      FThread([this] { Run(); }) {}

TBusyRefusals::~TBusyRefusals() {
  {
    std::lock_guard L(FLock);
    FStop = true;
  }
  FWake.notify_one();
  FThread.join();
}

void TBusyRefusals::Refuse(TUniqueFd Fd) {
  [[maybe_unused]] ssize_t W =
      ::send(Fd.Get(), FReply.data(), FReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Drain(std::move(Fd));
}

void TBusyRefusals::Drain(TUniqueFd Fd) {
  ::shutdown(Fd.Get(), SHUT_WR);
  {
    std::lock_guard L(FLock);
    if (FHeld >= FMaxHeld) return; // closed here, reset or not
    ++FHeld;
    FNew.push_back({std::move(Fd), TClock::now() + FDrainTime, 0});
  }
  FWake.notify_one();
}

void TBusyRefusals::Run() {
  std::vector<TItem> Items;
  std::vector<pollfd> Fds;
  char Buf[4096];
  for (;;) {
    {
      std::unique_lock L(FLock);
      FWake.wait(L, [&] { return FStop || !FNew.empty() || !Items.empty(); });
      if (FStop) return;
      std::move(FNew.begin(), FNew.end(), std::back_inserter(Items));
      FNew.clear();
    }
    // New connections wait at most this long to be picked up; meanwhile
    // the system keeps what they send.
    constexpr int PickUpMs = 20;
    const auto Now = TClock::now();
    auto First = Now + std::chrono::milliseconds(PickUpMs);
    Fds.clear();
    for (auto& I : Items) {
      Fds.push_back({I.Fd.Get(), POLLIN, 0});
      First = std::min(First, I.End);
    }
    auto Wait = std::chrono::duration_cast<std::chrono::milliseconds>(First - Now).count();
    ::poll(Fds.data(), Fds.size(), static_cast<int>(std::max<long long>(Wait, 0)));
    const auto After = TClock::now();
    size_t Closed = 0;
    for (size_t K = 0; K < Items.size(); ++K) {
      TItem& I = Items[K];
      bool Done = After >= I.End;
      if (!Done && (Fds[K].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t N = ::recv(I.Fd.Get(), Buf, sizeof Buf, MSG_DONTWAIT);
        if (N > 0)
          I.Drained += static_cast<size_t>(N);
        else if (N == 0 || (errno != EAGAIN && errno != EINTR))
          Done = true; // the client closed (or the connection broke)
        Done = Done || I.Drained >= FDrainBytes;
      }
      if (Done) {
        I.Fd.Reset();
        ++Closed;
      }
    }
    std::erase_if(Items, [](const TItem& I) { return !I.Fd; });
    if (Closed) {
      std::lock_guard L(FLock);
      FHeld -= Closed;
    }
  }
}

} // namespace kx
