// The record cache of TDataFile: aligned blocks of records, their map and
// most-recently-used list, eviction, block reads and the runs of
// consecutive records that flushing writes.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/table_owner.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// A run of consecutive modified records is written with one call; a run
// longer than this (a big transaction under the header lock) is written in
// pieces of at most this many bytes. The write buffer is memory outside
// the cache's budget, so it stays small: a longer piece saves no time.
constexpr std::uint64_t kMaxWriteBytes = 1u << 20;

// What a block costs beyond its object, its buffer objects and its
// storage: its map entry (the map is kept at most half full, so up to four
// slots of 16 bytes) and the heap's bookkeeping of its three allocations.
constexpr std::size_t kBlockExtraBytes = 4 * 16 + 3 * 16;

// Spare blocks kept for the next ones (a dropped cache fills again).
constexpr std::size_t kMaxSpareBlocks = 16;

}  // namespace

std::uint32_t TDataFile::RecordLimit() const {
  const TSessionSettings& s = Settings();
  std::uint32_t recordSize = header_.RecordSize();
  if (recordSize == 0) return std::max<std::uint32_t>(1, s.MaxRecordBuffers);
  const std::uint64_t perRecord = std::max<std::uint32_t>(recordSize, kRecordHeaderSize) + sizeof(TRecord);
  return static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(s.RecordBufferMemory / perRecord, s.MaxRecordBuffers)));
}

std::uint32_t TDataFile::BlockSlots() const { return blockSlots_; }

std::size_t TDataFile::BlockBytes() const {
  const std::size_t storage = (static_cast<std::size_t>(blockSlots_) * blockStride_ + TRecord::kGranularity - 1) /
                              TRecord::kGranularity * TRecord::kGranularity;
  return sizeof(TRecordBlock) + blockSlots_ * sizeof(TRecord) + storage + kBlockExtraBytes;
}

std::uint32_t TDataFile::CacheLimit() const {
  const TSessionSettings& s = Settings();
  const std::size_t byMemory = s.RecordBufferMemory / std::max<std::size_t>(1, BlockBytes());
  const std::size_t byCount = s.MaxRecordBuffers / std::max<std::uint32_t>(1, blockSlots_);
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, std::min(byMemory, byCount)));
}

void TDataFile::SetGeometry() {
  if (blocks_.empty()) {
    const std::uint16_t recordSize = header_.RecordSize();
    const std::uint32_t stride = std::max<std::uint32_t>(recordSize, kRecordHeaderSize);
    // A block is what a point read takes (kPointReadBytes), a quarter of
    // the cache at most, so that one read never pushes out most of it.
    const std::uint32_t slots =
        std::clamp<std::uint32_t>(kPointReadBytes / stride, 1, std::max<std::uint32_t>(1, RecordLimit() / 4));
    const std::uint32_t fixed = std::min(slots, TRecordBlock::kMaxSlots);
    if (fixed != blockSlots_ || stride != blockStride_ || recordSize != blockRecordSize_) {
      for (TRecordBlock* b : spareBlocks_) delete b;
      spareBlocks_.clear();
      blockSlots_ = fixed;
      blockStride_ = stride;
      blockRecordSize_ = recordSize;
    }
  }
  cacheCapacity_ = CacheLimit();
}

TRecordBlock* TDataFile::FindBlock(std::int32_t number) const {
  return blocks_.Find(static_cast<std::uint32_t>(number - 1) / blockSlots_);
}

TRecord* TDataFile::FindCached(std::int32_t number) const {
  TRecordBlock* block = FindBlock(number);
  if (block == nullptr) return nullptr;
  const std::uint32_t slot = static_cast<std::uint32_t>(number - block->First);
  return block->IsPresent(slot) ? &block->Records[slot] : nullptr;
}

void TDataFile::PushHead(TRecordBlock* block) {
  block->Newer = nullptr;
  block->Older = mruHead_;
  if (mruHead_ != nullptr) mruHead_->Newer = block;
  mruHead_ = block;
  if (mruTail_ == nullptr) mruTail_ = block;
}

