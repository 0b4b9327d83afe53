// TDataCursor: bookmarks, and positioning on another cursor's record.
//
// A bookmark is a position that survives other writes:
//
// | order    | size    | bytes                                              |
// |----------|---------|----------------------------------------------------|
// | physical | 4       | the record number, little endian                   |
// | index    | KeySize | the current entry's key; a non-unique index's key  |
// |          |         | ends with the record id, so it names one record    |
//
// Without a current entry an index bookmark is KeySize zero bytes and a
// physical one the number 0.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/record.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {

namespace {

constexpr std::size_t kRecordBookmarkSize = 4;

}  // namespace

void TDataCursor::GetBookmark(std::uint8_t* bookmark) const {
  if (bookmark == nullptr) return;
  if (IsPhysicalOrder()) {
    PutLEInt32(bookmark, CurrentRecordNumber);
    return;
  }
  const std::size_t size = std::min<std::size_t>(KeySize, kKeyBufferSize);
  if (IsRemote()) {
    std::memcpy(bookmark, RemoteBookmark.data(), size);
    return;
  }
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) {
    std::memset(bookmark, 0, size);
  } else {
    std::memcpy(bookmark, key, size);
  }
}

int TDataCursor::CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  if (IsPhysicalOrder()) {
    const std::int32_t x = GetLEInt32(a);
    const std::int32_t y = GetLEInt32(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return CompareKeys(a, b, KeySize);
}

bool TDataCursor::SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool insideSection) {
  if (!Active || bookmark == nullptr) return false;
  if (IsRemote()) return SetToBookmarkRemote(bookmark, nearest, insideSection);
  if (!insideSection) SyncWithTable();
  // The caller's own section stays open for the caller to end.
  std::optional<TNavigationSection> section;
  if (!insideSection) section.emplace(*this);

  // A copy as long as every key buffer: the searches read KeySize bytes.
  std::vector<std::uint8_t> wanted(kKeyBufferSize, 0);
  std::memcpy(wanted.data(), bookmark,
              IsPhysicalOrder() ? kRecordBookmarkSize : std::min<std::size_t>(KeySize, kKeyBufferSize));
  if (IsPhysicalOrder()) {
    MoveToPhysicalRecord(GetLEInt32(wanted.data()));
  } else {
    SeekKey(wanted.data(), nearest, false);
    // Past the last key the nearest record is the last one.
    if (nearest && Eof && !Bof) GoToLast();
  }
  ReadCurrentRecord(false);
  if (nearest) return true;
  if (Bof && Eof) return false;
  std::vector<std::uint8_t> now(kKeyBufferSize, 0);
  GetBookmark(now.data());
  return CompareBookmarks(now.data(), wanted.data()) == 0;
}

std::uint16_t TDataCursor::SetToCursor(const TDataCursor& other) {
  if (!Active) return MOLVEX_RECNOTFOUND;
  if (IsRemote()) return SetToCursorRemote(other);
  // Record numbers and record layouts mean the same only within one table
  // object; another cursor's record must never be read with this one's
  // field offsets.
  if (&other != this && (!other.Active || other.Table != Table || !other.CurrentRecord)) {
    return MOLVEX_RECNOTFOUND;
  }
  SyncWithTable();
  TNavigationSection section(*this);

  const std::int32_t wanted = other.GetCurrentRecordNumber();
  const bool otherBof = other.Bof;
  const bool otherEof = other.Eof;
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  if (!IsPhysicalOrder()) BuildKey(other.CurrentRecord->GetBuffer(), key.data());

  std::uint16_t status = 0;
  if (wanted == 0 || other.CurrentRecord->RecordNumber == 0) {
    // Nothing to stand on: before the first record of this view.
    GoToFirst();
    if (!(Bof && Eof)) Bof = true;
    status = MOLVEX_RECNOTFOUND;
  } else if (IsPhysicalOrder()) {
    MoveToPhysicalRecord(wanted);
    if ((Bof && Eof) || CurrentRecordNumber != wanted) status = MOLVEX_RECNOTFOUND;
  } else if (!SeekKey(key.data(), false, false)) {
    status = MOLVEX_RECNOTFOUND;
  }
  if (status == 0) {
    // Parked before the first or after the last record like the other.
    Bof = otherBof && !otherEof;
    Eof = otherEof && !otherBof;
  }
  ReadCurrentRecord(false);
  return status;
}

}  // namespace molvex
