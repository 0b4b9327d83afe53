// The record cache of TDataFile: block reads, the two lists, eviction and
// the runs of consecutive records that flushing writes.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/storage/data_file.h"
#include "engine/storage/table_owner.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// A run of consecutive modified records is written with one call; a run
// longer than this (a big transaction under the header lock) is written in
// pieces of at most this many bytes.
constexpr std::uint64_t kMaxWriteBytes = 16u << 20;

// Repeated and stale numbers of modified buffers are weeded out once there
// are more than twice as many as cached buffers and this many besides.
constexpr std::size_t kModifiedSlack = 256;

}  // namespace

std::uint32_t TDataFile::CacheLimit() const {
  const TSessionSettings& s = Settings();
  std::uint32_t recordSize = header_.RecordSize();
  if (recordSize == 0) return s.MaxRecordBuffers;
  return std::min(s.RecordBufferMemory / recordSize, s.MaxRecordBuffers);
}

TRecord* TDataFile::FindCached(std::int32_t number) const {
  return cached_.Find(static_cast<std::uint32_t>(number));
}

void TDataFile::PushHead(TRecord* record) {
  record->Newer = nullptr;
  record->Older = mruHead_;
  if (mruHead_ != nullptr) mruHead_->Newer = record;
  mruHead_ = record;
  if (mruTail_ == nullptr) mruTail_ = record;
}

void TDataFile::Unlink(TRecord* record) {
  // The buffers older than the hint stay as they were; the next newer one
  // takes its place.
  if (record == victimHint_) victimHint_ = record->Newer;
  if (record->Newer != nullptr) {
    record->Newer->Older = record->Older;
  } else {
    mruHead_ = record->Older;
  }
  if (record->Older != nullptr) {
    record->Older->Newer = record->Newer;
  } else {
    mruTail_ = record->Newer;
  }
  record->Newer = record->Older = nullptr;
}

void TDataFile::MoveToHead(TRecord* record) {
  if (mruHead_ == record) return;
  Unlink(record);
  PushHead(record);
}

TRecord* TDataFile::FindVictim() {
  TRecord* start = victimHint_ != nullptr ? victimHint_ : mruTail_;
  for (TRecord* r = start; r != nullptr; r = r->Newer) {
    if (!r->Modified && r->PinCount == 0) {
      victimHint_ = r;
      return r;
    }
  }
  // A buffer older than the hint may have become free since (a release or
  // a write): none is reported before the whole list was seen.
  for (TRecord* r = mruTail_; r != start; r = r->Newer) {
    if (!r->Modified && r->PinCount == 0) {
      victimHint_ = r;
      return r;
    }
  }
  victimHint_ = nullptr;
  return nullptr;
}

// A buffer for record number, at the head of the most-recently-used list
// but not yet in the map (the caller adds it).
TRecord* TDataFile::MakeRoom(std::int32_t number) {
  std::uint16_t recordSize = header_.RecordSize();
  TRecord* victim = nullptr;
  if (cached_.size() >= cacheCapacity_) {
    victim = FindVictim();
    // Under the header lock nothing may be written (a transaction keeps
    // its changes in the cache until commit): the cache grows instead.
    bool headerLocked = owner_ != nullptr && owner_->HeaderLocked();
    if (victim == nullptr && !headerLocked) {
      FlushRecords();
      victim = FindVictim();
    }
    if (victim == nullptr) cacheCapacity_ += kCacheGrowth;
  }
  if (victim == nullptr) {
    TRecord* record = pool_.TakeRecord(recordSize);
    record->SetRecordNumber(number);
    PushHead(record);
    return record;
  }

  if (FindCached(victim->RecordNumber) != victim) Raise(MOLVEX_FILECORRUPT);
  cached_.Erase(static_cast<std::uint32_t>(victim->RecordNumber));
  MoveToHead(victim);
  if (victim->RecordSize != recordSize) victim->SetRecordSize(recordSize);
  victim->RecordNumber = number;
  victim->InitRecord(false);
  return victim;
}

