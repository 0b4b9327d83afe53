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

// What a block costs beyond its object and its storage: its map entry (the
// map is kept at most half full, so up to four slots of 16 bytes) and the
// heap's bookkeeping of its two allocations.
constexpr std::size_t kBlockExtraBytes = 4 * 16 + 2 * 16;

// Views the budget counts at least: a cursor's record, the one it compares
// or copies, and the writes' own.
constexpr std::size_t kCountedViews = 8;

// Spare blocks kept for the next ones (a dropped cache fills again).
constexpr std::size_t kMaxSpareBlocks = 16;

}  // namespace

std::uint32_t TDataFile::RecordLimit() const {
  const TSessionSettings& s = Settings();
  std::uint32_t recordSize = header_.RecordSize();
  if (recordSize == 0) return std::max<std::uint32_t>(1, s.MaxRecordBuffers);
  // A record costs its bytes in its block's storage; the blocks' own costs
  // are counted where the blocks are (CacheLimit).
  const std::uint64_t perRecord = std::max<std::uint32_t>(recordSize, kRecordHeaderSize);
  const std::uint64_t budget = s.RecordBufferMemory - std::min<std::uint64_t>(s.RecordBufferMemory, ViewBytes());
  return static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(budget / perRecord, s.MaxRecordBuffers)));
}

std::size_t TDataFile::ViewBytes() const {
  // Each view is an object of its own on the heap, with the heap's
  // bookkeeping, and its entry in views_.
  return std::max(views_.size(), kCountedViews) * (sizeof(TRecord) + 16 + sizeof(std::unique_ptr<TRecord>));
}

std::uint32_t TDataFile::BlockSlots() const { return blockSlots_; }

std::size_t TDataFile::BlockBytes() const {
  const std::size_t storage = (static_cast<std::size_t>(blockSlots_) * blockStride_ + TRecord::kGranularity - 1) /
                              TRecord::kGranularity * TRecord::kGranularity;
  return sizeof(TRecordBlock) + storage + kBlockExtraBytes;
}

