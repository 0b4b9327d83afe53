/*
 * Implements the record bitmap's word arithmetic and a process-wide pool of idle bitmaps. Every
 * counting, skipping and combining step reads words through CountedWord, which masks off the bits
 * past RecordCount. The bits that SetAll or Invert leave above the last record therefore never
 * reach a result. The skips pass a whole word at a time with population counts, and step bit by
 * bit only inside the word that holds the wanted record. Idle bitmaps sit in a mutex-guarded stack
 * reached through a lazily created global.
 */
#include "engine/support/records_bitmap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace molvex {

namespace {

// Buffer sizes are rounded to this many bytes, which keeps Capacity a multiple of 256.
constexpr std::uint32_t kGranularity = 256;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

// Bits of a word at and above position bit / at and below it.
std::uint32_t BitsFrom(int bit) { return kAllOnes << bit; }
// Bit 3 gives 16 - 1 = 15, which is bits 0 to 3; bit 31 gives all ones.
std::uint32_t BitsUpTo(int bit) { return bit == 31 ? kAllOnes : (2u << bit) - 1; }

// For a zero word, countl_zero and countr_zero return 32. Every caller below first checks that
// popcount leaves at least one bit.
int HighestBit(std::uint32_t word) { return 31 - std::countl_zero(word); }
int LowestBit(std::uint32_t word) { return std::countr_zero(word); }

}  // namespace

void TRecordsBitmap::SizeBits(std::int64_t byteCount) { SizeBuffer(byteCount, kGranularity, bits_); }

void TRecordsBitmap::SetRecordCount(std::int32_t n) {
  n = std::clamp(n, 0, kMaxBitmapRecords);
  // An unchanged count keeps both the buffer and the bits as they are.
  if (n == recordCount_) return;
  // Rounds up to whole words. n = 100 gives 128 bits, 4 words and 16 bytes, which SizeBits raises
  // to one 256-byte step. n = 0 gives 0 bytes and frees the buffer.
  const std::int32_t bits = (n + 31) / 32 * 32;
  SizeBits(bits / 32 * 4);
  recordCount_ = n;
  bitCount_ = bits;
  wordCount_ = bits / 32;
}

bool TRecordsBitmap::IsSet(std::int32_t record) const {
  // Record 1 is bit 0 of word 0 and record 33 is bit 0 of word 1. A record inside the last word
  // but past RecordCount is still read as stored.
  if (record < 1 || (record - 1) / 32 >= wordCount_) return false;
  return (Words()[(record - 1) / 32] >> ((record - 1) % 32)) & 1u;
}

void TRecordsBitmap::SetBit(std::int32_t record) {
  if (record < 1 || (record - 1) / 32 >= wordCount_) return;
  Words()[(record - 1) / 32] |= 1u << ((record - 1) % 32);
}

void TRecordsBitmap::ClearBit(std::int32_t record) {
  if (record < 1 || (record - 1) / 32 >= wordCount_) return;
  Words()[(record - 1) / 32] &= ~(1u << ((record - 1) % 32));
}

std::uint32_t TRecordsBitmap::CountedWord(std::int32_t i) const {
  if (i < 0 || i >= wordCount_) return 0;
  const std::uint32_t word = Words()[i];
  const std::int64_t firstRecord = static_cast<std::int64_t>(i) * 32 + 1;
  const std::int64_t inWord = recordCount_ - firstRecord + 1;  // records of this word covered
  // inWord is how many of the word's 32 records exist. With RecordCount 100, word 3 starts at
  // record 97, inWord is 4, and only bits 0 to 3 survive.
  return inWord >= 32 ? word : (word & ~BitsFrom(static_cast<int>(inWord)));
}

// Whole words are counted with one population count each: a word of zeros
// or ones costs the same as any other.
std::int32_t TRecordsBitmap::Count() const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < wordCount_; ++i) n += std::popcount(CountedWord(i));
  return n;
}

