// TDataCursor: index selection, positioning, the internal moves and
// sequence numbers.
//
// Two orders. In index order the cursor stands on a leaf entry of the
// current index: CurrentLeaf is that leaf, CurrentEntry the entry (its key
// and record number copied when the cursor took it) and SequenceNumber the key's position in the whole index
// (1 + the keys before it). In physical order it stands on a record number
// and counts the visible records up to it (ViewBitmap).
//
// Cursor states:
//  1. on a record: Bof and Eof clear;
//  2. before the first record: Bof alone (the position is the first record);
//  3. after the last record: Eof alone (the position is the last record);
//  4. no record: Bof and Eof, SequenceNumber and CurrentRecordNumber 0.
//
// Restarts: a page or record read that finds another session's change
// returns false; the operation then resynchronises the cursor (counters,
// range bounds, position) and starts again, at most
// TKeyMaintenance::kMaxRestarts times (then 10249, so that writers that
// never stop cannot hold a reader in a loop).

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/index_file.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/index_page.h"
#include "engine/storage/index_walk.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/utf8_text.h"

namespace molvex {

// --- Index selection --------------------------------------------------------------

void TDataCursor::SelectIndex(std::uint8_t n) {
  IndexNumber = n;
  if (IsPhysicalOrder()) UseBitmap = true;
  LoadIndexInfo();
  // The key maintenance compares through this cursor since the open.
  if (KeyMaintenance) KeyMaintenance->SelectIndex(n == kNoIndex ? kPrimarySlot : n);
}

void TDataCursor::SwitchIndex(std::uint8_t n, std::string_view name) {
  SelectIndex(n);
  IndexName = name;
  UseBitmap = IsPhysicalOrder() || FiltersUseBitmap();
  RecomputeBounds();
  Reposition();
}

void TDataCursor::SetIndexName(std::string_view name) {
  if (!Active) return;
  if (IndexNumber != kNoIndex && SameNameText(name, IndexName)) return;
  if (IsRemote()) return SetIndexNameRemote(name);
  SyncWithTable();
  TNavigationSection section(*this);
  ClearRange();
  const TIndexFile& index = Table->IndexFile();
  for (int slot = 0; slot <= GetIndexCount(); ++slot) {
    if (slot == kPrimarySlot ? name.empty() : SameNameText(name, index.Header().Slot(slot).Name())) {
      SwitchIndex(static_cast<std::uint8_t>(slot), index.Header().Slot(slot).Name());
      return;
    }
  }
  // The range is cleared already; index and position stay.
  RecomputeBounds();
  RaiseTableError(MOLVEX_INVALIDINDEXNAME, {}, ShortString(name));
}

void TDataCursor::SetIndexNumber(std::uint8_t n) {
  if (!Active || n == IndexNumber) return;
  // A server selects indexes by name; the index header is its image.
  // Physical order is the primary slot of a table with only the internal
  // primary index, whose name is empty. Over a table with a primary index
  // of its own no name selects physical order, so 255 is refused there
  // rather than answered with the primary's order.
  if (IsRemote()) {
    if (n == kNoIndex) {
      if (IsPhysicalOrder()) return;
      if (Table->IndexFile().InternalPrimary()) return SetIndexNameRemote({});
    } else if (n == kPrimarySlot || n <= GetIndexCount()) {
      return SetIndexNameRemote(Table->IndexFile().Header().Slot(n).Name());
    }
    RaiseTableError(MOLVEX_INVALIDINDEXNAME, {}, std::to_string(n));
  }
  SyncWithTable();
  TNavigationSection section(*this);
  ClearRange();
  const bool known = n == kNoIndex || n <= GetIndexCount() || n == kSysDeletedSlot || n == kSysTextSlot;
  if (!known) {
    RecomputeBounds();
    RaiseTableError(MOLVEX_INVALIDINDEXNAME, {}, std::to_string(n));
  }
  SwitchIndex(n, n == kNoIndex ? std::string_view{} : Table->IndexFile().Header().Slot(n).Name());
}

// --- Restarts ---------------------------------------------------------------------

void TDataCursor::RunRestartingWith(void* context, bool (*attempt)(void* context)) {
  for (int restarts = 0; restarts <= TKeyMaintenance::kMaxRestarts; ++restarts) {
    if (attempt(context)) return;
    // The read that asked for the restart took the table's navigation read
    // lock, so the cursor's view of the table is now current.
    Resynchronize();
  }
  RaiseTableError(MOLVEX_LOCKTIMEOUT);
}

// --- Position helpers -------------------------------------------------------------

bool TDataCursor::KeyInRange(const std::uint8_t* key) const {
  if (!RangeActive) return true;
  return CompareKeys(key, RangeStartKey.data(), KeySize) >= 0 && CompareKeys(key, RangeEndKey.data(), KeySize) <= 0;
}

bool TDataCursor::RecordVisible(std::uint32_t recordNumber) const {
  if (!UseBitmap) return true;
  return recordNumber <= static_cast<std::uint32_t>(INT32_MAX) && ViewBitmap->IsSet(std::int32_t(recordNumber));
}

void TDataCursor::TakePosition(const TIndexWalk& walk, TLeafCopy leafCopy) {
  const TPage& leaf = *walk.Leaf();
  if (CurrentKeyCopy.size() < leaf.KeyLength()) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
  std::memcpy(CurrentKeyCopy.data(), walk.Key(), leaf.KeyLength());
  CurrentEntryRecord = walk.Record();
  // A step along the same leaf keeps the copy it has: the copy serves the
  // read-ahead only, and copying the leaf at every step costs more than a
  // lagging count of neighbours.
  const bool copy = leafCopy == TLeafCopy::Whole ||
                    (leafCopy == TLeafCopy::IfOther && (!LeafCopied || leaf.Number() != CurrentLeaf));
  if (copy) {
    CurrentPage->Assign(leaf);
    LeafCopied = true;
  } else if (leafCopy == TLeafCopy::None) {
    LeafCopied = false;
  }
  CurrentLeaf = leaf.Number();
  CurrentEntry = walk.Entry();
  SequenceNumber = walk.Sequence();
  // A key of the range is there: the view is not empty, whatever the
  // bounds will say when they are computed.
  if (RangeBoundsStale && !RangeHoldsKey && IndexNumber == RangeBoundsIndex && KeyInRange(walk.Key())) {
    RangeHoldsKey = true;
  }
  CurrentRecordNumber = static_cast<std::int32_t>(walk.Record());
  Bof = false;
  Eof = false;
}

void TDataCursor::SetNoRecord() {
  Bof = true;
  Eof = true;
  SequenceNumber = 0;
  CurrentRecordNumber = 0;
  CurrentEntry = 0;
  CurrentLeaf = 0;
  LeafCopied = false;
}

// --- First and last ---------------------------------------------------------------

bool TDataCursor::TryGoToEnd(bool last) {
  TIndexWalk walk(*this);
  bool found = false;
  if (RangeActive) {
    const std::uint8_t* near = last ? RangeEndKey.data() : RangeStartKey.data();
    if (!(last ? walk.AtOrBelow(near, found) : walk.AtOrAbove(near, found))) return false;
    if (found && !KeyInRange(walk.Key())) found = false;
  } else if (!(last ? walk.Last(found) : walk.First(found))) {
    return false;
  }
  while (found && !RecordVisible(walk.Record())) {
    if (!walk.Step(!last, found)) return false;
    if (found && !KeyInRange(walk.Key())) found = false;
  }
  if (found) {
    TakePosition(walk);
  } else {
    SetNoRecord();
  }
  return true;
}

void TDataCursor::GoToFirst() {
  if (IsPhysicalOrder()) {
    std::int32_t record = 0;
    std::int32_t counter = 0;
    if (!ViewBitmap->SkipForward(record, 1, counter)) {
      SetNoRecord();
      return;
    }
    CurrentRecordNumber = record;
    SequenceNumber = 1;
    Bof = Eof = false;
    return;
  }
  RunRestarting([this] { return TryGoToEnd(false); });
}

void TDataCursor::GoToLast() {
  if (IsPhysicalOrder()) {
    std::int32_t record = ViewBitmap->RecordCount() + 1;
    std::int32_t counter = 0;
    if (!ViewBitmap->SkipBackward(record, 1, counter)) {
      SetNoRecord();
      return;
    }
    CurrentRecordNumber = record;
    SequenceNumber = ViewBitmap->CountBefore(record) + 1;
    Bof = Eof = false;
    return;
  }
  RunRestarting([this] { return TryGoToEnd(true); });
}

// --- Moves ------------------------------------------------------------------------

void TDataCursor::Move(std::int32_t n) {
  if (n == 0 || (Bof && Eof)) return;
  const bool forward = n > 0;
  std::int64_t steps = forward ? std::int64_t(n) : -std::int64_t(n);
  // From a crack the first step lands on the record the cursor stands by.
  if ((forward && Bof) || (!forward && Eof)) {
    Bof = Eof = false;
    if (--steps == 0) return;
  }
  const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(steps, INT32_MAX));
  if (IsPhysicalOrder()) {
    std::int32_t record = CurrentRecordNumber;
    std::int32_t counter = SequenceNumber;
    const bool reached = forward ? ViewBitmap->SkipForward(record, count, counter)
                                 : ViewBitmap->SkipBackward(record, count, counter);
    CurrentRecordNumber = record;
    SequenceNumber = counter;
    Bof = !reached && !forward;
    Eof = !reached && forward;
    return;
  }
  RunRestarting([this, forward, count] { return TryMove(forward ? count : -count); });
}