std::uint32_t TDataFile::CacheLimit() const {
  const TSessionSettings& s = Settings();
  const std::size_t budget = s.RecordBufferMemory - std::min<std::size_t>(s.RecordBufferMemory, ViewBytes());
  const std::size_t byMemory = budget / std::max<std::size_t>(1, BlockBytes());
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

TRecordBlock* TDataFile::FindCached(std::int32_t number) const {
  TRecordBlock* block = FindBlock(number);
  if (block == nullptr) return nullptr;
  return block->IsPresent(static_cast<std::uint32_t>(number - block->First)) ? block : nullptr;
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
  block->RecordSize = blockRecordSize_;
  SizeBuffer(static_cast<std::int64_t>(blockSlots_) * blockStride_, TRecord::kGranularity, block->Storage);
  return block.release();
}

void TDataFile::RetireBlock(TRecordBlock* block) {
  const bool fits = block->Slots == blockSlots_ && block->Stride == blockStride_ &&
                    block->RecordSize == blockRecordSize_;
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

TRecord* TDataFile::NewView() {
  views_.push_back(std::make_unique<TRecord>());
  return views_.back().get();
}

TRecord* TDataFile::PinCached(TRecordBlock* block, std::int32_t number) {
  TRecord* view = block->Views != nullptr ? block->FindView(number) : nullptr;
  if (view == nullptr) {
    if (freeViews_ == nullptr) {
      view = NewView();
    } else {
      view = freeViews_;
      freeViews_ = view->NextView;
    }
    const std::uint32_t slot = static_cast<std::uint32_t>(number - block->First);
    view->AttachToBlock(this, block, block->SlotData(slot), block->RecordSize, number);
    view->Modified = block->IsNoted(slot);
    view->ClearPins();
    view->NextView = block->Views;
    block->Views = view;
  }
  view->PinRecord();
  ++block->Pins;
  return view;
}

void TDataFile::ReturnView(TRecord* view) {
  TRecordBlock* block = view->Block;
  TRecord** link = &block->Views;
  while (*link != view) link = &(*link)->NextView;
  *link = view->NextView;
  view->Block = nullptr;
  view->NextView = freeViews_;
  freeViews_ = view;
}

TRecord* TDataFile::AppendRecord(std::int32_t number) {
  std::uint64_t end = RecordOffset(static_cast<std::uint32_t>(descs_.size()), header_.RecordSize(), number) +
                      header_.RecordSize();
  if (number > kMaxRecords || end > kMaxDataFileEnd) Raise(MOLVEX_TABLEFULL);

  // Nothing of the file lies beyond its last record; a cached record there
  // means the cache and the header disagree.
  if (FindCached(number) != nullptr) Raise(MOLVEX_FILECORRUPT);
  TRecordBlock* block = FindBlock(number);
  if (block == nullptr) {
    block = MakeRoom(BlockFirst(number));
  } else {
    MoveToHead(block);
  }
  const std::uint32_t slot = static_cast<std::uint32_t>(number - block->First);
  block->ClearNoted(slot);
  block->SetPresent(slot);
  ++cachedRecords_;
  TRecord* record = PinCached(block, number);
  record->InitRecord(false);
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
      return PinCached(block, recordNumber);
    }
  }
  block = FindCached(recordNumber);
  if (block != nullptr) {
    MoveToHead(block);
    return PinCached(block, recordNumber);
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
        // A cursor stepping through a run of consecutive records (the
        // physical order, an index that follows the record order) reads
        // longer runs of it: one call per kRunReadFactor read-aheads.
        if (stepping) limit *= kRunReadFactor;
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
  const std::int32_t neighbours = std::min<std::int32_t>(static_cast<std::int32_t>(readAheadCount_),
                                                        static_cast<std::int32_t>(RecordLimit() / 4));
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

  block = FindCached(recordNumber);
  if (block == nullptr) Raise(MOLVEX_FILECORRUPT);
  MoveToHead(block);
  return PinCached(block, recordNumber);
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
  // The last pin: what the view knows goes into its slot, and the view
  // back to the pool.
  const std::uint32_t slot = static_cast<std::uint32_t>(record->RecordNumber - block->First);
  const bool modified = record->Modified;
  ReturnView(record);
  if (block->Detached) {
    if (block->Pins == 0) {
      std::erase(detached_, block);
      RetireBlock(block);
    }
    return;
  }
  if (modified) {
    NoteModified(block, slot);
  } else {
    // Saved or given up while pinned: nothing to write.
    block->ClearNoted(slot);
  }
}

void TDataFile::NoteModified(TRecordBlock* block, std::uint32_t slot) {
  block->SetNoted(slot);
  if (!block->Listed) {
    block->Listed = true;
    modifiedBlocks_.push_back(block);
  }
}

void TDataFile::LoadBlock(std::int32_t first, std::int32_t count, std::int32_t wanted) {
  std::uint32_t recordSize = header_.RecordSize();
  std::uint64_t bytes = static_cast<std::uint64_t>(count) * recordSize;
  std::uint64_t start = RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, first);
  // A read of one block that is not cached (a point read) goes straight
  // into the storage of the block that takes it, whose slots lie as the
  // records lie in the file: no pass through the read buffer.
  TRecordBlock* direct = nullptr;
  if (first == BlockFirst(first) && count <= static_cast<std::int32_t>(blockSlots_) && blockStride_ == recordSize &&
      blockRecordSize_ == recordSize && FindBlock(first) == nullptr) {
    direct = MakeRoom(first);
  } else {
    SizeBuffer(static_cast<std::int64_t>(bytes), TRecord::kGranularity, readBuffer_);
  }
  std::uint8_t* into = direct != nullptr ? direct->Storage.Data() : readBuffer_.Data();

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
    got = ReadBuffer(into, static_cast<std::int32_t>(bytes), true);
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
  if (direct != nullptr) {
    for (std::int32_t n = first; n < first + whole; ++n) {
      const std::uint32_t slot = static_cast<std::uint32_t>(n - first);
      std::uint8_t* at = direct->SlotData(slot);
      LoadRecordBytes(this, at, at, direct->RecordSize, n);
      direct->SetPresent(slot);
      ++cachedRecords_;
    }
    return;
  }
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
      std::uint8_t* source = readBuffer_.Data() + static_cast<std::size_t>(n - first) * recordSize;
      if (!block->IsPresent(slot)) {
        LoadRecordBytes(this, block->SlotData(slot), source, block->RecordSize, n);
        block->SetPresent(slot);
        ++cachedRecords_;
      } else if (!block->IsNoted(slot) && (block->Views == nullptr || block->FindView(n) == nullptr)) {
        LoadRecordBytes(this, block->SlotData(slot), source, block->RecordSize, n);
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
  // Debug builds check what the list saves the walk for: every noted slot
  // is present and its block listed, and every view is pinned and its own
  // slot's.
  blocks_.ForEach([&](const TRecordBlock* b) {
    assert(b->NotedCount == 0 || b->Listed);
    for (std::uint32_t i = 0; i < b->Slots; ++i) assert(!b->IsNoted(i) || b->IsPresent(i));
    for (const TRecord* v = b->Views; v != nullptr; v = v->NextView) {
      assert(v->Block == b && v->PinCount != 0 && v->RecordNumber >= b->First &&
             v->RecordNumber < b->First + static_cast<std::int32_t>(b->Slots));
    }
  });
#endif
  // Keeps the blocks with noted records listed, the others not.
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
        const std::int32_t number = b->First + static_cast<std::int32_t>(slot);
        if (!b->IsPresent(slot)) {
          b->ClearNoted(slot);
          continue;
        }
        // A record lent out again waits for its release; one whose holder
        // gave up the change has nothing to write.
        bool wait = false;
        if (const TRecord* view = b->Views != nullptr ? b->FindView(number) : nullptr; view != nullptr) {
          if (!view->Modified) {
            b->ClearNoted(slot);
            continue;
          }
          wait = true;
        }
        // A block being read is being distributed into the cache: its
        // records are not overtaken by a write.
        if (readRegionLength_ != 0) {
          std::uint64_t at = RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, number);
          if (at + recordSize > readRegionStart_ && at < readRegionStart_ + readRegionLength_) wait = true;
        }
        if (!wait) flushList_.push_back({b, slot});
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
    while (j < flushList_.size() && j - i < maxRun && flushList_[j].Number() == flushList_[j - 1].Number() + 1) {
      ++j;
    }
    std::size_t run = j - i;
    // The records count as written only once the whole run reached the
    // file: until then their slots stay noted for the next flush.
    try {
      SizeBuffer(static_cast<std::int64_t>(run * recordSize), TRecord::kGranularity, writeBuffer_);
      for (std::size_t k = 0; k < run; ++k) {
        const TFlushSlot& f = flushList_[i + k];
        SaveRecordBytes(this, writeBuffer_.Data() + k * recordSize, f.Block->SlotData(f.Slot),
                        static_cast<std::uint16_t>(recordSize));
      }
      TFileAccessGuard access(*this);
      Seek(0, static_cast<std::int64_t>(
                  RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, flushList_[i].Number())));
      WriteBuffer(writeBuffer_.Data(), static_cast<std::int32_t>(run * recordSize));
    } catch (...) {
      flushList_.clear();
      prune();
      throw;
    }
    for (std::size_t k = i; k < j; ++k) flushList_[k].Block->ClearNoted(flushList_[k].Slot);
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
  for (TRecordBlock* b : detached_) {
    // A holder that still releases its view finds it free-standing (its
    // release then only unpins); the view stays out of the pool.
    for (TRecord* v = b->Views; v != nullptr; v = v->NextView) v->Block = nullptr;
    delete b;
  }
  detached_.clear();
  for (TRecordBlock* b : spareBlocks_) delete b;
  spareBlocks_.clear();
}

}  // namespace molvex