TRecord* TDataFile::AppendRecord(std::int32_t number) {
  std::uint64_t end = RecordOffset(static_cast<std::uint32_t>(descs_.size()), header_.RecordSize(), number) +
                      header_.RecordSize();
  if (number > kMaxRecords || end > kMaxDataFileEnd) Raise(MOLVEX_TABLEFULL);

  // Nothing of the file lies beyond its last record; a cached buffer there
  // means the lists and the header disagree.
  if (FindCached(number) != nullptr) Raise(MOLVEX_FILECORRUPT);
  TRecord* record = MakeRoom(number);
  cached_.Insert(static_cast<std::uint32_t>(number), record);
  record->PinRecord();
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
  if (recordNumber == header_.NextRecordNumber()) return AppendRecord(recordNumber);

  TRecord* record = mruHead_;
  for (int i = 0; i < kRecentProbes && record != nullptr; ++i, record = record->Older) {
    if (record->RecordNumber == recordNumber) {
      MoveToHead(record);
      record->PinRecord();
      return record;
    }
  }
  record = FindCached(recordNumber);
  if (record != nullptr) {
    MoveToHead(record);
    record->PinRecord();
    return record;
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
  if (point && recordNumber < header_.NextRecordNumber()) {
    const std::int32_t perBlock = std::clamp<std::int32_t>(
        static_cast<std::int32_t>(kPointReadBytes / std::max<std::uint32_t>(1, header_.RecordSize())), 1,
        std::max<std::int32_t>(1, std::min<std::int32_t>(limit, static_cast<std::int32_t>(CacheLimit() / 4))));
    first = (recordNumber - 1) / perBlock * perBlock + 1;
    count = std::min(perBlock, header_.NextRecordNumber() - first);
  }

  // A step through an order that visits only short runs of consecutive
  // records (an index over a column unrelated to the record order, or the
  // physical order with deleted records in between) reads the aligned
  // block of neighbours around the record instead: the order comes back
  // to them soon, as a page cache would find them. A fraction of the cache
  // at most, so that one read never pushes out most of what is cached.
  const std::int32_t neighbours = std::min<std::int32_t>(limit, static_cast<std::int32_t>(CacheLimit() / 4));
  if (stepping && count < neighbours && recordNumber < header_.NextRecordNumber()) {
    first = (recordNumber - 1) / neighbours * neighbours + 1;
    count = std::min(neighbours, header_.NextRecordNumber() - first);
  }
  LoadBlock(first, count, recordNumber);

  // The requested record was loaded last.
  record = FindCached(recordNumber);
  if (record == nullptr || record->RecordNumber != recordNumber) Raise(MOLVEX_FILECORRUPT);
  record->PinRecord();
  return record;
}

void TDataFile::ReleaseRecord(TRecord* record) {
  if (record == nullptr) return;
  record->UnpinRecord();
  if (record->PinCount != 0) return;
  if (!detached_.empty()) {
    auto it = std::find(detached_.begin(), detached_.end(), record);
    if (it != detached_.end()) {
      detached_.erase(it);
      pool_.ReturnRecord(record);
      return;
    }
  }
  if (record->Modified) NoteModified(record->RecordNumber);
}

void TDataFile::NoteModified(std::int32_t number) {
  // A record changed in several steps is released as often.
  if (!modifiedNumbers_.empty() && modifiedNumbers_.back() == number) return;
  modifiedNumbers_.push_back(number);
  if (modifiedNumbers_.size() > 2 * cached_.size() + kModifiedSlack) CompactModified();
}

void TDataFile::CompactModified() {
  std::sort(modifiedNumbers_.begin(), modifiedNumbers_.end());
  modifiedNumbers_.erase(std::unique(modifiedNumbers_.begin(), modifiedNumbers_.end()), modifiedNumbers_.end());
  std::erase_if(modifiedNumbers_, [&](std::int32_t n) {
    const TRecord* r = FindCached(n);
    return r == nullptr || !r->Modified;
  });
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
  auto take = [&](std::int32_t i) {
    std::int32_t number = first + i;
    std::uint8_t* source = readBuffer_.Data() + static_cast<std::size_t>(i) * recordSize;
    TRecord* record = FindCached(number);
    if (record == nullptr) {
      record = MakeRoom(number);
      cached_.Insert(static_cast<std::uint32_t>(number), record);
      record->LoadRecord(source);
    } else if (record->PinCount == 0 && !record->Modified) {
      record->LoadRecord(source);
    }
  };
  // The others first (the farthest from the requested record first), then
  // the requested record, so that it ends at the head of the
  // most-recently-used list.
  const std::int32_t at = wanted - first;
  for (std::int32_t i = whole - 1; i > at; --i) take(i);
  for (std::int32_t i = 0; i < std::min(at, whole); ++i) take(i);
  if (at >= 0 && at < whole) take(at);
}

bool TDataFile::FlushRecords() {
  std::uint32_t recordSize = header_.RecordSize();
  // Written buffers anywhere in the list become victims again.
  victimHint_ = nullptr;
  flushList_.clear();
  // Record number order, so that neighbours go out in one write.
  CompactModified();
#ifndef NDEBUG
  // Debug builds check what the list saves the walk for: every unpinned
  // modified buffer is noted.
  cached_.ForEach([&](const TRecord* r) {
    assert(!r->Modified || r->PinCount != 0 ||
           std::binary_search(modifiedNumbers_.begin(), modifiedNumbers_.end(), r->RecordNumber));
  });
#endif
  // The buffers not written now stay noted.
  std::size_t kept = 0;
  for (std::int32_t n : modifiedNumbers_) {
    TRecord* r = FindCached(n);
    bool wait = r->PinCount != 0;
    // A block being read is being distributed into the cache: its records
    // are not overtaken by a write.
    if (readRegionLength_ != 0) {
      std::uint64_t at = RecordOffset(static_cast<std::uint32_t>(descs_.size()), recordSize, r->RecordNumber);
      if (at + recordSize > readRegionStart_ && at < readRegionStart_ + readRegionLength_) wait = true;
    }
    if (wait) {
      modifiedNumbers_[kept++] = n;
    } else {
      flushList_.push_back(r);
    }
  }
  modifiedNumbers_.resize(kept);
  if (flushList_.empty()) return false;

  std::size_t maxRun = std::max<std::uint64_t>(1, kMaxWriteBytes / recordSize);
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
      // Not written: the buffers still differ from the file.
      // The list had room for them all before it was cut down.
      for (std::size_t k = i; k < flushList_.size(); ++k) {
        flushList_[k]->Modified = true;
        modifiedNumbers_.push_back(flushList_[k]->RecordNumber);
      }
      flushList_.clear();
      throw;
    }
    if (owner_ != nullptr) owner_->MarkWritten();
    i = j;
  }
  flushList_.clear();
  return true;
}