void TDataFile::Unlink(TRecordBlock* block) {
  // The blocks older than the hint stay as they were; the next newer one
  // takes its place.
  if (block == victimHint_) victimHint_ = block->Newer;
  if (block->Newer != nullptr) {
    block->Newer->Older = block->Older;
  } else {
    mruHead_ = block->Older;
  }
  if (block->Older != nullptr) {
    block->Older->Newer = block->Newer;
  } else {
    mruTail_ = block->Newer;
  }
  block->Newer = block->Older = nullptr;
}

void TDataFile::MoveToHead(TRecordBlock* block) {
  if (mruHead_ == block) return;
  Unlink(block);
  PushHead(block);
}

TRecordBlock* TDataFile::FindVictim() {
  auto free = [](const TRecordBlock* b) { return b->Pins == 0 && b->NotedCount == 0; };
  TRecordBlock* start = victimHint_ != nullptr ? victimHint_ : mruTail_;
  for (TRecordBlock* b = start; b != nullptr; b = b->Newer) {
    if (free(b)) {
      victimHint_ = b;
      return b;
    }
  }
  // A block older than the hint may have become free since (a release or
  // a write): none is reported before the whole list was seen.
  for (TRecordBlock* b = mruTail_; b != start; b = b->Newer) {
    if (free(b)) {
      victimHint_ = b;
      return b;
    }
  }
  victimHint_ = nullptr;
  return nullptr;
}

void TDataFile::RemoveBlock(TRecordBlock* block) {
  const std::uint32_t index = static_cast<std::uint32_t>(block->First - 1) / blockSlots_;
  if (blocks_.Find(index) != block) Raise(MOLVEX_FILECORRUPT);
  blocks_.Erase(index);
  Unlink(block);
  cachedRecords_ -= block->PresentCount;
  if (block->Listed) {
    std::erase(modifiedBlocks_, block);
    block->Listed = false;
  }
}

TRecordBlock* TDataFile::NewBlock() {
  if (!spareBlocks_.empty()) {
    TRecordBlock* block = spareBlocks_.back();
    spareBlocks_.pop_back();
    return block;
  }
  auto block = std::make_unique<TRecordBlock>();
  block->Slots = blockSlots_;
  block->Stride = blockStride_;
  SizeBuffer(static_cast<std::int64_t>(blockSlots_) * blockStride_, TRecord::kGranularity, block->Storage);
  block->Records = std::make_unique<TRecord[]>(blockSlots_);
  for (std::uint32_t i = 0; i < blockSlots_; ++i) {
    block->Records[i].AttachToBlock(this, block.get(), block->Storage.Data() + std::size_t{i} * blockStride_,
                                    blockRecordSize_);
  }
  return block.release();
}

void TDataFile::RetireBlock(TRecordBlock* block) {
  const bool fits = block->Slots == blockSlots_ && block->Stride == blockStride_ &&
                    block->Records[0].RecordSize == blockRecordSize_;
  if (fits && spareBlocks_.size() < kMaxSpareBlocks) {
    block->Detached = false;
    block->Listed = false;
    spareBlocks_.push_back(block);
  } else {
    delete block;
  }
}

TRecordBlock* TDataFile::MakeRoom(std::int32_t first) {
  TRecordBlock* victim = nullptr;
  if (blocks_.size() >= cacheCapacity_) {
    victim = FindVictim();
    // Under the header lock nothing may be written (a transaction keeps
    // its changes in the cache until commit): the cache grows instead.
    bool headerLocked = owner_ != nullptr && owner_->HeaderLocked();
    if (victim == nullptr && !headerLocked) {
      FlushRecords();
      victim = FindVictim();
    }
    // The cache grows by an eighth of its blocks (at least kCacheGrowth
    // records), so that a long transaction searches the blocks for a
    // victim a bounded number of times per block.
    if (victim == nullptr) {
      cacheCapacity_ += std::max<std::size_t>({1, (kCacheGrowth + blockSlots_ - 1) / blockSlots_, blocks_.size() / 8});
    }
  }
  if (victim != nullptr) {
    RemoveBlock(victim);
  } else {
    victim = NewBlock();
  }
  victim->Reset(first);
  blocks_.Insert(static_cast<std::uint32_t>(first - 1) / blockSlots_, victim);
  PushHead(victim);
  return victim;
}