bool TDataCursor::TryMove(std::int32_t n) {
  const bool forward = n > 0;
  std::int32_t steps = forward ? n : -n;
  const std::uint8_t* current = CurrentKey();
  if (current == nullptr) {
    SetNoRecord();
    return true;
  }
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::memcpy(key.data(), current, KeySize);
  TIndexWalk walk(*this);
  bool found = false;
  // The leaf may have changed since the cursor copied it; the key finds the
  // position again when it did.
  if (!walk.Reopen(CurrentLeaf, CurrentEntry, SequenceNumber, found)) return false;
  if (!found || CompareKeys(walk.Key(), key.data(), KeySize) != 0) {
    if (!walk.AtOrAbove(key.data(), found)) return false;
    if (!found) {
      if (!TryGoToEnd(true)) return false;
      if (!(Bof && Eof)) Eof = true;
      return true;
    }
  }
  std::uint32_t goodPage = walk.Leaf()->Number();
  int goodEntry = walk.Entry();
  std::int32_t goodSequence = walk.Sequence();
  bool failed = false;
  while (steps-- > 0) {
    bool moved = false;
    do {
      if (!walk.Step(forward, moved)) return false;
    } while (moved && KeyInRange(walk.Key()) && !RecordVisible(walk.Record()));
    if (!moved || !KeyInRange(walk.Key())) {
      failed = true;
      break;
    }
    goodPage = walk.Leaf()->Number();
    goodEntry = walk.Entry();
    goodSequence = walk.Sequence();
  }
  if (failed) {
    TIndexWalk back(*this);
    if (!back.Reopen(goodPage, goodEntry, goodSequence, found)) return false;
    if (!found) {
      SetNoRecord();
      return true;
    }
    TakePosition(back, TLeafCopy::IfOther);
    (forward ? Eof : Bof) = true;
    return true;
  }
  TakePosition(walk, TLeafCopy::IfOther);
  return true;
}

