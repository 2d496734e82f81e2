// An owning file descriptor: closed when the owner goes, moved, never
// copied. Sockets, pipes and opened files of the listener, the connections
// and the replies are held in one, so every early return and every
// exception path closes them.
#pragma once

#include <unistd.h>

#include <utility>

namespace kx {

class TUniqueFd {
public:
  TUniqueFd() = default;
  explicit TUniqueFd(int Fd) : FFd(Fd) {}
  TUniqueFd(TUniqueFd&& Other) noexcept : FFd(Other.Release()) {}
  TUniqueFd& operator=(TUniqueFd&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  ~TUniqueFd() { Reset(); }

  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(FFd, -1); }
  // Closes the descriptor held and takes Fd (-1: none).
  void Reset(int Fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = Fd;
  }

private:
  int FFd = -1;
};

} // namespace kx
