#pragma once
// TkxUpdateDlg: the counters of the update statistics window, read from
// an updater's cache and words link. Nothing in the program opens that
// window; the counters and the updater request of the table are here so
// that a window can show them.
//
// | panel    | counters                                                     |
// |----------|--------------------------------------------------------------|
// | cache    | cache reads, disk (bitmap) reads, rows inserted, edited and  |
// |          | deleted, BLOB bytes read and written                         |
// | memory   | cache memory in use, its peak and its limit (bytes)          |
// | words    | cache entries held plain, held compressed, and unwritten     |
// | counter  | the cache's access counter, compress and purge thresholds    |
//
// Reset statistics starts the running counts (reads, rows, bytes) from
// zero again; the other figures are states, not counts.

#include <cstdint>

#include "fulltext/progress/kx_progress.h"

namespace lumora::fulltext {

class TkxEngine;
class TkxMolvexTable;

struct TkxUpdateCounters {
  std::int64_t CacheReads = 0, DiskReads = 0, Inserts = 0, Edits = 0, Deletes = 0;
  std::int64_t BlobReads = 0, BlobWrites = 0;
  std::int64_t MemoryCurrent = 0, MemoryMaximum = 0, MemoryLimit = 0;
  std::int64_t Normal = 0, Compressed = 0, Unwritten = 0;
  std::int64_t Counter = 0, CompressThreshold = 0, PurgeThreshold = 0;
};

class TkxUpdateDlg {
 public:
  explicit TkxUpdateDlg(TkxEngine* engine = nullptr) : Engine(engine) {}

  TkxEngine* Engine;
  int RefreshInterval = 500;
  bool Minimised = false;
  TkxClock Clock = KxSteadyMilliseconds;
  TkxUpdateCounters Counters;

  // Asks the table for its updater: on answer 1 the updater becomes Engine
  // and the table's AfterUpdate refreshes these counters. Returns the answer.
  int Attach(TkxMolvexTable& table);
  // At most once per RefreshInterval, not while minimised.
  void Refresh();
  // Reads every counter now.
  void RefreshNow();
  void ResetStatistics();

 private:
  TkxUpdateCounters Raw() const;

  TkxUpdateCounters base_;
  std::int64_t lastRefresh_ = 0;
  bool refreshed_ = false;
};

}  // namespace lumora::fulltext