TRecord* TDataFile::PinCached(TRecord* record) {
  record->PinRecord();
  ++record->Block->Pins;
  return record;
}

TRecord* TDataFile::AppendRecord(std::int32_t number) {
  std::uint64_t end = RecordOffset(static_cast<std::uint32_t>(descs_.size()), header_.RecordSize(), number) +
                      header_.RecordSize();
  if (number > kMaxRecords || end > kMaxDataFileEnd) Raise(MOLVEX_TABLEFULL);

  // Nothing of the file lies beyond its last record; a cached buffer there
  // means the cache and the header disagree.
  if (FindCached(number) != nullptr) Raise(MOLVEX_FILECORRUPT);
  TRecordBlock* block = FindBlock(number);
  if (block == nullptr) {
    block = MakeRoom(BlockFirst(number));
  } else {
    MoveToHead(block);
  }
  const std::uint32_t slot = static_cast<std::uint32_t>(number - block->First);
  TRecord* record = &block->Records[slot];
  record->InitRecord(false);
  block->SetPresent(slot);
  ++cachedRecords_;
  PinCached(record);
  // The new record is not in the file yet: it counts as modified, so that
  // it is written (or kept) rather than dropped by an eviction while the
  // header already counts it.
  record->Modified = true;
  header_.SetNextRecordNumber(number + 1);
  header_.SetModified(true);
  return record;
}

TRecord* TDataFile::GetRecord(TDataCursor* cursor, std::int32_t recordNumber, TReadDirection direction,
                              bool askCursor, bool readAhead) {
  if (recordNumber <= 0) Raise(MOLVEX_FILECORRUPT);
  RequireReadableRecords();
  if (header_.RecordSize() != blockRecordSize_) {
    // The blocks were laid out for another record size (a repaired
    // header): what was changed goes out as it was read, then the cache
    // starts again.
    if (!blocks_.empty()) {
      FlushRecords();
      DropRecordCache();
    }
    SetGeometry();
  } else if (blocks_.empty()) {
    SetGeometry();
  }
  if (recordNumber == header_.NextRecordNumber()) return AppendRecord(recordNumber);

  // The block of the last record or the one before it serves most reads: a
  // step to the next record, a return to the cursor's own.
  TRecordBlock* block = mruHead_;
  for (int i = 0; i < kRecentProbes && block != nullptr; ++i, block = block->Older) {
    const std::uint32_t slot = static_cast<std::uint32_t>(recordNumber - block->First);
    if (slot < block->Slots) {
      if (!block->IsPresent(slot)) break;
      MoveToHead(block);
      return PinCached(&block->Records[slot]);
    }
  }
  TRecord* record = FindCached(recordNumber);
  if (record != nullptr) {
    MoveToHead(record->Block);
    return PinCached(record);
  }

  if (!Settings().StrictChangeDetection && owner_ != nullptr && owner_->CursorChangedBeforeRead(cursor)) {
    return nullptr;
  }

  bool backward = direction == rdBackward;
  std::int32_t limit = static_cast<std::int32_t>(readAheadCount_);
  std::int32_t count = 1;
  bool stepping = false;
  bool point = false;
  if (readAhead) {
    if (backward || askCursor) {
      if (owner_ != nullptr) {
        stepping = owner_->CursorStepping(cursor);
        // A cursor that positions (a find, a return to its record) rather
        // than steps reads only the record's own block below: the run after
        // the record is wasted on a random key and pushes out cached ones.
        point = askCursor && !stepping;
        if (!point) count = owner_->CursorReadAheadCount(cursor, recordNumber, limit, backward);
      }
    } else {
      count = std::min(limit, header_.NextRecordNumber() - recordNumber);
    }
  }
  count = std::clamp(count, 1, limit);
  if (backward) count = std::min(count, recordNumber);
  std::int32_t first = backward ? recordNumber - count + 1 : recordNumber;

  // A step through an order that visits only short runs of consecutive
  // records (an index over a column unrelated to the record order, or the
  // physical order with deleted records in between) reads the aligned
  // run of neighbours around the record instead: the order comes back to
  // them soon, as a page cache would find them. A fraction of the cache at
  // most, so that one read never pushes out most of what is cached.
  const std::int32_t neighbours = std::min<std::int32_t>(limit, static_cast<std::int32_t>(RecordLimit() / 4));
  if (stepping && count < neighbours && recordNumber < header_.NextRecordNumber()) {
    first = (recordNumber - 1) / neighbours * neighbours + 1;
    count = std::min(neighbours, header_.NextRecordNumber() - first);
  }
  // Every read covers whole blocks (the last one ends with the file); a
  // point read is the record's own block.
  if (point) {
    first = recordNumber;
    count = 1;
  }
  if (recordNumber < header_.NextRecordNumber()) {
    const std::int32_t slots = static_cast<std::int32_t>(blockSlots_);
    std::int32_t last = std::min<std::int32_t>(BlockFirst(first + count - 1) + slots - 1,
                                               header_.NextRecordNumber() - 1);
    first = BlockFirst(first);
    // Never more than half the cache at once, the requested record's block
    // among them.
    const std::int32_t most = static_cast<std::int32_t>(std::max<std::size_t>(1, cacheCapacity_ / 2)) * slots;
    if (last - first + 1 > most) {
      const std::int32_t own = BlockFirst(recordNumber);
      if (backward) {
        first = std::max(first, own + slots - most);
      } else {
        first = std::max(first, own);
        last = std::min(last, own + most - 1);
      }
    }
    count = last - first + 1;
  }
  LoadBlock(first, count, recordNumber);

  record = FindCached(recordNumber);
  if (record == nullptr) Raise(MOLVEX_FILECORRUPT);
  MoveToHead(record->Block);
  return PinCached(record);
}

