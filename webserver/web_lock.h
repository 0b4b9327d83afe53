#pragma once
// The web server's lock: a plain mutex that clang's thread-safety analysis
// knows, so the data each lock guards is written down and checked
// (LUMORA_GUARDED_BY). It is BasicLockable: std::unique_lock and
// std::condition_variable_any work with it.

#include <mutex>

#include "engine/support/thread_annotations.h"

namespace lumora::web {

class LUMORA_CAPABILITY("web lock") TWebLock {
 public:
  void lock() LUMORA_ACQUIRE() { mutex_.lock(); }
  void unlock() LUMORA_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class LUMORA_SCOPED_CAPABILITY TWebLockGuard {
 public:
  explicit TWebLockGuard(TWebLock& lock) LUMORA_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~TWebLockGuard() LUMORA_RELEASE() { lock_.unlock(); }
  TWebLockGuard(const TWebLockGuard&) = delete;
  TWebLockGuard& operator=(const TWebLockGuard&) = delete;

 private:
  TWebLock& lock_;
};

}  // namespace lumora::web
