// TDataCursor: the key range, its bounds (the sequence numbers of its first
// and last keys) and the record bitmaps of the visible records.
//
// A range is inclusive at both ends. Without one the start key is all 0x00
// and the end key all 0xFF, and neither is compared: RangeFirst is 1 and
// RangeLast the active-record count.
//
// The bounds of an active range (the sequence numbers of its first and
// last keys) take a descent each. A cursor that sets a range to step
// through it never reads them, so they are computed on first use: every
// change of the range, the index or the table marks them stale
// (ComputeRangeBounds), and the readers (counts, sequence numbers,
// positions by number, the range bitmap) call EnsureRangeBounds. Both
// descents read the index the cursor knows at that moment, which is the one
// they read when they ran at the change: the cursor's own writes and every
// change by another session it takes mark them stale again.
//
// Bitmaps (one bit per record number, sized to the data file's records):
//   ActiveBitmap  the active records: all when nothing is deleted, else the
//                 complement of the deleted records' "Sys Deleted" keys;
//   RangeBitmap   the records whose keys lie in the range (empty without;
//                 from the keys outside it, inverted, when it holds most
//                 records);
//   ViewBitmap    active ∩ range ∩ every active filter: what physical order
//                 and optimised filters visit; FilterRecordCount counts it.
//
// The active-records and range bitmaps are kept while what they were built
// from stays the same (TBitmapSource: the table's change generation, the
// record counts, and for the range its index and keys): setting a filter
// again, replacing its tree or refreshing an unchanged table walks no key.
// Anything else that changes them (the upkeep after the cursor's own
// writes, resizing) forgets the source, and the next build walks again.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_walk.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"