bool TDataCursor::TryMoveToPosition(std::int32_t n) {
  // Again after a restart, which marks the bounds stale.
  EnsureRangeBounds();
  TIndexWalk walk(*this);
  bool found = false;
  if (!walk.AtPosition(n + RangeFirst - 1, found)) return false;
  if (!found) {
    SetNoRecord();
    return true;
  }
  const std::uint32_t page = walk.Leaf()->Number();
  const int entry = walk.Entry();
  const std::int32_t sequence = walk.Sequence();
  bool moved = true;
  while (moved && !RecordVisible(walk.Record())) {
    if (!walk.Step(true, moved)) return false;
    if (moved && !KeyInRange(walk.Key())) moved = false;
  }
  if (!moved) {
    // Nothing visible after it: the previous visible record.
    if (!walk.Reopen(page, entry, sequence, found)) return false;
    moved = found;
    while (moved && !RecordVisible(walk.Record())) {
      if (!walk.Step(false, moved)) return false;
      if (moved && !KeyInRange(walk.Key())) moved = false;
    }
    if (!moved) {
      SetNoRecord();
      return true;
    }
    TakePosition(walk);
    Eof = true;
    return true;
  }
  TakePosition(walk);
  return true;
}

void TDataCursor::MoveToPosition(std::int32_t n) {
  if (IsPhysicalOrder()) {
    if (GetRecordCount() == 0) {
      SetNoRecord();
      return;
    }
    if (n < 1) {
      GoToFirst();
      Bof = true;
      return;
    }
    std::int32_t record = 0;
    std::int32_t counter = 0;
    const bool reached = ViewBitmap->SkipForward(record, n, counter);
    CurrentRecordNumber = record;
    SequenceNumber = counter;
    Bof = false;
    Eof = !reached;
    return;
  }
  GoToFirst();
  if (Bof && Eof) return;
  if (n < GetSequenceNumber()) {
    Bof = true;
    return;
  }
  GoToLast();
  if (n > GetSequenceNumber()) {
    Eof = true;
    return;
  }
  RunRestarting([this, n] { return TryMoveToPosition(n); });
}

