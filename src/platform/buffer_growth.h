#pragma once
// How a buffer that may hold at most a limit grows.
#include <algorithm>
#include <cstddef>

namespace tuxia::platform {

// The capacity for `needed` bytes (at most `limit`) in a buffer of `capacity`: doubling while
// that stays within half the limit, then the limit at once. Growing thus never copies more than
// half the limit, so a buffer filled to its limit never costs much more memory than the limit.
[[nodiscard]] constexpr std::size_t GrownCapacity(std::size_t capacity, std::size_t needed,
                                                  std::size_t limit) {
  if (needed <= capacity) return capacity;
  const std::size_t doubled = std::max(needed, capacity * 2);
  return doubled > limit / 2 ? std::max(limit, needed) : doubled;
}

}  // namespace tuxia::platform
