#pragma once
// The word cache: word bitmaps in memory between the words table and the
// engines. During a build it collects every bitmap of a segment before one
// write pass; during updates it holds changed bitmaps until they are
// written back; during searches it keeps the bitmaps of recent words.
//
// Invariants:
// 1. An entry is a stop word (no record) or one record, plain or stored
//    (fulltext/bitmaps/bitmap_codec.h). A stop word is never written and
//    never dirty.
// 2. A record's stamp is the access counter at its last use; a negative
//    stamp marks it dirty. Refreshing a stamp keeps the sign; only
//    write-back makes it positive again.
// 3. Every record's memory is its length rounded up to 16 bytes; memory in
//    use is the sum over all records, the peak the largest sum of memory in
//    use and free-list bytes seen.
// 4. During a build nothing is dropped: Trim compresses old plain entries
//    and grows the limit instead.
//
// Free lists (AltMemMgr): freed records are kept per rounded size and
// reused by the next allocation of that size. bench/fulltext_cache_bench
// shows they pay under update and search churn (about 0.75 to 0.8 times
// the time per operation without them).

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "fulltext/cache/dictionary.h"
#include "fulltext/kx_base.h"

namespace lumora::fulltext {

// What Get gives: the record to change (none when there is nothing to
// change) and the old record it replaced, which the caller decodes into
// the new one and then frees.
struct TkxCacheGet {
  std::uint8_t* record = nullptr;
  std::uint8_t* old = nullptr;
};

// A written MemoryLimit above this is taken as bytes, not kilobytes.
inline constexpr std::int64_t kMemoryLimitKilobytesMax = 1048575;
inline constexpr int kTrimPercentage = 75;
// During a build, Trim grows the limit by this much when compressing freed
// less.
inline constexpr std::int64_t kBuildLimitStep = 1000000;

class TkxCustomCache : public TkxBaseCache {
 public:
  explicit TkxCustomCache(TComponent* AOwner = nullptr);
  ~TkxCustomCache() override;

  bool AltMemMgr() const { return altMemMgr_; }
  // Switching it off returns the free-list blocks.
  void SetAltMemMgr(bool value);
  // Kilobytes; a value above kMemoryLimitKilobytesMax is taken as bytes.
  // 0 or less: no limit.
  std::int64_t MemoryLimit() const { return limit_ / 1024; }
  void SetMemoryLimit(std::int64_t value);
  std::int64_t MemoryLimitBytes() const { return limit_; }

  // Build besides the base states while AltMemMgr is on.
  TEngineStates NotificationStates() const override;
  void StateEntered(TkxEngine& engine, TEngineState state) override;
  void StateExited(TkxEngine& engine, TEngineState state) override;
  // Clears the statistics.
  void Reset() override;

  // The entry's record for a change; newestAllowed is the highest stamp an
  // entry may carry and still be given (the builder passes the counter at
  // the start of a record, so a word already set for it is skipped).
  TkxCacheGet Get(std::string_view word, bool create, std::int32_t newestAllowed);
  // Enters a word with a record (none for a stop word) stamped with the
  // next count; a word already there raises the container error.
  void Add(std::string_view word, std::uint8_t* record);
  // Removes the entry and frees its record.
  bool Remove(std::string_view word);

  std::uint8_t* Allocate(std::int32_t size);
  void FreeRecord(std::uint8_t* record) override;
  // A fresh plain record of the current plain size, all bits clear.
  std::uint8_t* NewPlainRecord();

  int EntryCount() const { return dict_.Count(); }
  int DirtyCount();
  void ForEachEntry(const TkxCacheHandler& handler, bool clearAll, bool resetAll) override;
  // Bounds memory: compresses old plain entries and, outside a build, purges
  // (writes back and drops) the oldest ones.
  void Trim(TkxEngine& engine);

  std::int64_t MemoryInUse() const { return inUse_; }
  std::int64_t PeakMemory() const { return peak_; }
  std::int64_t FreeListBytes() const { return freeListBytes_; }
  std::int64_t Reads() const { return reads_; }
  std::int64_t Created() const { return created_; }
  std::int64_t Removed() const { return removed_; }
  std::int32_t Counter() const { return counter_; }
  std::int32_t CompressThreshold() const { return compress_; }
  std::int32_t PurgeThreshold() const { return purge_; }
  std::int32_t PlainSize() const { return plainSize_; }
  void SetPlainSize(std::int32_t size) { plainSize_ = size; }
  TgnDictionary& Dictionary() { return dict_; }

 private:
  void EmptyFreeLists();
  void Stamp(std::uint8_t* record, bool dirty);

  TgnDictionary dict_;
  bool altMemMgr_ = true;
  std::int64_t limit_ = 1000 * 1024;
  std::int64_t inUse_ = 0, peak_ = 0, freeListBytes_ = 0;
  std::int64_t reads_ = 0, created_ = 0, removed_ = 0;
  std::int32_t counter_ = 0, compress_ = 0, purge_ = 0;
  std::int32_t plainSize_ = 12;
  std::map<std::int32_t, std::vector<std::uint8_t*>> freeLists_;  // by rounded size
};

class TkxCache : public TkxCustomCache {
 public:
  explicit TkxCache(TComponent* AOwner = nullptr) : TkxCustomCache(AOwner) {}
  ~TkxCache() override;
};

}  // namespace lumora::fulltext