void TDataCursor::MoveToPhysicalRecord(std::int32_t r) {
  if (!IsPhysicalOrder()) return;
  const std::int32_t highest = ViewBitmap->RecordCount();
  CurrentRecordNumber = std::clamp(r, std::min(1, highest), highest);
  SnapToVisibleRecord();
  if (!(Bof && Eof)) Bof = Eof = false;
}

void TDataCursor::SnapToVisibleRecord() {
  if (!IsPhysicalOrder()) return;
  const std::int32_t highest = ViewBitmap->RecordCount();
  std::int32_t at = std::clamp(CurrentRecordNumber, 1, std::max(highest, 1));
  std::int32_t record = at - 1;
  std::int32_t counter = 0;
  if (!ViewBitmap->SkipForward(record, 1, counter)) {
    record = at;
    if (!ViewBitmap->SkipBackward(record, 1, counter)) {
      SetNoRecord();
      return;
    }
  }
  if (record != CurrentRecordNumber) Bof = Eof = false;
  CurrentRecordNumber = record;
  SequenceNumber = ViewBitmap->CountBefore(record) + 1;
}

// --- Keys -------------------------------------------------------------------------

bool TDataCursor::TrySeekKey(const std::uint8_t* key, bool nearest, bool& found) {
  found = false;
  TIndexWalk walk(*this);
  bool at = false;
  if (!walk.AtOrAbove(key, at)) return false;
  if (at && CompareKeys(walk.Key(), key, KeySize) == 0 && RecordVisible(walk.Record())) {
    TakePosition(walk, TLeafCopy::None);
    found = true;
    return true;
  }
  if (!nearest) return true;
  while (at && KeyInRange(walk.Key()) && !RecordVisible(walk.Record())) {
    if (!walk.Step(true, at)) return false;
  }
  if (at && KeyInRange(walk.Key())) {
    TakePosition(walk, TLeafCopy::None);
    return true;
  }
  if (!TryGoToEnd(true)) return false;
  if (!(Bof && Eof)) Eof = true;
  return true;
}

bool TDataCursor::SeekKey(const std::uint8_t* key, bool nearest, bool keepCrack) {
  if (IsPhysicalOrder()) return false;
  // An empty view has no record to seek. While the range bounds wait to be
  // computed, the seek goes first: when it lands on a key of the range the
  // view is not empty, and when it does not, the bounds tell.
  const bool emptyKnown = !RangeBoundsStale || RangeHoldsKey || UseBitmap;
  if (emptyKnown && ViewIsEmpty()) {
    SetNoRecord();
    return false;
  }
  const bool wasBof = Bof && !Eof;
  const bool wasEof = Eof && !Bof;
  bool found = false;
  if (RangeActive && CompareKeys(key, RangeStartKey.data(), KeySize) < 0) {
    GoToFirst();
  } else if (RangeActive && CompareKeys(key, RangeEndKey.data(), KeySize) > 0) {
    GoToLast();
    if (nearest && !(Bof && Eof)) Eof = true;
  } else {
    RunRestarting([&] { return TrySeekKey(key, nearest, found); });
  }
  // In an empty view every seek above ends without a record or where the
  // cursor stood: either way it ends as SetNoRecord leaves it.
  if (!emptyKnown && ViewIsEmpty()) {
    SetNoRecord();
    return false;
  }
  // A cursor parked before the first (after the last) record stays parked
  // when its record is still the first (last).
  if (keepCrack && !(Bof && Eof)) {
    if (wasBof && !Eof) {
      Move(-1);
      if (!Bof) Move(1);
    } else if (wasEof && !Bof) {
      Move(1);
      if (!Eof) Move(-1);
    }
  }
  return found;
}

