// TIndexFile: the page cache (a map per index slot, one budget and one
// recency order for all), page reads, new and freed pages, and the writes
// of modified pages in runs.

#include <algorithm>
#include <cstring>

#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/table_owner.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// How many times GetDataRootPage starts again after other sessions changed
// the table before it gives up.
constexpr int kMaxRestarts = 100;

}  // namespace

TPageFormat TIndexFile::FormatOfSlot(int slot) const {
  const TIndexDesc& d = header_.Slot(slot);
  TPageFormat format;
  format.KeyLength = d.KeyLength();
  format.Unique = d.Unique();
  format.NoCounts = d.NoCounts();
  format.Compression = d.Compression();
  return format;
}

std::size_t TIndexFile::CachedPageCount(int slot) const {
  CheckSlot(slot);
  return caches_[slot].pages.size();
}

// --- Lists ------------------------------------------------------------------------

TPage* TIndexFile::FindRecent(int slot, std::uint32_t n) const {
  TPage* page = recentHead_;
  for (int i = 0; i < kRecentProbes && page != nullptr; ++i, page = page->RecentNext) {
    if (page->Number() == n && page->Slot() == slot) return page;
  }
  return nullptr;
}

void TIndexFile::LinkRecent(TPage* page) {
  page->RecentPrior = nullptr;
  page->RecentNext = recentHead_;
  if (recentHead_ != nullptr) recentHead_->RecentPrior = page;
  recentHead_ = page;
  if (recentTail_ == nullptr) recentTail_ = page;
}

void TIndexFile::UnlinkRecent(TPage* page) {
  if (page->RecentPrior != nullptr) {
    page->RecentPrior->RecentNext = page->RecentNext;
  } else {
    recentHead_ = page->RecentNext;
  }
  if (page->RecentNext != nullptr) {
    page->RecentNext->RecentPrior = page->RecentPrior;
  } else {
    recentTail_ = page->RecentPrior;
  }
  page->RecentPrior = nullptr;
  page->RecentNext = nullptr;
}

void TIndexFile::MoveToFront(TPage* page) {
  if (recentHead_ == page) return;
  UnlinkRecent(page);
  LinkRecent(page);
}

void TIndexFile::CountPage(TPage* page) {
  const std::size_t now = page->HeldBytes() + kPageExtraBytes;
  cachedBytes_ = cachedBytes_ - page->CountedBytes + now;
  page->CountedBytes = now;
}

void TIndexFile::UncountPage(TPage* page) {
  cachedBytes_ -= page->CountedBytes;
  page->CountedBytes = 0;
}

std::size_t TIndexFile::PageBytesEstimate(int slot) const {
  const TIndexDesc& d = header_.Slot(slot);
  std::size_t entries = kIndexPageSize;
  if (d.Compression() == kcNone && d.KeyLength() > 0) {
    // A leaf of fixed-size entries takes a full page and the entry that
    // splits it (TPage::ReserveEntries); its stride is the file's.
    const std::size_t length = d.KeyLength();
    entries = std::max<std::size_t>(entries, (kPageDataSize / (length + 4) + 1) * (length + 4));
  }
  return sizeof(TPage) + entries + kPageExtraBytes;
}

std::unique_ptr<TPage> TIndexFile::TakeOut(TSlotCache& cache, TPage* page) {
  // Every cached page is in the map (invariant 1).
  if (FindCached(cache, page->Number()) != page) Raise(MOLVEX_INDEXCORRUPT);
  UnlinkRecent(page);
  cache.pages.Erase(page->Number());
  --cachedPages_;
  UncountPage(page);
  return std::unique_ptr<TPage>(page);
}

void TIndexFile::ReturnToPool(std::unique_ptr<TPage> page) {
  if (page == nullptr) return;
  if (page->PinCount() > 0) {
    setAside_.push_back(std::move(page));
    return;
  }
  pool_.Push(page);
}

void TIndexFile::DropSlot(int slot) {
  TSlotCache& cache = caches_[slot];
  cache.pages.ForEach([&](TPage* page) {
    UnlinkRecent(page);
    --cachedPages_;
    UncountPage(page);
    ReturnToPool(std::unique_ptr<TPage>(page));
  });
  cache.pages.clear();
  // Pages read again from the file may hold other keys than the dropped.
  NoteKeyChange();
}

// --- Page objects ---------------------------------------------------------------

