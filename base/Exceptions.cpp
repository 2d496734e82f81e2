/*
 * Numbers exceptions across threads from one atomic counter; relaxed order suffices for
 * uniqueness.
 */
#include "base/Exceptions.h"

#include <atomic>

namespace kx {

uint64_t NewExceptionSerial() noexcept {
  static std::atomic<uint64_t> Last{0};
  return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace kx
