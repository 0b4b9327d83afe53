#pragma once
// The settings of an engine session that the table files and their caches
// read: flushing, change detection, lock retries and cache sizes. The
// session (TDataSession) owns one and hands it to its tables; until then a
// default-constructed one carries the engine's defaults.
//
// Timing is injected: the lock loops read their attempt counts and the
// function they sleep with from here, so tests of waits run in
// milliseconds and never sleep for real.

#include <cstdint>
#include <functional>
#include <string>

namespace molvex {

enum TLockProtocol : std::uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// Sleeps for the given number of milliseconds.
using TSleepFunction = std::function<void(std::uint32_t milliseconds)>;

// The default sleep: the calling thread waits for real.
void SleepMilliseconds(std::uint32_t milliseconds);

struct TSessionSettings {
  // Flush the operating system's buffers after every write of a file.
  bool ForceBufferFlush = false;
  // When false, locking a record and reading a record that is not cached
  // first look for changes by other sessions.
  bool StrictChangeDetection = false;
  // Record and table locks: LockRetryCount + 1 attempts, LockWaitTime ms
  // apart.
  std::uint8_t LockRetryCount = 15;
  std::uint16_t LockWaitTime = 100;
  TLockProtocol LockProtocol = lpPessimistic;
  // Progress callbacks over a long operation.
  std::uint16_t ProgressSteps = 20;

  // Record cache: at most RecordBufferMemory bytes, counting its blocks'
  // storage and objects, their map entries and the record views lent out,
  // never more than MaxRecordBuffers records.
  std::uint32_t RecordBufferMemory = 16384;
  std::uint32_t MaxRecordBuffers = 8192;
  // Index page cache: IndexBufferMemory / 8,192 pages of 8,192 bytes per
  // index before the cache grows, one budget for all indexes of a table,
  // counted in the bytes the cached pages take.
  std::uint32_t IndexBufferMemory = 16384;
  // BLOB block cache: at most BlobBufferMemory / block size blocks, never
  // more than MaxBlobBuffers.
  std::uint32_t BlobBufferMemory = 32768;
  std::uint32_t MaxBlobBuffers = 8192;

  // Where temporary files of the session go (temporary indexes, sort
  // runs); empty: the per-user private directory (TempDirectoryName).
  std::string PrivateDirectory;

  // The short-wait lock loops (the data file's header lock, the reader
  // bytes and writer ranges of the index and BLOB files): attempts and the
  // sleep between two of them.
  std::uint16_t ShortLockAttempts = 32767;
  std::uint32_t ShortLockSleep = 3;
  // How every lock loop sleeps; empty means SleepMilliseconds.
  TSleepFunction Sleep;

  void SleepFor(std::uint32_t milliseconds) const {
    if (Sleep) {
      Sleep(milliseconds);
    } else {
      SleepMilliseconds(milliseconds);
    }
  }
};

}  // namespace molvex