std::int32_t TRecordsBitmap::CountBefore(std::int32_t record) const {
  if (record < 2) return 0;
  // last is the final record counted; its word is counted only up to last's bit, and earlier words
  // in full. For example, record 40 gives last 39, word 1 and bits 0 to 6 (records 33 to 39).
  const std::int32_t last = std::min(record - 1, recordCount_);
  if (last < 1) return 0;
  const std::int32_t lastWord = (last - 1) / 32;
  std::int32_t n = std::popcount(CountedWord(lastWord) & BitsUpTo((last - 1) % 32));
  for (std::int32_t i = 0; i < lastWord; ++i) n += std::popcount(CountedWord(i));
  return n;
}

bool TRecordsBitmap::SkipForward(std::int32_t& record, std::int32_t count,
                                 std::int32_t& counter) const {
  if (count < 1) return true;
  // A record of 0 or below starts at record 1. The 64-bit next cannot overflow when record is near
  // the 32-bit maximum.
  std::int64_t next = std::max<std::int64_t>(record, 0) + 1;
  std::int32_t remaining = count;
  while (next <= recordCount_) {
    const auto i = static_cast<std::int32_t>((next - 1) / 32);
    // Bits below next are masked off, so the starting record itself is never counted.
    std::uint32_t word = CountedWord(i) & BitsFrom(static_cast<int>((next - 1) % 32));
    const int set = std::popcount(word);
    // Take records 3, 5 and 40 set, record 0 and count 3. Word 0 holds 2, fewer than 3, so record
    // becomes 5, counter rises by 2 and remaining is 1. Word 1 then yields record 40.
    if (set < remaining) {
      // The wanted record is not in this word: pass all of it in one step.
      if (set > 0) {
        record = i * 32 + HighestBit(word) + 1;
        counter += set;
        remaining -= set;
      }
      next = static_cast<std::int64_t>(i + 1) * 32 + 1;
      continue;
    }
    // Each step clears the lowest set bit. After remaining - 1 steps, the lowest bit left is the
    // remaining-th set record in the word.
    for (int k = 1; k < remaining; ++k) word &= word - 1;  // drop the lowest set bits
    record = i * 32 + LowestBit(word) + 1;
    counter += remaining;
    return true;
  }
  return false;
}

bool TRecordsBitmap::SkipBackward(std::int32_t& record, std::int32_t count,
                                  std::int32_t& counter) const {
  if (record < 2) return false;
  if (count < 1) return true;
  // A record past RecordCount starts the walk from the last covered record.
  std::int32_t next = std::min(record - 1, recordCount_);
  std::int32_t remaining = count;
  while (next >= 1) {
    const std::int32_t i = (next - 1) / 32;
    std::uint32_t word = CountedWord(i) & BitsUpTo((next - 1) % 32);
    const int set = std::popcount(word);
    if (set < remaining) {
      if (set > 0) {
        record = i * 32 + LowestBit(word) + 1;
        counter -= set;
        remaining -= set;
      }
      // For word 0 this is 0, which ends the loop.
      next = i * 32;  // the last record of the word before
      continue;
    }
    // Clears the highest set bit remaining - 1 times, so the highest bit left is the remaining-th
    // set record counting downward.
    for (int k = 1; k < remaining; ++k) word &= ~(1u << HighestBit(word));
    record = i * 32 + HighestBit(word) + 1;
    counter -= remaining;
    return true;
  }
  return false;
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  std::uint32_t* words = Words();
  // other.CountedWord gives 0 past other's last word and masks other's records past its
  // RecordCount, so those records are cleared here.
  for (std::int32_t i = 0; i < wordCount_; ++i) words[i] &= other.CountedWord(i);
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  std::uint32_t* words = Words();
  const std::int32_t shared = std::min(wordCount_, other.wordCount_);
  // Words beyond the shorter bitmap are left unchanged.
  for (std::int32_t i = 0; i < shared; ++i) words[i] |= other.CountedWord(i);
}

void TRecordsBitmap::Invert() {
  std::uint32_t* words = Words();
  for (std::int32_t i = 0; i < wordCount_; ++i) words[i] = ~words[i];
}

