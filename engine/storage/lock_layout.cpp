#include "engine/storage/lock_layout.h"

#include <chrono>
#include <random>

#include "engine/support/engine_lock.h"
#include "engine/support/thread_annotations.h"

namespace molvex {

namespace {

// The process's generator of reader bytes. Lock: a leaf, nothing else is
// taken under it.
struct TReaderByteGenerator {
  TEngineLock Lock;
  std::mt19937 Generator LUMORA_GUARDED_BY(Lock);
  bool Seeded LUMORA_GUARDED_BY(Lock) = false;
};

TReaderByteGenerator& ReaderBytes() {
  static TReaderByteGenerator generator;
  return generator;
}

}  // namespace

std::uint16_t DrawReaderByte() {
  TReaderByteGenerator& g = ReaderBytes();
  TEngineLockGuard guard(g.Lock);
  if (!g.Seeded) {
    g.Generator.seed(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    g.Seeded = true;
  }
  const auto r = static_cast<std::uint16_t>(g.Generator() & 0xFFFF);
  return r == 0 ? kFirstReaderByte : r;
}

}  // namespace molvex