namespace molvex {

namespace {

// Sets a flag for the scope of a computation that must not nest.
class TBusy {
 public:
  explicit TBusy(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~TBusy() { flag_ = was_; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// --- Range limits ---------------------------------------------------------------

void TDataCursor::SetRangeStartKey(const std::uint8_t* key) {
  if (IsPhysicalOrder()) return;
  RangeStartKey.assign(kKeyBufferSize, 0);
  std::memcpy(RangeStartKey.data(), key, KeySize);
}

void TDataCursor::SetRangeEndKey(const std::uint8_t* key) {
  if (IsPhysicalOrder()) return;
  RangeEndKey.assign(kKeyBufferSize, 0);
  std::memcpy(RangeEndKey.data(), key, KeySize);
}

void TDataCursor::ActivateRange() { RangeActive = !IsPhysicalOrder(); }

void TDataCursor::ClearRange() {
  RangeActive = false;
  RangeStartKey.assign(kKeyBufferSize, 0x00);
  RangeEndKey.assign(kKeyBufferSize, 0xFF);
  RangeFirst = 1;
  RangeLast = Table != nullptr ? GetActiveRecordCount() : 0;
  RangeBoundsStale = false;
  RangeHoldsKey = false;
}

void TDataCursor::MakeRangeLimit(bool keyGiven, const std::uint8_t* source, std::int32_t fieldCount, bool end,
                                 std::uint8_t* key) const {
  if (source == nullptr) {
    // An absent limit leaves its side open.
    if (end) {
      FillKeyLast(key, 0);
    } else {
      FillKeyFirst(key, 0);
    }
    return;
  }
  if (keyGiven) {
    std::memcpy(key, source, KeySize);
  } else {
    BuildKey(source, key);
  }
  fieldCount = std::clamp<std::int32_t>(fieldCount, 0, KeyFieldCount);
  if ((fieldCount >= 1 && fieldCount < KeyFieldCount) || !KeyUnique) {
    if (fieldCount == 0) fieldCount = KeyFieldCount;
    std::size_t from = 0;
    for (std::int32_t i = 0; i < fieldCount; ++i) from += FieldKeySize(KeyFields[std::size_t(i)]) + 1;
    from = std::min<std::size_t>(from, KeySize);
    if (end) {
      FillKeyLast(key, static_cast<std::uint16_t>(from));
    } else {
      FillKeyFirst(key, static_cast<std::uint16_t>(from));
    }
  }
}

void TDataCursor::SetRange(bool keysGiven, const std::uint8_t* start, std::int32_t endFieldCount,
                           const std::uint8_t* end, std::int32_t startFieldCount) {
  if (!Active || IsPhysicalOrder()) return;
  std::array<std::uint8_t, kKeyBufferSize> low{};
  std::array<std::uint8_t, kKeyBufferSize> high{};
  if (IsRemote()) {
    // The server fills partial limits; the keys go as given or built.
    if (start != nullptr) keysGiven ? (void)std::memcpy(low.data(), start, KeySize) : BuildKey(start, low.data());
    if (end != nullptr) keysGiven ? (void)std::memcpy(high.data(), end, KeySize) : BuildKey(end, high.data());
    return SetRangeRemote(low.data(), startFieldCount, high.data(), endFieldCount);
  }
  SyncWithTable();
  TNavigationSection section(*this);
  MakeRangeLimit(keysGiven, start, startFieldCount, false, low.data());
  MakeRangeLimit(keysGiven, end, endFieldCount, true, high.data());
  SetRangeStartKey(low.data());
  SetRangeEndKey(high.data());
  ActivateRange();
  RecomputeBounds();
  Reposition();
}

void TDataCursor::ResetRange() {
  if (!Active || IsPhysicalOrder()) return;
  if (IsRemote()) return ResetRangeRemote();
  SyncWithTable();
  TNavigationSection section(*this);
  ClearRange();
  RecomputeBounds();
  Reposition();
}

// --- Bounds -------------------------------------------------------------------------

bool TDataCursor::TryRangeBounds() {
  bool found = false;
  {
    TIndexWalk walk(*this);
    if (!walk.AtOrAbove(RangeStartKey.data(), found)) return false;
    RangeFirst = found ? walk.Sequence() : 0;
  }
  TIndexWalk walk(*this);
  if (!walk.AtOrBelow(RangeEndKey.data(), found)) return false;
  RangeLast = found ? walk.Sequence() : 0;
  return true;
}

void TDataCursor::ComputeRangeBounds() {
  if (BitmapBusy || RangeBusy || Table == nullptr) return;
  RangeBoundsStale = false;
  RangeHoldsKey = false;
  if (IsPhysicalOrder() || !RangeActive) {
    RangeFirst = 1;
    RangeLast = GetActiveRecordCount();
    return;
  }
  RangeBoundsStale = true;
  RangeBoundsIndex = IndexNumber;
}

void TDataCursor::EnsureRangeBounds() const {
  if (!RangeBoundsStale) return;
  // Left as they are while another index is selected for a moment, or
  // while they are being computed (a restart inside the computation).
  if (RangeBusy || IndexNumber != RangeBoundsIndex || Table == nullptr) return;
  // The bounds are the cursor's cache of its index: a const reader fills
  // them in, as the cursor would have at the change that made them stale.
  // Cursors are never const objects, only const views of them.
  auto& self = const_cast<TDataCursor&>(*this);
  TBusy busy(self.RangeBusy);
  if (!RangeActive || IsPhysicalOrder()) {
    self.RangeFirst = 1;
    self.RangeLast = self.GetActiveRecordCount();
  } else if (CompareKeys(RangeStartKey.data(), RangeEndKey.data(), KeySize) > 0) {
    self.RangeFirst = 0;
    self.RangeLast = 0;
  } else {
    self.RunRestarting([&self] { return self.TryRangeBounds(); });
  }
  self.RangeBoundsStale = false;
  self.RangeHoldsKey = false;
}

bool TDataCursor::ViewIsEmpty() const {
  if (RangeBoundsStale && RangeHoldsKey && !UseBitmap && !IsRemote()) return false;
  return GetRecordCount() == 0;
}

void TDataCursor::RecomputeBounds() {
  if (!Active || IsRemote()) return;
  ComputeRangeBounds();
  // A recomputation under way finishes the bitmaps itself.
  if (BitmapBusy) return;
  if (!IsPhysicalOrder() && !UseBitmap) return;
  UseBitmap = true;
  SizeBitmaps();
  if (ViewBitmap->RecordCount() == 0) {
    FilterRecordCount = 0;
    return;
  }
  if (FiltersUseBitmap()) {
    ApplyAllFilters();
  } else {
    BuildRangeBitmap();
    BuildActiveBitmap();
  }
  BuildViewBitmap();
}

void TDataCursor::RecomputeBoundsAfterWrite(std::int32_t recordNumber, const std::uint8_t* record) {
  if (!Active || IsRemote()) return;
  ComputeRangeBounds();
  if (!UseBitmap || recordNumber < 1) return;
  if (record == nullptr) {
    RecomputeBounds();
    return;
  }
  const std::int32_t oldCount = ViewBitmap->RecordCount();
  AddRecordToBitmaps(recordNumber, record);
  UpdateViewAfterWrite(recordNumber, oldCount);
}

void TDataCursor::RecomputeBoundsAfterDelete(std::int32_t recordNumber) {
  if (!Active || IsRemote()) return;
  ComputeRangeBounds();
  if (!UseBitmap || ViewBitmap->RecordCount() == 0) return;
  RemoveRecordFromBitmaps(recordNumber);
  // The view is the intersection of the bitmaps just cleared: clearing the
  // record's bit gives what rebuilding it gives, without a pass over every
  // record at each deleted row.
  if (recordNumber < 1 || recordNumber > ViewBitmap->RecordCount() ||
      ViewBitmap->RecordCount() != ActiveBitmap->RecordCount()) {
    BuildViewBitmap();
    return;
  }
  const bool visible = ViewBitmap->IsSet(recordNumber);
  ViewBitmap->ClearBit(recordNumber);
  const bool filtered = std::any_of(Filters.begin(), Filters.end(),
                                    [](const auto& f) { return f && f->Active && f->Bitmap; });
  if (!RangeActive && !filtered) {
    FilterRecordCount = GetActiveRecordCount();
  } else if (visible) {
    --FilterRecordCount;
  }
}

// --- Bitmaps ------------------------------------------------------------------------

void TDataCursor::SizeBitmaps() {
  const std::int32_t n = Table->DataFile().GetRecordCount();
  ViewBitmap->SetRecordCount(n);
  if (n == 0) {
    RangeBitmap->SetRecordCount(0);
    ActiveBitmap->SetRecordCount(0);
    ForgetBitmapSources();
  }
}

void TDataCursor::ForgetBitmapSources() {
  ActiveBitmapSource.Generation = 0;
  RangeBitmapSource.Generation = 0;
}

void TDataCursor::CollectKeyRange(const std::uint8_t* low, const std::uint8_t* high, TRecordsBitmap& bitmap) {
  RunRestarting([&] {
    bitmap.Clear();
    TIndexWalk walk(*this);
    bool found = false;
    if (!walk.AtOrAbove(low, found)) return false;
    while (found && CompareKeys(walk.Key(), high, KeySize) <= 0) {
      const std::uint32_t record = walk.Record();
      // A record number the bitmap cannot hold comes from a damaged index.
      if (record < 1 || record > static_cast<std::uint32_t>(std::max(bitmap.RecordCount(), 0))) {
        RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
      }
      bitmap.SetBit(static_cast<std::int32_t>(record));
      if (!walk.Step(true, found)) return false;
    }
    return true;
  });
}

void TDataCursor::BuildRangeBitmap() {
  if (!RangeActive) {
    RangeBitmap->SetRecordCount(0);
    RangeBitmapSource.Generation = 0;
    return;
  }
  // The same keys of the same index in the same range of an unchanged
  // table give the same bitmap: a filter set again, or a refresh that
  // found nothing new, keeps it.
  const std::int32_t records = ViewBitmap->RecordCount();
  const std::int32_t active = GetActiveRecordCount();
  const std::uint64_t generation = Table->ChangeGeneration();
  TBitmapSource& source = RangeBitmapSource;
  if (source.Stands(generation, records, active) && RangeBitmap->RecordCount() == records &&
      source.Index == IndexNumber && source.StartKey == RangeStartKey && source.EndKey == RangeEndKey) {
    return;
  }
  source.Generation = 0;
  ++RangeBitmapBuilds;
  RangeBitmap->SetRecordCount(records);
  // A range holding more than half of the active records is cheaper from
  // the keys outside it; its size is known from the bounds only in byte
  // order. Records without a key (deleted ones) come out set and are
  // removed by the active-records bitmap.
  bool complement = false;
  if (LanguageId == 0) {
    EnsureRangeBounds();
    const std::int32_t n = RangeFirst > 0 && RangeLast > 0 ? RangeLast - RangeFirst + 1 : 0;
    complement = active - n < n;
  }
  if (complement) {
    ++ComplementScans;
    RunRestarting([this] { return ComplementRange(RangeStartKey.data(), RangeEndKey.data(), *RangeBitmap); });
  } else {
    CollectKeyRange(RangeStartKey.data(), RangeEndKey.data(), *RangeBitmap);
  }
  KeepBitmapSource(source, generation, records, active);
  source.Index = IndexNumber;
  source.StartKey = RangeStartKey;
  source.EndKey = RangeEndKey;
}

void TDataCursor::KeepBitmapSource(TBitmapSource& source, std::uint64_t generation, std::int32_t records,
                                   std::int32_t active) {
  if (Table->ChangeGeneration() != generation || GetActiveRecordCount() != active ||
      ViewBitmap->RecordCount() != records) {
    source.Generation = 0;
    return;
  }
  source.Generation = generation;
  source.Records = records;
  source.ActiveRecords = active;
}

void TDataCursor::BuildActiveBitmap() {
  const std::int32_t n = ViewBitmap->RecordCount();
  const std::int32_t active = GetActiveRecordCount();
  // The deleted records of an unchanged table are the same: a filter set
  // or replaced, a range set, or a refresh that found nothing new keeps the
  // bitmap instead of walking every deleted record's key again.
  const std::uint64_t generation = Table->ChangeGeneration();
  TBitmapSource& source = ActiveBitmapSource;
  if (source.Stands(generation, n, active) && ActiveBitmap->RecordCount() == n) {
    return;
  }
  source.Generation = 0;
  ActiveBitmap->SetRecordCount(n);
  if (active == n) {
    ActiveBitmap->SetAll();
    return;
  }
  ++ActiveBitmapBuilds;
  // The deleted records are the "Sys Deleted" keys with a non-zero status.
  const std::uint8_t previous = IndexNumber;
  TBusy busy(BitmapBusy);
  SelectIndex(kSysDeletedSlot);
  try {
    std::uint8_t low[kSysDeletedKeyLength] = {1, 0x00, 0x00, 0x00, 0x00};
    std::uint8_t high[kSysDeletedKeyLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    CollectKeyRange(low, high, *ActiveBitmap);
  } catch (...) {
    SelectIndex(previous);
    throw;
  }
  SelectIndex(previous);
  ActiveBitmap->Invert();
  KeepBitmapSource(source, generation, n, active);
}

void TDataCursor::UpdateViewAfterWrite(std::int32_t recordNumber, std::int32_t oldCount) {
  if (!UseBitmap) return;
  // Building the view copies and intersects bitmaps of the whole table: at
  // every appended row that made filling a table quadratic. The view is the
  // intersection of the active, range and filter bitmaps, and a write
  // changed them at its record and at the records an append added.
  constexpr std::int32_t kMostAdded = 64;
  const std::int32_t count = ViewBitmap->RecordCount();
  bool filtered = false;
  bool sameSizes = count > 0 && oldCount > 0 && count >= oldCount && count - oldCount <= kMostAdded &&
                   ActiveBitmap->RecordCount() == count && (!RangeActive || RangeBitmap->RecordCount() == count);
  for (const auto& filter : Filters) {
    if (!(filter && filter->Active && filter->Bitmap)) continue;
    filtered = true;
    if (filter->Bitmap->RecordCount() != count) sameSizes = false;
  }
  if (!sameSizes || recordNumber < 1 || recordNumber > count) {
    BuildViewBitmap();
    return;
  }
  auto update = [&](std::int32_t r) {
    bool visible = ActiveBitmap->IsSet(r) && (!RangeActive || RangeBitmap->IsSet(r));
    for (const auto& filter : Filters) {
      if (visible && filter && filter->Active && filter->Bitmap) visible = filter->Bitmap->IsSet(r);
    }
    // Bits past the old count may be left from a larger table: they count
    // as not visible before.
    const bool was = r <= oldCount && ViewBitmap->IsSet(r);
    if (visible) {
      ViewBitmap->SetBit(r);
    } else {
      ViewBitmap->ClearBit(r);
    }
    if (visible != was) FilterRecordCount += visible ? 1 : -1;
  };
  for (std::int32_t r = oldCount + 1; r <= count; ++r) update(r);
  if (recordNumber <= oldCount) update(recordNumber);
  if (!RangeActive && !filtered) FilterRecordCount = GetActiveRecordCount();
}

void TDataCursor::BuildViewBitmap() {
  if (!UseBitmap) return;
  if (ViewBitmap->RecordCount() == 0) {
    FilterRecordCount = 0;
    return;
  }
  ViewBitmap->Assign(*ActiveBitmap);
  if (RangeActive) ViewBitmap->AndWith(*RangeBitmap);
  bool filtered = false;
  for (const auto& filter : Filters) {
    if (filter && filter->Active && filter->Bitmap) {
      ViewBitmap->AndWith(*filter->Bitmap);
      filtered = true;
    }
  }
  FilterRecordCount = (!RangeActive && !filtered) ? GetActiveRecordCount() : ViewBitmap->Count();
}

}  // namespace molvex