TPage* TIndexFile::FindVictim() {
  // Second chance: a page read since it was last passed over goes to the
  // newest end with its mark cleared, and the walk goes on; the first
  // unmarked page that is neither modified nor pinned is the victim. A hit
  // thus only marks its page, instead of moving it (and touching both its
  // neighbours) at every read. A modified or pinned page passed over goes
  // to the newest end as well: it was just used, and the next walk does
  // not pass it again (a transaction keeps many pages modified until its
  // commit). The second pass finds a page every first pass cleared.
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t left = cachedPages_;
    for (TPage* page = recentTail_; page != nullptr && left > 0; --left) {
      TPage* older = page->RecentPrior;
      if (!page->Modified() && page->PinCount() == 0) {
        if (!page->Referenced) return page;
        page->Referenced = false;
      }
      MoveToFront(page);
      page = older;
    }
  }
  return nullptr;
}

void TIndexFile::FlushForRoom(bool temporary) {
  // Under the header lock (a transaction) nothing may reach the file, and
  // during a record write the record must reach it first.
  if (!PageWritesHeld()) FlushPages(temporary);
}

std::unique_ptr<TPage> TIndexFile::EvictForReuse(int slot) {
  TPage* victim = FindVictim();
  if (victim == nullptr) {
    // Only the group of the slot that needs the room is written, as when
    // each slot had a cache of its own.
    FlushForRoom(IsTemporarySlot(slot));
    victim = FindVictim();
  }
  if (victim == nullptr) return nullptr;
  return TakeOut(caches_[victim->Slot()], victim);
}

TPage* TIndexFile::GetPageObject(int slot, std::uint32_t n) {
  TSlotCache& cache = caches_[slot];
  std::unique_ptr<TPage> page;
  const std::size_t estimate = PageBytesEstimate(slot);
  if (cachedBytes_ + estimate <= CacheCapacity()) {
    page = pool_.Pop();
  } else {
    page = EvictForReuse(slot);
    if (page == nullptr) {
      // Every page is modified or pinned and none may be written: the
      // cache grows instead, by an eighth of its bytes (at least
      // kCacheGrowth pages' worth), so that a long transaction searches the
      // pages for a victim a bounded number of times per page rather than
      // every few pages.
      growthBytes_ += std::max(kCacheGrowth * estimate, cachedBytes_ / 8);
      page = pool_.Pop();
    }
  }
  page->Bind(n, static_cast<std::uint8_t>(slot), FormatOfSlot(slot));
  page->Clear();
  if (FindCached(cache, n) != nullptr) Raise(MOLVEX_INDEXCORRUPT);
  TPage* raw = page.release();
  cache.pages.Insert(n, raw);
  ++cachedPages_;
  CountPage(raw);
  LinkRecent(raw);
  return raw;
}

// --- Reads ------------------------------------------------------------------------

void TIndexFile::LoadPage(int slot, std::uint32_t n, TPage*& page, bool asFree) {
  const bool temporary = IsTemporarySlot(slot);
  TFileHandler& file = FileOfSlot(slot);
  // A page given out at the end of the file may not have been written yet:
  // only this process can have given it out, and then it reads as zeros.
  const bool exclusive = Exclusive || (owner_ != nullptr && owner_->IsExclusive());
  const bool allowShort = HasWritten() && (temporary || exclusive || HeaderLocked());
  const std::int64_t offset = static_cast<std::int64_t>(n) * kIndexFilePageSize;
  std::int32_t got = 0;
  {
    TFileAccessGuard access(file);
    if (file.Seek(0, offset) != offset) Raise(MOLVEX_READERR);
    got = file.ReadBuffer(readBuffer_.data(), kIndexFilePageSize, allowShort);
  }
  if (got < static_cast<std::int32_t>(kIndexFilePageSize))
    std::memset(readBuffer_.data() + got, 0, kIndexFilePageSize - static_cast<std::size_t>(got));
  ++counts_.PagesRead;

  TPage* loaded = GetPageObject(slot, n);
  try {
    loaded->LoadFromBuffer(readBuffer_.data(), asFree);
    CountPage(loaded);
  } catch (...) {
    // A page that could not be decoded must not stay in the cache.
    ReturnToPool(TakeOut(caches_[slot], loaded));
    throw;
  }
  page = loaded;
}