void TDataCursor::Reposition(bool keepCrack) {
  if (!Active || IsRemote() || !CurrentRecord) return;
  const bool noRecord = (Bof && Eof) || CurrentRecordNumber == 0;
  if (noRecord) {
    // Records that came meanwhile: the cursor stands before the first.
    GoToFirst();
    if (!(Bof && Eof)) Bof = true;
  } else if (IsPhysicalOrder()) {
    SnapToVisibleRecord();
  } else {
    std::array<std::uint8_t, kKeyBufferSize> key{};
    BuildKey(CurrentRecord->GetBuffer(), key.data());
    SeekKey(key.data(), true, keepCrack);
    if (Eof && !Bof && !keepCrack) GoToLast();
  }
  ReadCurrentRecord(false);
}

void TDataCursor::ReadCurrentRecord(bool backward) {
  if (!CurrentRecord) return;
  const std::int32_t number = GetCurrentRecordNumber();
  const std::int32_t highest = Table->DataFile().GetRecordCount();
  if ((Bof && Eof) || number < 1 || number > highest) {
    std::memset(CurrentRecord->GetBuffer(), 0, std::min<std::size_t>(RecordSize, CurrentRecord->BufferCapacity()));
    CurrentRecord->RecordNumber = 0;
  } else {
    TRecord* record = ReadRecord(number, backward, true, true);
    if (record == nullptr) {
      // Another session changed the table: the cursor is brought up to date
      // and returns to its record, which reads it again (the table's read
      // lock is held now, so that read cannot fail this way).
      Resynchronize();
      return;
    }
    const std::size_t size = std::min<std::size_t>(Table->DataFile().GetRecordSize(), CurrentRecord->BufferCapacity());
    std::memcpy(CurrentRecord->GetBuffer(), record->GetBuffer(), size);
    CurrentRecord->RecordNumber = number;
    ReleaseRecord(record);
  }
  if (HasComputedFields) ComputeFields(CurrentRecord->GetBuffer());
}

std::int32_t TDataCursor::ReadAheadCount(std::int32_t limit, bool backward) const {
  if (limit < 1) return 1;
  if (!IsPhysicalOrder()) {
    // After a find no leaf was copied: the record is read on its own.
    if (!CurrentPage || !LeafCopied || CurrentEntry < 1 || CurrentEntry > CurrentPage->EntryCount()) return 1;
    return std::max(1, CurrentPage->CountRecordRun(limit, !backward, CurrentEntry));
  }
  std::int32_t n = 1;
  std::int32_t record = CurrentRecordNumber;
  while (n < limit) {
    record += backward ? -1 : 1;
    // Bits past the bitmap's records may be set; no record lies there.
    if (record < 1 || record > ViewBitmap->RecordCount() || !ViewBitmap->IsSet(record)) break;
    ++n;
  }
  return n;
}

// --- Positioning ------------------------------------------------------------------

void TDataCursor::SetToBegin() {
  if (!Active) return;
  if (IsRemote()) return PositionRemote(REQUEST_SETTOBEGIN, 0);
  SyncWithTable();
  TNavigationSection section(*this);
  GoToFirst();
  if (!(Bof && Eof)) Bof = true;
  ReadCurrentRecord(false);
}

void TDataCursor::SetToEnd() {
  if (!Active) return;
  if (IsRemote()) return PositionRemote(REQUEST_SETTOEND, 0);
  SyncWithTable();
  TNavigationSection section(*this);
  GoToLast();
  if (!(Bof && Eof)) Eof = true;
  ReadCurrentRecord(true);
}

bool TDataCursor::SetToRecordNumber(std::int32_t n) {
  if (!Active) return false;
  if (IsRemote()) {
    PositionRemote(REQUEST_SETTORECNO, n);
    return true;
  }
  SyncWithTable();
  TNavigationSection section(*this);
  MoveToPosition(n);
  ReadCurrentRecord(false);
  return GetSequenceNumber() == n && !Bof && !Eof;
}