void TDataFile::ReleaseRecord(TRecord* record) {
  if (record == nullptr) return;
  TRecordBlock* block = record->Block;
  if (block == nullptr) {
    record->UnpinRecord();
    return;
  }
  if (record->PinCount > 0) {
    record->UnpinRecord();
    --block->Pins;
  }
  if (record->PinCount != 0) return;
  if (block->Detached) {
    if (block->Pins == 0) {
      std::erase(detached_, block);
      RetireBlock(block);
    }
    return;
  }
  if (record->Modified) NoteModified(record);
}

void TDataFile::NoteModified(TRecord* record) {
  TRecordBlock* block = record->Block;
  block->SetNoted(static_cast<std::uint32_t>(record->RecordNumber - block->First));
  if (!block->Listed) {
    block->Listed = true;
    modifiedBlocks_.push_back(block);
  }
}

std::vector<TRecord*> TDataFile::CachedRecords() {
  std::vector<TRecord*> list;
  list.reserve(cachedRecords_);
  blocks_.ForEach([&](TRecordBlock* b) {
    for (std::uint32_t i = 0; i < b->Slots; ++i) {
      if (b->IsPresent(i)) list.push_back(&b->Records[i]);
    }
  });
  return list;
}

void TDataFile::LoadBlock(std::int32_t first, std::int32_t count, std::int32_t wanted) {
  std::uint32_t recordSize = header_.RecordSize();
  std::uint64_t bytes = static_cast<std::uint64_t>(count) * recordSize;
  SizeBuffer(static_cast<std::int64_t>(bytes), TRecord::kGranularity, readBuffer_);
  std::uint64_t start = RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, first);

  struct RegionGuard {
    TDataFile& file;
    ~RegionGuard() {
      file.readRegionStart_ = 0;
      file.readRegionLength_ = 0;
    }
  } region{*this};
  readRegionStart_ = start;
  readRegionLength_ = bytes;

  std::int32_t got;
  {
    TFileAccessGuard access(*this);
    Seek(0, static_cast<std::int64_t>(start));
    got = ReadBuffer(readBuffer_.Data(), static_cast<std::int32_t>(bytes), true);
  }
  if (got < 0) Raise(MOLVEX_READERR);
  if (static_cast<std::uint64_t>(got) < bytes) {
    // Records appended in the cache need not be on disk yet; that can only
    // be so when this process wrote the table under exclusive use or the
    // header lock.
    bool allowed =
        owner_ != nullptr && (owner_->IsExclusive() || owner_->HeaderLocked()) && owner_->HasWritten();
    if (!allowed) Raise(MOLVEX_READERR);
  }

  std::int32_t whole = static_cast<std::int32_t>(static_cast<std::uint32_t>(got) / recordSize);
  if (whole == 0) return;
  // Records in the cache that are neither pinned nor modified are
  // refreshed; the others stay as they are.
  auto fill = [&](std::int32_t blockFirst) {
    const std::int32_t from = std::max(blockFirst, first);
    const std::int32_t to = std::min(blockFirst + static_cast<std::int32_t>(blockSlots_) - 1, first + whole - 1);
    if (from > to) return;
    TRecordBlock* block = FindBlock(blockFirst);
    if (block == nullptr) block = MakeRoom(blockFirst);
    for (std::int32_t n = from; n <= to; ++n) {
      const std::uint32_t slot = static_cast<std::uint32_t>(n - blockFirst);
      TRecord& record = block->Records[slot];
      std::uint8_t* source = readBuffer_.Data() + static_cast<std::size_t>(n - first) * recordSize;
      if (!block->IsPresent(slot)) {
        record.LoadRecord(source);
        block->SetPresent(slot);
        ++cachedRecords_;
      } else if (record.PinCount == 0 && !record.Modified) {
        record.LoadRecord(source);
      }
    }
  };
  // The other blocks first (the farthest from the requested record first),
  // then the requested record's, so that it ends at the head of the
  // most-recently-used list.
  const std::int32_t slots = static_cast<std::int32_t>(blockSlots_);
  const std::int32_t wantedFirst = BlockFirst(wanted);
  const std::int32_t lastFirst = BlockFirst(first + whole - 1);
  for (std::int32_t b = lastFirst; b > wantedFirst; b -= slots) fill(b);
  for (std::int32_t b = BlockFirst(first); b < wantedFirst && b <= lastFirst; b += slots) fill(b);
  if (wantedFirst >= BlockFirst(first) && wantedFirst <= lastFirst) fill(wantedFirst);
}