bool TIndexFile::ReadPage(int slot, TDataCursor* cursor, std::uint32_t n, TPage*& page, bool asFree) {
  CheckSlot(slot);
  page = nullptr;
  if (n == 0) Raise(MOLVEX_INDEXCORRUPT);
  TSlotCache& cache = caches_[slot];
  const bool temporary = IsTemporarySlot(slot);

  if (n == NextPageNumber(slot)) {
    // A new page at the end of the file: nothing to read.
    if (!PageFitsInIndexFile(n)) Raise(MOLVEX_TABLEFULL);
    if (TPage* left = FindCached(cache, n); left != nullptr) {
      // Left from a header that was read again; it is no page of the file.
      if (left->PinCount() > 0) Raise(MOLVEX_INDEXCORRUPT);
      ReturnToPool(TakeOut(cache, left));
    }
    TPage* fresh = GetPageObject(slot, n);
    fresh->Pin();
    SetNextPageNumber(slot, n + 1);
    page = fresh;
    return true;
  }

  const bool valid = temporary ? n < temporaryNextPage_ : header_.IsValidPageNumber(n);
  if (!valid) Raise(MOLVEX_INDEXCORRUPT);
  TPage* found = FindRecent(slot, n);
  if (found == nullptr) found = FindCached(cache, n);
  if (found != nullptr) {
    found->Referenced = true;
  } else {
    if (owner_ != nullptr && !Settings().StrictChangeDetection && owner_->CursorChangedBeforeRead(cursor)) {
      return false;
    }
    LoadPage(slot, n, found, asFree);
  }
  if (found->Number() != n) Raise(MOLVEX_INDEXCORRUPT);
  found->Pin();
  page = found;
  return true;
}

void TIndexFile::ReleasePage(TPage* page) {
  if (page == nullptr) return;
  page->Unpin();
  // A cached page's entries may have grown while it was pinned: a change
  // marks the page modified, and a pinned page is never written (so never
  // cleared) in between. A branch read for its counts may have made its
  // sums.
  if (page->CountedBytes != 0 && (page->Modified() || page->HeldBytes() + kPageExtraBytes != page->CountedBytes))
    CountPage(page);
  if (page->PinCount() > 0 || setAside_.empty()) return;
  for (auto it = setAside_.begin(); it != setAside_.end(); ++it) {
    if (it->get() != page) continue;
    std::unique_ptr<TPage> back = std::move(*it);
    setAside_.erase(it);
    pool_.Push(back);
    return;
  }
}

void TIndexFile::AllocatePage(int slot, TDataCursor* cursor, TPage*& page) {
  CheckSlot(slot);
  page = nullptr;
  const std::uint32_t n = NextAllocation(slot);
  TPage* taken = nullptr;
  // A change by another session cannot be followed in the middle of a
  // change of the tree (the table's write lock rules it out).
  if (!ReadPage(slot, cursor, n, taken, true)) Raise(MOLVEX_INDEXCORRUPT);
  const std::uint32_t nextFree = taken->NextPage();
  const bool validLink =
      IsTemporarySlot(slot) ? nextFree < temporaryNextPage_ : header_.IsValidPageNumber(nextFree);
  if (!validLink) {
    ReleasePage(taken);
    Raise(MOLVEX_INDEXCORRUPT);
  }
  // A page from the free chain hands its link on; a new page has none.
  SetFreePageHead(slot, nextFree);
  taken->Bind(n, static_cast<std::uint8_t>(slot), FormatOfSlot(slot));
  taken->Clear();
  // It differs from the file (which holds it as free) whatever comes next.
  taken->MarkModified();
  page = taken;
}

void TIndexFile::FreePage(TPage* page) {
  if (page == nullptr) return;
  const int slot = page->Slot();
  CheckSlot(slot);
  page->SetNextPage(header_.Slot(slot).FreeHead());
  page->SetFree(true);
  SetFreePageHead(slot, page->Number());
}

bool TIndexFile::GetRootPage(int slot, TDataCursor* cursor, TPage*& page, bool& retry) {
  page = nullptr;
  retry = false;
  const std::uint32_t root = RootPageNumber(slot);
  if (root == 0) return false;
  const bool read = ReadPage(slot, cursor, root, page, false);
  retry = !read;
  return read;
}

bool TIndexFile::GetDataRootPage(int slot, TDataCursor* cursor, TPage*& page) {
  page = nullptr;
  for (int attempt = 0; attempt <= kMaxRestarts; ++attempt) {
    const std::uint32_t root = DataRootPageNumber(slot);
    if (root == 0) return false;
    if (ReadPage(slot, cursor, root, page, false)) return true;
  }
  // Other writers kept changing the table.
  Raise(MOLVEX_LOCKTIMEOUT);
}