std::uint16_t TDataCursor::PartialKeyLength(const std::uint8_t* key, std::int32_t fieldCount,
                                            std::uint8_t partialLength) const {
  std::size_t length = 0;
  for (std::int32_t i = 0; i < fieldCount && i < KeyFieldCount; ++i) length += FieldKeySize(KeyFields[i]) + 1;
  if (partialLength != 0 && fieldCount < KeyFieldCount) {
    const TFieldDesc& field = KeyFields[static_cast<std::size_t>(fieldCount)];
    const std::size_t size = FieldKeySize(field);
    std::size_t bytes = std::min<std::size_t>(partialLength, size);
    if (field.DataType() == dtString && length + 1 + size <= KeySize) {
      // Characters, not bytes: the compare never ends inside a sequence.
      std::string text(reinterpret_cast<const char*>(key + length + 1), size);
      const bool inverted = LanguageId == 0 && !KeyDescending && KeyFieldDescending[std::size_t(fieldCount)];
      if (inverted) {
        for (char& ch : text) ch = static_cast<char>(255 - static_cast<unsigned char>(ch));
      }
      const std::size_t end = text.find('\0');
      const std::string_view value(text.data(), end == std::string::npos ? size : end);
      // A text shorter than the count is compared up to its end; one of
      // exactly that many characters is a prefix of them.
      bytes = Utf8CodePointCount(value) < partialLength ? std::min(value.size() + 1, size)
                                                         : Utf8OffsetOfCodePoint(value, partialLength);
    }
    length += 1 + bytes;
  }
  return static_cast<std::uint16_t>(std::min<std::size_t>(length, KeySize));
}

bool TDataCursor::Find(bool keyGiven, const std::uint8_t* source, std::uint8_t* record, std::uint8_t partialLength,
                       bool nearest, std::int32_t fieldCount) {
  if (!Active || IsPhysicalOrder() || source == nullptr) return false;
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (keyGiven) {
    std::memcpy(key.data(), source, KeySize);
  } else {
    BuildKey(source, key.data());
  }
  if (IsRemote()) return FindRemote(key.data(), record, partialLength, nearest, fieldCount);
  SyncWithTable();
  TNavigationSection section(*this);
  // A count past the key's fields would name fields that do not exist.
  fieldCount = std::clamp<std::int32_t>(fieldCount, 0, KeyFieldCount);
  const bool partial = (fieldCount >= 1 && fieldCount < KeyFieldCount) || !KeyUnique ||
                       (fieldCount == 0 && partialLength != 0);
  bool found = false;
  if (partial) {
    if (!KeyUnique && fieldCount == 0 && partialLength == 0) fieldCount = KeyFieldCount;
    const std::uint16_t length = PartialKeyLength(key.data(), fieldCount, partialLength);
    FillKeyFirst(key.data(), length);
    SeekKey(key.data(), true, false);
    const std::uint8_t* current = CurrentKey();
    found = !(Bof && Eof) && current != nullptr && CompareKeys(current, key.data(), length) == 0 && !ViewIsEmpty();
  } else {
    found = SeekKey(key.data(), nearest, false);
  }
  if (Eof && !Bof) GoToLast();
  ReadCurrentRecord(false);
  if (record != nullptr) std::memcpy(record, CurrentRecord->GetBuffer(), RecordSize);
  return found;
}

// --- Counts -----------------------------------------------------------------------

std::int32_t TDataCursor::GetSequenceNumber() const {
  if (IsRemote() || IsPhysicalOrder()) return SequenceNumber;
  if (SequenceNumber <= 0) return 0;
  EnsureRangeBounds();
  return SequenceNumber - RangeFirst + 1;
}

std::int32_t TDataCursor::GetCurrentRecordNumber() const {
  if (IsRemote()) return CurrentRecordNumber;
  if ((Bof && Eof) || ViewIsEmpty()) return 0;
  if (IsPhysicalOrder()) return CurrentRecordNumber;
  if (CurrentLeaf == 0 || CurrentEntry < 1) return 0;
  return static_cast<std::int32_t>(CurrentEntryRecord);
}

std::int32_t TDataCursor::GetRecordCount() const {
  if (IsRemote()) return RemoteRecordCount;
  if (UseBitmap) return FilterRecordCount;
  EnsureRangeBounds();
  if (RangeFirst <= 0 || RangeLast <= 0) return 0;
  return std::max(0, RangeLast - RangeFirst + 1);
}

std::uint16_t TDataCursor::GetBookmarkSize() const { return IsPhysicalOrder() ? 4 : KeySize; }

bool TDataCursor::FiltersUseBitmap() const {
  return std::any_of(Filters.begin(), Filters.end(), [](const auto& f) { return f && f->Active; });
}

}  // namespace molvex
