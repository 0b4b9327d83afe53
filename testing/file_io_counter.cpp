/*
 * Tallies reads and writes that the engine reports, per exact file name, in two maps guarded by
 * one mutex. It can also refuse one chosen write. The counter registers itself as the engine's
 * observer for its whole lifetime.
 */
#include "testing/file_io_counter.h"

namespace lumora::testing {

TFileIoCounter::TFileIoCounter() { molvex::SetFileIoObserver(this); }

TFileIoCounter::~TFileIoCounter() { molvex::SetFileIoObserver(nullptr); }

std::size_t TFileIoCounter::Reads(const std::string& fileName) const {
  std::lock_guard guard(mutex_);
  auto it = reads_.find(fileName);
  return it == reads_.end() ? 0 : it->second;
}

std::size_t TFileIoCounter::Writes(const std::string& fileName) const {
  std::lock_guard guard(mutex_);
  auto it = writes_.find(fileName);
  return it == writes_.end() ? 0 : it->second;
}

void TFileIoCounter::Reset() {
  std::lock_guard guard(mutex_);
  reads_.clear();
  writes_.clear();
}

void TFileIoCounter::FileRead(const std::string& fileName, std::int32_t) {
  std::lock_guard guard(mutex_);
  ++reads_[fileName];
}

void TFileIoCounter::FileWritten(const std::string& fileName, std::int32_t) {
  std::lock_guard guard(mutex_);
  ++writes_[fileName];
}

void TFileIoCounter::FailWrite(const std::string& fileName, std::size_t nth) {
  std::lock_guard guard(mutex_);
  failFile_ = fileName;
  failIn_ = nth;
}

bool TFileIoCounter::WriteAllowed(const std::string& fileName, std::int32_t) {
  std::lock_guard guard(mutex_);
  // When nothing is armed, or the write is for another file, it goes ahead. Otherwise each attempt
  // counts down: after FailWrite(f, 2) the first write leaves 1 and passes, and the second reaches
  // 0 and is refused. After that failIn_ stays 0, so every later write passes.
  if (failIn_ == 0 || fileName != failFile_) return true;
  return --failIn_ != 0;
}

}  // namespace lumora::testing
