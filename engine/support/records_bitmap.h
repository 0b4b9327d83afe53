#pragma once
// TRecordsBitmap: a set of record numbers of one table, one bit per record,
// numbered from 1. Optimised filters and ranges, a cursor's visible records
// and locked-record bookkeeping keep their sets this way, and a cursor that
// moves through such a set keeps its sequence number with Count,
// CountBefore and the two skips.
//
// Bits: record r is bit (r - 1) mod 32 (least significant first) of 32-bit
// word (r - 1) div 32.
//
// Invariants:
//   1. BitCount is RecordCount rounded up to a multiple of 32, WordCount is
//      BitCount / 32, and WordCount x 4 <= Capacity.
//   2. Capacity is a multiple of 256 bytes, or 0 with no buffer.
//   3. Bits past RecordCount in the last word, and words past WordCount,
//      may hold anything (SetAll and Invert set them); no counting or
//      skipping operation looks at them.
//
// Bitmaps are reused through the process-wide pool (NewRecordsBitmap,
// ReleaseRecordsBitmap), so filters and ranges do not allocate on every
// evaluation. A bitmap itself has no lock: it belongs to one cursor or
// filter at a time.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/support/buffer_utils.h"

namespace molvex {

// The most records a bitmap covers, so that BitCount stays a 32-bit number
// (tables hold at most 200,000,000 records).
inline constexpr std::int32_t kMaxBitmapRecords = INT32_MAX / 32 * 32;

class TRecordsBitmap {
 public:
  TRecordsBitmap() = default;
  TRecordsBitmap(const TRecordsBitmap&) = delete;
  TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

  // SizeBuffer of the bits to byteCount bytes in 256-byte steps: grows only,
  // new bytes zero; 0 frees.
  void SizeBits(std::int64_t byteCount);
  // Covers records 1 to n (clamped to 0 .. kMaxBitmapRecords). Bits
  // already there stay; 0 frees the buffer.
  void SetRecordCount(std::int32_t n);

  // Record numbers below 1, or past the last word, are never set and are
  // ignored by SetBit and ClearBit.
  bool IsSet(std::int32_t record) const;
  void SetBit(std::int32_t record);
  void ClearBit(std::int32_t record);

  // Set bits among records 1 to RecordCount.
  std::int32_t Count() const;
  // Set bits among records 1 to record - 1 (never past RecordCount): the
  // 1-based sequence number of a set record is CountBefore(record) + 1.
  std::int32_t CountBefore(std::int32_t record) const;

  // Moves record to the count-th set record after it (SkipForward) or
  // before it (SkipBackward), changing counter by one per set record passed
  // (up forward, down backward). True when the count-th was reached. False
  // when the records ran out first (past RecordCount, or before record 1);
  // record is then the last set record passed, if any. A count below 1 is
  // reached at once.
  bool SkipForward(std::int32_t& record, std::int32_t count, std::int32_t& counter) const;
  bool SkipBackward(std::int32_t& record, std::int32_t count, std::int32_t& counter) const;

  // Word by word over this bitmap's words. Records the other bitmap does not
  // cover count as not set: AND clears them here, OR leaves them as they are.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  // Inverts every word of WordCount.
  void Invert();
  // All Capacity bytes to 0 / to 255.
  void Clear();
  void SetAll();
  // Takes the other bitmap's size, record count and bits.
  void Assign(const TRecordsBitmap& other);

  std::size_t Capacity() const { return bits_.Capacity(); }
  std::int32_t RecordCount() const { return recordCount_; }
  std::int32_t BitCount() const { return bitCount_; }
  std::int32_t WordCount() const { return wordCount_; }

 private:
  std::uint32_t* Words() { return reinterpret_cast<std::uint32_t*>(bits_.Data()); }
  const std::uint32_t* Words() const { return reinterpret_cast<const std::uint32_t*>(bits_.Data()); }
  // Word i with the bits of records past RecordCount cleared; 0 past the
  // last word.
  std::uint32_t CountedWord(std::int32_t i) const;

  TByteBuffer bits_;
  std::int32_t recordCount_ = 0;
  std::int32_t bitCount_ = 0;
  std::int32_t wordCount_ = 0;
};

using TRecordsBitmapPtr = std::unique_ptr<TRecordsBitmap>;

// At most this many idle bitmaps are kept; further ones are freed.
inline constexpr std::size_t kRecordsBitmapPoolCapacity = 64;

// The pool of idle bitmaps. Lock: lock_ guards idle_; it is a leaf lock,
// nothing else is taken under it.
class TRecordsBitmapStack final {
 public:
  TRecordsBitmapStack() = default;
  ~TRecordsBitmapStack();
  TRecordsBitmapStack(const TRecordsBitmapStack&) = delete;
  TRecordsBitmapStack& operator=(const TRecordsBitmapStack&) = delete;

  // The bitmap given back last, cleared (it keeps its RecordCount and
  // Capacity), or a new empty one when none is idle.
  TRecordsBitmapPtr Take();
  // Keeps bitmap for reuse, or frees it when 64 are idle already; bitmap is
  // nil afterwards. A nil bitmap is ignored.
  void Give(TRecordsBitmapPtr& bitmap);
  // Frees every idle bitmap; bitmaps in use are their owners' to free.
  void FreeAll();
  std::size_t IdleCount();

 private:
  std::mutex lock_;
  std::vector<TRecordsBitmapPtr> idle_;  // guarded by lock_
};

// A bitmap from the process-wide pool.
TRecordsBitmapPtr NewRecordsBitmap();
// Gives bitmap back to the process-wide pool; bitmap is nil afterwards.
void ReleaseRecordsBitmap(TRecordsBitmapPtr& bitmap);
// The process-wide pool itself (created on first use).
TRecordsBitmapStack& RecordsBitmapStack();

// Engine start-up and shut-down. Initialize creates the pool when it does
// not exist; Finalize frees the idle bitmaps and the pool. No bitmap may be
// taken or given back while either runs.
void InitializeRecordsBitmapPool();
void FinalizeRecordsBitmapPool();

}  // namespace molvex