bool TDataFile::FlushRecords() {
  const std::uint32_t recordSize = blockRecordSize_;
  // Written blocks anywhere in the list become victims again.
  victimHint_ = nullptr;
  flushList_.clear();
#ifndef NDEBUG
  // Debug builds check what the list saves the walk for: every unpinned
  // modified buffer is noted and its block listed.
  blocks_.ForEach([&](const TRecordBlock* b) {
    for (std::uint32_t i = 0; i < b->Slots; ++i) {
      const TRecord& r = b->Records[i];
      assert(!b->IsPresent(i) || !r.Modified || r.PinCount != 0 || (b->IsNoted(i) && b->Listed));
    }
  });
#endif
  // Keeps the blocks with noted buffers listed, the others not.
  auto prune = [&] {
    std::erase_if(modifiedBlocks_, [](TRecordBlock* b) {
      if (b->NotedCount != 0) return false;
      b->Listed = false;
      return true;
    });
  };
  // Record number order, so that neighbours go out in one write.
  std::sort(modifiedBlocks_.begin(), modifiedBlocks_.end(),
            [](const TRecordBlock* a, const TRecordBlock* b) { return a->First < b->First; });
  for (TRecordBlock* b : modifiedBlocks_) {
    for (std::uint32_t w = 0; w < TRecordBlock::kWords; ++w) {
      for (std::uint64_t bits = b->Noted[w]; bits != 0; bits &= bits - 1) {
        const std::uint32_t slot = w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
        TRecord* r = &b->Records[slot];
        // A bit whose buffer was written or reloaded since.
        if (!r->Modified || !b->IsPresent(slot)) {
          b->ClearNoted(slot);
          continue;
        }
        bool wait = r->PinCount != 0;
        // A block being read is being distributed into the cache: its
        // records are not overtaken by a write.
        if (readRegionLength_ != 0) {
          std::uint64_t at = RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, r->RecordNumber);
          if (at + recordSize > readRegionStart_ && at < readRegionStart_ + readRegionLength_) wait = true;
        }
        if (!wait) flushList_.push_back(r);
      }
    }
  }
  if (flushList_.empty()) {
    prune();
    return false;
  }

  std::size_t maxRun = std::max<std::uint64_t>(1, kMaxWriteBytes / std::max<std::uint32_t>(1, recordSize));
  std::size_t i = 0;
  while (i < flushList_.size()) {
    std::size_t j = i + 1;
    while (j < flushList_.size() && j - i < maxRun &&
           flushList_[j]->RecordNumber == flushList_[j - 1]->RecordNumber + 1) {
      ++j;
    }
    std::size_t run = j - i;
    // Saving a buffer clears its modified flag: the records count as
    // written only once the whole run reached the file.
    try {
      SizeBuffer(static_cast<std::int64_t>(run * recordSize), TRecord::kGranularity, writeBuffer_);
      for (std::size_t k = 0; k < run; ++k) flushList_[i + k]->SaveRecord(writeBuffer_.Data() + k * recordSize);
      TFileAccessGuard access(*this);
      Seek(0, static_cast<std::int64_t>(RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize,
                                                     flushList_[i]->RecordNumber)));
      WriteBuffer(writeBuffer_.Data(), static_cast<std::int32_t>(run * recordSize));
    } catch (...) {
      // Not written: the buffers still differ from the file, and stay
      // noted for the next flush.
      for (std::size_t k = i; k < flushList_.size(); ++k) flushList_[k]->Modified = true;
      flushList_.clear();
      prune();
      throw;
    }
    for (std::size_t k = i; k < j; ++k) {
      TRecord* r = flushList_[k];
      r->Block->ClearNoted(static_cast<std::uint32_t>(r->RecordNumber - r->Block->First));
    }
    if (owner_ != nullptr) owner_->MarkWritten();
    i = j;
  }
  flushList_.clear();
  prune();
  return true;
}

