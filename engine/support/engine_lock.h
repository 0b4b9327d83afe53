#pragma once
// The engine's one lock type.
//
// Every engine object that keeps a lock (the file list, each shared file,
// the error record, the language maps, the bitmap and node pools) uses a
// TEngineLock. It is re-entrant for the thread that holds it: a thread may
// take it again while it holds it, and must release it as often as it took
// it. Nested calls rely on this (a file's BeginAccess around its own Read
// and Seek, the file list's copies around the file operations they call).

#include <mutex>

#include "engine/support/thread_annotations.h"

namespace molvex {

class LUMORA_CAPABILITY("engine lock") TEngineLock {
 public:
  TEngineLock() = default;
  TEngineLock(const TEngineLock&) = delete;
  TEngineLock& operator=(const TEngineLock&) = delete;

  void Enter() LUMORA_ACQUIRE() { mutex_.lock(); }
  void Leave() LUMORA_RELEASE() { mutex_.unlock(); }
  bool TryEnter() LUMORA_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

  // BasicLockable, so the standard guards work too.
  void lock() LUMORA_ACQUIRE() { mutex_.lock(); }
  void unlock() LUMORA_RELEASE() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a TEngineLock for the guard's scope.
class LUMORA_SCOPED_CAPABILITY TEngineLockGuard {
 public:
  explicit TEngineLockGuard(TEngineLock& lock) LUMORA_ACQUIRE(lock) : lock_(lock) { lock_.Enter(); }
  ~TEngineLockGuard() LUMORA_RELEASE() { lock_.Leave(); }
  TEngineLockGuard(const TEngineLockGuard&) = delete;
  TEngineLockGuard& operator=(const TEngineLockGuard&) = delete;

 private:
  TEngineLock& lock_;
};

}  // namespace molvex