// --- TPageStore -------------------------------------------------------------------

bool TIndexFile::ReadPage(TPageCursor& cursor, std::uint32_t n, TPage*& page, bool asFree) {
  return ReadPage(cursor.IndexSlot, cursor.DataCursor, n, page, asFree);
}

void TIndexFile::AllocatePage(TPageCursor& cursor, TPage*& page) {
  AllocatePage(cursor.IndexSlot, cursor.DataCursor, page);
}

void TIndexFile::FreePage(TPageCursor&, TPage* page) { FreePage(page); }

void TIndexFile::SetRootPage(TPageCursor& cursor, std::uint32_t n) { SetRootPage(cursor.IndexSlot, n); }

// --- Writes -----------------------------------------------------------------------

bool TIndexFile::InFlushGroup(int slot, bool temporary) const {
  if (slot == kSysDeletedSlot || slot == kSysTextSlot) return !temporary;
  return IsTemporarySlot(slot) == temporary;
}

void TIndexFile::WriteRun(bool temporary, std::vector<TPage*>& pages, std::size_t first, std::size_t count) {
  const std::size_t bytes = count * kIndexFilePageSize;
  if (writeBuffer_.size() < bytes) writeBuffer_.resize(bytes);
  TFileHandler& file = temporary ? *temporaryFile_ : static_cast<TFileHandler&>(*this);
  // Encoding clears a page's modified flag; the pages count as written only
  // once the whole run reached the file. A page that fails to encode (or a
  // failed write) leaves every page of the run modified.
  try {
    for (std::size_t i = 0; i < count; ++i)
      pages[first + i]->SaveToBuffer(writeBuffer_.data() + i * kIndexFilePageSize);
    TFileAccessGuard access(file);
    const std::int64_t offset = static_cast<std::int64_t>(pages[first]->Number()) * kIndexFilePageSize;
    if (file.Seek(0, offset) != offset) Raise(MOLVEX_WRITEERR);
    file.WriteBuffer(writeBuffer_.data(), static_cast<std::int32_t>(bytes));
  } catch (...) {
    // Not written after all: the pages keep their changes for a later try.
    for (std::size_t i = 0; i < count; ++i) pages[first + i]->MarkModified();
    throw;
  }
  MarkWritten();
  counts_.PagesWritten += count;
  ++counts_.WriteCalls;
}

bool TIndexFile::FlushPages(bool temporary) {
  if (header_.IndexCount() > kMaxSecondaryIndexes) return false;
  if (temporary && temporaryFile_ == nullptr) return false;
  flushList_.clear();
  bool pinnedLeft = false;
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    if (!InFlushGroup(slot, temporary)) continue;
    caches_[slot].pages.ForEach([&](TPage* page) {
      if (!page->Modified()) return;
      if (page->PinCount() > 0) {
        pinnedLeft = true;
      } else {
        flushList_.push_back(page);
      }
    });
  }
  if (flushList_.empty()) return false;
  std::sort(flushList_.begin(), flushList_.end(),
            [](const TPage* a, const TPage* b) { return a->Number() < b->Number(); });
  std::size_t first = 0;
  while (first < flushList_.size()) {
    std::size_t count = 1;
    while (first + count < flushList_.size() && count < kMaxPagesPerWrite &&
           flushList_[first + count]->Number() == flushList_[first + count - 1]->Number() + 1) {
      ++count;
    }
    WriteRun(temporary, flushList_, first, count);
    first += count;
  }
  flushList_.clear();
  if (temporary && !pinnedLeft) {
    temporaryWritten_ = TemporaryDescriptors();
  }
  return true;
}

void TIndexFile::DropPages(bool temporary) {
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    if (InFlushGroup(slot, temporary)) DropSlot(slot);
  }
}

bool TIndexFile::EvictOne() {
  TPage* victim = FindVictim();
  for (bool temporary : {false, true}) {
    if (victim != nullptr) break;
    FlushForRoom(temporary);
    victim = FindVictim();
  }
  if (victim == nullptr) return false;
  ReturnToPool(TakeOut(caches_[victim->Slot()], victim));
  return true;
}

void TIndexFile::TrimCache() {
  if (header_.IndexCount() > kMaxSecondaryIndexes) return;
  const std::size_t budget = ByteBudget();
  while (cachedBytes_ > budget) {
    if (!EvictOne()) break;
  }
  growthBytes_ = cachedBytes_ > budget ? cachedBytes_ - budget : 0;
}

}  // namespace molvex