void TDataFile::TrimRecordCache() {
  if (blocks_.empty()) SetGeometry();
  std::size_t limit = CacheLimit();
  bool flushed = false;
  while (blocks_.size() > limit) {
    TRecordBlock* victim = FindVictim();
    // As in MakeRoom: nothing is written while the header lock is held.
    if (victim == nullptr && !flushed && !(owner_ != nullptr && owner_->HeaderLocked())) {
      flushed = true;
      FlushRecords();
      victim = FindVictim();
    }
    if (victim == nullptr) break;
    RemoveBlock(victim);
    RetireBlock(victim);
  }
  // An empty cache takes the geometry of the settings as they are now.
  if (blocks_.empty()) {
    SetGeometry();
    return;
  }
  cacheCapacity_ = std::max<std::size_t>(limit, blocks_.size());
}

void TDataFile::DropRecordCache() {
  blocks_.ForEach([&](TRecordBlock* b) {
    b->Newer = b->Older = nullptr;
    b->Listed = false;
    // A cursor still works on a pinned buffer: its block leaves the cache
    // but stays alive until its last pin is released.
    if (b->Pins != 0) {
      b->Detached = true;
      detached_.push_back(b);
    } else {
      RetireBlock(b);
    }
  });
  blocks_.clear();
  cachedRecords_ = 0;
  flushList_.clear();
  modifiedBlocks_.clear();
  mruHead_ = mruTail_ = victimHint_ = nullptr;
}

void TDataFile::FreeDetachedRecords() {
  for (TRecordBlock* b : detached_) delete b;
  detached_.clear();
  for (TRecordBlock* b : spareBlocks_) delete b;
  spareBlocks_.clear();
}

}  // namespace molvex