void TRecordsBitmap::Clear() {
  // The whole capacity is zeroed, not just WordCount words, so a later larger RecordCount within
  // the same buffer starts with clear bits.
  if (!bits_.IsNil()) std::memset(bits_.Data(), 0, bits_.Capacity());
}

void TRecordsBitmap::SetAll() {
  if (!bits_.IsNil()) std::memset(bits_.Data(), 0xFF, bits_.Capacity());
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  // Growing first makes the buffer hold the other's bytes even when SetRecordCount returns early
  // on equal counts.
  SizeBits(static_cast<std::int64_t>(other.Capacity()));
  SetRecordCount(other.recordCount_);
  // A record count of 0 frees this buffer while the other may still hold
  // bytes: copy only what both have.
  const std::size_t n = std::min(other.Capacity(), Capacity());
  if (n != 0) std::memcpy(bits_.Data(), other.bits_.Data(), n);
}

TRecordsBitmapStack::~TRecordsBitmapStack() { FreeAll(); }

TRecordsBitmapPtr TRecordsBitmapStack::Take() {
  {
    std::lock_guard guard(lock_);
    // The last bitmap given back is handed out first, with its bits cleared and its size kept.
    if (!idle_.empty()) {
      TRecordsBitmapPtr bitmap = std::move(idle_.back());
      idle_.pop_back();
      bitmap->Clear();
      return bitmap;
    }
  }
  // A new bitmap is allocated outside the lock.
  return std::make_unique<TRecordsBitmap>();
}

void TRecordsBitmapStack::Give(TRecordsBitmapPtr& bitmap) {
  if (!bitmap) return;
  TRecordsBitmapPtr surplus;  // freed after the lock is left
  {
    std::lock_guard guard(lock_);
    // At 64 idle bitmaps, the given one moves into surplus and is destroyed when the function
    // returns.
    if (idle_.size() >= kRecordsBitmapPoolCapacity) {
      surplus = std::move(bitmap);
    } else {
      idle_.push_back(std::move(bitmap));
    }
  }
  // In both branches the bitmap has been moved from; reset leaves the caller's pointer nil.
  bitmap.reset();
}

void TRecordsBitmapStack::FreeAll() {
  std::vector<TRecordsBitmapPtr> idle;
  {
    std::lock_guard guard(lock_);
    // Swapping under the lock lets the idle bitmaps be destroyed outside it, when idle goes out of
    // scope.
    idle.swap(idle_);
  }
}

std::size_t TRecordsBitmapStack::IdleCount() {
  std::lock_guard guard(lock_);
  return idle_.size();
}

namespace {

std::mutex gPoolCreation;
std::atomic<TRecordsBitmapStack*> gPool{nullptr};

}  // namespace

TRecordsBitmapStack& RecordsBitmapStack() {
  // Double-checked creation. The acquire load pairs with the release store, so a thread that sees
  // the pointer also sees the constructed pool, and the mutex lets only one thread construct it.
  TRecordsBitmapStack* pool = gPool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  std::lock_guard guard(gPoolCreation);
  pool = gPool.load(std::memory_order_acquire);
  if (pool == nullptr) {
    pool = new TRecordsBitmapStack;
    gPool.store(pool, std::memory_order_release);
  }
  return *pool;
}

TRecordsBitmapPtr NewRecordsBitmap() { return RecordsBitmapStack().Take(); }

void ReleaseRecordsBitmap(TRecordsBitmapPtr& bitmap) {
  if (bitmap) RecordsBitmapStack().Give(bitmap);
}

void InitializeRecordsBitmapPool() { RecordsBitmapStack(); }

void FinalizeRecordsBitmapPool() {
  std::lock_guard guard(gPoolCreation);
  // The pointer is exchanged to null before the delete, so a later RecordsBitmapStack call creates
  // a fresh pool. The destructor frees the idle bitmaps.
  delete gPool.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace molvex
