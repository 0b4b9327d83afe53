// The process's counter of change generations (change_generation.h).

#include "engine/storage/change_generation.h"

#include <atomic>

namespace molvex {

std::uint64_t NextChangeGeneration() {
  // Sessions may run on threads of their own: the counter is shared.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace molvex