void TDataFile::TrimRecordCache() {
  std::uint32_t limit = CacheLimit();
  bool flushed = false;
  while (cached_.size() > limit) {
    TRecord* victim = FindVictim();
    // As in MakeRoom: nothing is written while the header lock is held.
    if (victim == nullptr && !flushed && !(owner_ != nullptr && owner_->HeaderLocked())) {
      flushed = true;
      FlushRecords();
      victim = FindVictim();
    }
    if (victim == nullptr) break;
    if (FindCached(victim->RecordNumber) != victim) Raise(MOLVEX_FILECORRUPT);
    cached_.Erase(static_cast<std::uint32_t>(victim->RecordNumber));
    Unlink(victim);
    pool_.ReturnRecord(victim);
  }
  cacheCapacity_ = std::max<std::size_t>(limit, cached_.size());
}

void TDataFile::DropRecordCache() {
  cached_.ForEach([&](TRecord* r) {
    r->Newer = r->Older = nullptr;
    // A cursor still works on a pinned buffer: it leaves the cache but
    // stays alive until its last pin is released.
    if (r->PinCount != 0) {
      detached_.push_back(r);
    } else {
      pool_.ReturnRecord(r);
    }
  });
  cached_.clear();
  flushList_.clear();
  modifiedNumbers_.clear();
  mruHead_ = mruTail_ = victimHint_ = nullptr;
}

void TDataFile::FreeDetachedRecords() {
  for (TRecord* r : detached_) delete r;
  detached_.clear();
}

}  // namespace molvex
