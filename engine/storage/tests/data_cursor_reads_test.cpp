// Cursor bookmarks, positioning on another cursor's record, and the record
// reads with their statuses and lock proofs, on tables filled by the
// cursor bench. Changes are made straight through the record cache and the
// indexes, by another cursor of the session or by another session.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

namespace lumora::testing {
namespace data_cursor_reads_test {

using namespace molvex;

constexpr std::uint8_t kByTitle = 1;

// The ID field (the record's number in bench tables) of a record buffer.
std::int32_t IdOf(const TDataCursor& cursor, const std::vector<std::uint8_t>& record) {
  return GetLEInt32(record.data() + cursor.FieldDesc(1).FieldOffset() + 1);
}

std::int32_t CurrentId(TDataCursor& cursor) {
  return GetLEInt32(cursor.CurrentRecordBuffer() + cursor.FieldDesc(1).FieldOffset() + 1);
}

bool AllZero(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::vector<std::uint8_t> Buffer(const TDataCursor& cursor) {
  // Filled with a pattern, so that a zero-fill shows.
  return std::vector<std::uint8_t>(cursor.RecordSize, 0xAB);
}

// A second session on the bench's directory.
struct TOtherSession {
  explicit TOtherSession(TCursorBench& bench) {
    Session.SetSleepFunction([](std::uint32_t) {});
    Database = Session.OpenDirectory("", bench.Dir.path().string() + "/", false);
  }
  std::unique_ptr<TDataCursor> Open(const char* table) {
    auto cursor = std::make_unique<TDataCursor>(Database);
    cursor->SetTableName(table);
    cursor->Open();
    return cursor;
  }
  TDataSession Session;
  TDataDirectory* Database = nullptr;
};

// Sets the Year (not indexed) of record n and writes it: a change for every
// other cursor.
void ChangeYear(TDataCursor& writer, std::int32_t n, std::int16_t year) {
  writer.BeginWrite();
  TRecord* record = writer.ReadRecord(n, false, false, false);
  PutLEInt16(record->GetBuffer() + writer.FieldDesc(3).FieldOffset() + 1, year);
  record->Modified = true;
  writer.ReleaseRecord(record);
  writer.FlushBuffers(false, false, true, false, false);
  writer.EndWrite();
}

// Deletes record n as a record delete leaves it: its keys gone, its
// "Sys Deleted" key marked, the slot on the free chain.
void DeleteRecord(TDataCursor& writer, std::int32_t n) {
  writer.BeginWrite();
  const std::uint8_t previous = writer.IndexNumber;
  TRecord* record = writer.ReadRecord(n, false, false, false);
  std::uint8_t* bytes = record->GetBuffer();
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  std::vector<std::uint8_t> gone(kKeyBufferSize, 0);
  for (int slot = 0; slot <= writer.GetIndexCount(); ++slot) {
    if (slot == kPrimarySlot && writer.HasInternalPrimaryIndex()) continue;
    writer.SelectIndex(static_cast<std::uint8_t>(slot));
    writer.BuildKey(bytes, key.data());
    writer.RemoveKey(key.data());
  }
  writer.SelectIndex(kSysDeletedSlot);
  TDataCursor::BuildDeletedKey(bytes, key.data());
  writer.FreeRecord(*record);
  TDataCursor::BuildDeletedKey(bytes, gone.data());
  writer.ReplaceKey(key.data(), gone.data(), static_cast<std::uint32_t>(n));
  writer.DecActiveRecordCount();
  record->Modified = true;
  writer.ReleaseRecord(record);
  writer.SelectIndex(previous);
  writer.FlushBuffers(false, false, true, true, false);
  writer.EndWrite();
}

// --- Reads and their statuses ---------------------------------------------------------

TEST(DataCursorReads, ReadsWalkBothOrdersAndReturnTheEndsAsStatuses) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 4, {2});
  for (std::uint8_t index : {kNoIndex, kByTitle}) {
    SCOPED_TRACE(int(index));
    auto c = bench.OpenCursor("refs");
    c->SetIndexNumber(index);
    auto buffer = Buffer(*c);
    c->SetToBegin();
    EXPECT_EQ(c->GetCurrentRecord(buffer.data(), false), MOLVEX_BOF);
    EXPECT_TRUE(AllZero(buffer));
    std::vector<std::int32_t> seen;
    std::uint16_t status = 0;
    while ((status = c->GetNextRecord(buffer.data())) == 0) seen.push_back(IdOf(*c, buffer));
    EXPECT_EQ(status, MOLVEX_EOF);
    EXPECT_TRUE(AllZero(buffer));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(c->GetCurrentRecord(buffer.data(), false), MOLVEX_EOF);
    EXPECT_EQ(c->GetNextRecord(nullptr), MOLVEX_EOF);  // stays after the last

    seen.clear();
    while ((status = c->GetPriorRecord(buffer.data())) == 0) seen.push_back(IdOf(*c, buffer));
    EXPECT_EQ(status, MOLVEX_BOF);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4, 3, 1}));

    // A re-read of the record the cursor stands on.
    ASSERT_EQ(c->GetNextRecord(nullptr), 0);
    buffer = Buffer(*c);
    EXPECT_EQ(c->GetCurrentRecord(buffer.data(), false), 0);
    EXPECT_EQ(IdOf(*c, buffer), 1);
    EXPECT_EQ(CurrentId(*c), 1);
  }
}

TEST(DataCursorReads, AnEmptyTableHasNoRecordToRead) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  auto c = bench.OpenCursor("refs");
  ASSERT_TRUE(c->Bof && c->Eof);
  auto buffer = Buffer(*c);
  EXPECT_EQ(c->GetCurrentRecord(buffer.data(), false), MOLVEX_NOCURRREC);
  EXPECT_TRUE(AllZero(buffer));
  buffer = Buffer(*c);
  EXPECT_EQ(c->GetNextRecord(buffer.data()), MOLVEX_EOF);
  EXPECT_TRUE(AllZero(buffer));
  EXPECT_EQ(c->GetPriorRecord(buffer.data()), MOLVEX_BOF);
  std::int32_t count = 5;
  EXPECT_EQ(c->ReadRecordBlock(count, nullptr), MOLVEX_EOF);
  EXPECT_EQ(count, 0);
  // The ends are statuses even for a lock: there is nothing to lock.
  EXPECT_EQ(c->GetCurrentRecord(buffer.data(), true), MOLVEX_NOCURRREC);
}

TEST(DataCursorReads, ReadRecordBlockStopsAtTheFirstStatus) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 4, {2});
  auto c = bench.OpenCursor("refs");
  const std::size_t size = c->RecordSize;
  std::vector<std::uint8_t> block(size * 3, 0xAB);
  std::int32_t count = 2;
  EXPECT_EQ(c->ReadRecordBlock(count, block.data()), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetLEInt32(block.data() + c->FieldDesc(1).FieldOffset() + 1), 1);
  EXPECT_EQ(GetLEInt32(block.data() + size + c->FieldDesc(1).FieldOffset() + 1), 3);

  count = 3;
  EXPECT_EQ(c->ReadRecordBlock(count, block.data()), MOLVEX_EOF);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GetLEInt32(block.data() + c->FieldDesc(1).FieldOffset() + 1), 4);
  EXPECT_TRUE(AllZero(std::vector<std::uint8_t>(block.begin() + std::ptrdiff_t(size),
                                                block.begin() + std::ptrdiff_t(2 * size))));
  EXPECT_EQ(block[2 * size], 0xAB);  // nothing read past the status
}

TEST(DataCursorReads, AChangeFoundByTheReadKeepsTheNewPosition) {
  // Without strict change detection the cursor learns of another session's
  // change only when it reads from disk: here when it reads the record after
  // "A" in title order, which lies too far from it to have been read ahead.
  // The read then starts again on the record the cursor moved to.
  TCursorBench bench;
  const TTableCreateParams params = CursorTableParams();
  constexpr int kRecords = 300;
  constexpr int kFar = 280;
  bench.CreateTable("refs", params, kRecords, [&](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, n);
    PutString(params.Fields[1], record, n == 2 ? "A" : n == kFar ? "B" : "Z" + std::to_string(n));
  });
  TOtherSession other(bench);
  auto c = bench.OpenCursor("refs");
  c->SetIndexNumber(kByTitle);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(nullptr), 0);
  ASSERT_EQ(CurrentId(*c), 2);
  auto writer = other.Open("refs");
  ChangeYear(*writer, kFar, 1600);
  auto buffer = Buffer(*c);
  EXPECT_EQ(c->GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(IdOf(*c, buffer), kFar);
  EXPECT_EQ(GetLEInt16(buffer.data() + c->FieldDesc(3).FieldOffset() + 1), 1600);
  EXPECT_EQ(c->GetPriorRecord(buffer.data()), 0);
  EXPECT_EQ(IdOf(*c, buffer), 2);
}

// --- Locking reads ---------------------------------------------------------------------

TEST(DataCursorReads, PessimisticLockIsHeldByOneCursorAndProvesTheRecord) {
  TCursorBench bench;
  int sleeps = 0;
  bench.Session.SetSleepFunction([&](std::uint32_t) { ++sleeps; });
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto first = bench.OpenCursor("refs");
  auto second = bench.OpenCursor("refs");
  auto a = Buffer(*first);
  auto b = Buffer(*second);
  ASSERT_EQ(first->GetNextRecord(a.data()), 0);
  ASSERT_EQ(first->GetNextRecord(a.data()), 0);
  ASSERT_EQ(second->SetToCursor(*first), 0);
  ASSERT_EQ(second->GetCurrentRecord(b.data(), false), 0);

  EXPECT_EQ(first->GetCurrentRecord(a.data(), true), 0);
  EXPECT_EQ(first->LockedRecord, 2);
  EXPECT_EQ(IdOf(*first, a), 2);
  EXPECT_EQ(RaisedCode([&] { second->GetCurrentRecord(b.data(), true); }), MOLVEX_RECLOCKFAILED);
  EXPECT_EQ(sleeps, 0);  // refused at once
  first->UnlockRecord(0);
  EXPECT_EQ(second->GetCurrentRecord(b.data(), true), 0);
  second->UnlockRecord(0);

  // Another cursor changed the record since the buffer was read: nothing
  // stays locked, and a fresh read can lock it.
  ChangeYear(*second, 2, 1800);
  EXPECT_EQ(RaisedCode([&] { first->GetCurrentRecord(a.data(), true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_FALSE(first->Table->IsCursorLocked(2));
  EXPECT_FALSE(first->Table->IsRecordLocked(2));
  EXPECT_EQ(first->LockedRecord, 0);
  ASSERT_EQ(first->GetCurrentRecord(a.data(), false), 0);
  EXPECT_EQ(first->GetCurrentRecord(a.data(), true), 0);
  EXPECT_TRUE(first->Table->IsCursorLocked(2));
  first->UnlockRecord(0);

  // Parked before the first record: a status, no lock.
  first->SetToBegin();
  EXPECT_EQ(first->GetCurrentRecord(a.data(), true), MOLVEX_BOF);
  EXPECT_FALSE(first->Table->IsCursorLocked(1));
  // A lock needs the caller's image of the record.
  ASSERT_EQ(first->GetNextRecord(nullptr), 0);
  EXPECT_EQ(RaisedCode([&] { first->GetCurrentRecord(nullptr, true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_FALSE(first->Table->IsCursorLocked(1));
}

TEST(DataCursorReads, OptimisticLockOnlyProvesTheRecordAgainstOtherSessions) {
  TCursorBench bench;
  bench.Session.SetLockProtocol(lpOptimistic);
  bench.Session.SetStrictChangeDetection(true);
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto c = bench.OpenCursor("refs");
  auto buffer = Buffer(*c);
  ASSERT_EQ(c->GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(c->GetCurrentRecord(buffer.data(), true), 0);
  EXPECT_EQ(c->LockedRecord, 0);
  EXPECT_FALSE(c->Table->IsRecordLocked(1));

  TOtherSession other(bench);
  auto writer = other.Open("refs");
  ChangeYear(*writer, 1, 1700);
  EXPECT_EQ(RaisedCode([&] { c->GetCurrentRecord(buffer.data(), true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_FALSE(c->Table->CursorReadLocked());  // the section was left
  ASSERT_EQ(c->GetCurrentRecord(buffer.data(), false), 0);
  EXPECT_EQ(GetLEInt16(buffer.data() + c->FieldDesc(3).FieldOffset() + 1), 1700);
  EXPECT_EQ(c->GetCurrentRecord(buffer.data(), true), 0);
}

TEST(DataCursorReads, AnExclusiveCursorTakesNoLockAndProvesOnlyOptimistically) {
  for (TLockProtocol protocol : {lpPessimistic, lpOptimistic}) {
    SCOPED_TRACE(int(protocol));
    TCursorBench bench;
    bench.Session.SetLockProtocol(protocol);
    bench.CreateTable("refs", CursorTableParams(), 2);
    auto c = bench.OpenCursor("refs", true);
    auto buffer = Buffer(*c);
    ASSERT_EQ(c->GetNextRecord(buffer.data()), 0);
    buffer[c->FieldDesc(3).FieldOffset() + 1] ^= 1;  // not the record as stored
    if (protocol == lpPessimistic) {
      EXPECT_EQ(c->GetCurrentRecord(buffer.data(), true), 0);
      EXPECT_EQ(IdOf(*c, buffer), 1);
    } else {
      EXPECT_EQ(RaisedCode([&] { c->GetCurrentRecord(buffer.data(), true); }), MOLVEX_KEYORRECDELETED);
    }
    EXPECT_EQ(c->LockedRecord, 0);
  }
}

// --- Look-ups of a join ----------------------------------------------------------------

// The records an equality's index range holds, ascending and within the
// view, read one by one without moving the cursor; another session's
// change is reported, after which a record it deleted is no longer read
// and a new look-up finds the record it added.
TEST(DataCursorReads, LookUpsReadTheViewsRecordsOfAnIndexRange) {
  TCursorBench bench;
  bench.Session.SetStrictChangeDetection(true);
  const TTableCreateParams params = CursorTableParams();
  bench.CreateTable("refs", params, 60, [&](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, n);
    PutString(params.Fields[1], record, "T" + std::to_string(n % 10));
    PutSmallInt(params.Fields[2], record, static_cast<std::int16_t>(n));
  }, {23});
  auto c = bench.OpenCursor("refs");
  c->SetIndexNumber(kNoIndex);
  c->ActivateFilter(c->AddFilter(nullptr, "Year <> 53", nullptr, true, false, false, false, false, true));
  TFilter* equality = c->AddFilter(nullptr, "Title = 'T3' and Year > 10", nullptr, true, false, false, false, false, true);
  std::vector<std::int32_t> records;
  ASSERT_TRUE(c->CollectSeekRecords(equality->Expression, records));
  EXPECT_EQ(records, (std::vector<std::int32_t>{3, 13, 33, 43}));
  TFilter* unserved = c->AddFilter(nullptr, "Year = 13", nullptr, true, false, false, false, false, true);
  EXPECT_FALSE(c->CollectSeekRecords(unserved->Expression, records));
  EXPECT_TRUE(records.empty());

  ASSERT_EQ(c->GetNextRecord(nullptr), 0);
  auto buffer = Buffer(*c);
  bool refreshed = true;
  ASSERT_EQ(c->ReadViewRecord(3, buffer.data(), refreshed), 0);
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(IdOf(*c, buffer), 3);
  EXPECT_FALSE(c->RecordMatches(buffer.data(), 3, equality->Expression));
  ASSERT_EQ(c->ReadViewRecord(13, buffer.data(), refreshed), 0);
  EXPECT_TRUE(c->RecordMatches(buffer.data(), 13, equality->Expression));
  EXPECT_EQ(c->GetCurrentRecordNumber(), 1);
  // Outside the view (deleted, filtered out) or the table: 8710, zeros.
  for (const std::int32_t n : {23, 53, 0, 61}) {
    buffer = Buffer(*c);
    EXPECT_EQ(c->ReadViewRecord(n, buffer.data(), refreshed), MOLVEX_RECNOTFOUND) << n;
    EXPECT_TRUE(AllZero(buffer)) << n;
  }

  TOtherSession other(bench);
  auto writer = other.Open("refs");
  DeleteRecord(*writer, 33);
  writer.reset();
  bench.AppendRecords("refs", 1, [&](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, n);
    PutString(params.Fields[1], record, "T3");
    PutSmallInt(params.Fields[2], record, 99);
  });
  EXPECT_EQ(c->ReadViewRecord(33, buffer.data(), refreshed), MOLVEX_RECNOTFOUND);
  EXPECT_TRUE(refreshed);
  ASSERT_TRUE(c->CollectSeekRecords(equality->Expression, records));
  EXPECT_EQ(records, (std::vector<std::int32_t>{3, 13, 43, 61}));
  EXPECT_EQ(c->ReadViewRecord(61, buffer.data(), refreshed), 0);
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(c->SeekLookups, 2);
}

// --- Bookmarks --------------------------------------------------------------------------

TEST(DataCursorBookmarks, BookmarksCompareByRecordNumberOrByKeyWithItsId) {
  TCursorBench bench;
  const TTableCreateParams params = CursorTableParams();
  // Records 1 and 3 share their title; the key's record id tells them apart.
  bench.CreateTable("refs", params, 3, [&](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, n);
    PutString(params.Fields[1], record, n == 2 ? "Other" : "Same");
  });
  auto c = bench.OpenCursor("refs");
  struct TCase {
    std::uint8_t Index;
    std::uint16_t Size;
    std::vector<std::int32_t> Order;  // ids in the order's sequence
  };
  const std::uint16_t byTitleSize = c->Table->IndexFile().Header().Slot(kByTitle).KeyLength();
  for (const TCase& t : {TCase{kNoIndex, 4, {1, 2, 3}}, TCase{kByTitle, byTitleSize, {2, 1, 3}}}) {
    SCOPED_TRACE(int(t.Index));
    c->SetIndexNumber(t.Index);
    ASSERT_EQ(c->GetBookmarkSize(), t.Size);
    std::vector<std::vector<std::uint8_t>> marks;
    c->SetToBegin();
    while (c->GetNextRecord(nullptr) == 0) {
      marks.emplace_back(kKeyBufferSize, 0);
      c->GetBookmark(marks.back().data());
    }
    ASSERT_EQ(marks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(c->CompareBookmarks(marks[i].data(), marks[j].data()), i < j ? -1 : (i > j ? 1 : 0)) << i << j;
      }
    }
    if (t.Index == kNoIndex) {
      EXPECT_EQ(GetLEInt32(marks[2].data()), 3);
    }
    // Back to each mark, in any order.
    for (std::size_t i : {2u, 0u, 1u}) {
      EXPECT_TRUE(c->SetToBookmark(marks[i].data(), false));
      EXPECT_EQ(CurrentId(*c), t.Order[i]);
    }
  }
}

TEST(DataCursorBookmarks, BookmarksOutliveOtherSessionsChanges) {
  TCursorBench bench;
  bench.Session.SetStrictChangeDetection(true);
  TOtherSession other(bench);
  for (std::uint8_t index : {kNoIndex, kByTitle}) {
    SCOPED_TRACE(int(index));
    const std::string name = "refs" + std::to_string(index);
    bench.CreateTable(name, CursorTableParams(), 5);
    auto c = bench.OpenCursor(name);
    c->SetIndexNumber(index);
    c->SetToBegin();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(c->GetNextRecord(nullptr), 0);
    std::vector<std::uint8_t> mark(kKeyBufferSize, 0);
    c->GetBookmark(mark.data());
    ASSERT_EQ(CurrentId(*c), 3);

    // Records come before it in both orders' sense of the table: appended
    // ones sort first by title.
    const TTableCreateParams params = CursorTableParams();
    bench.AppendRecords(name, 1, [&](std::uint8_t* record, int n) {
      PutInteger(params.Fields[0], record, n);
      PutString(params.Fields[1], record, "A title " + std::to_string(n));
    });
    c->SetToEnd();
    EXPECT_TRUE(c->SetToBookmark(mark.data(), false));
    EXPECT_EQ(CurrentId(*c), 3);
    EXPECT_FALSE(c->Table->CursorReadLocked());

    // Gone: not found without nearest, the next record with it.
    auto writer = other.Open(name.c_str());
    DeleteRecord(*writer, 3);
    c->SetToBegin();
    EXPECT_FALSE(c->SetToBookmark(mark.data(), false));
    EXPECT_NE(CurrentId(*c), 3);
    EXPECT_TRUE(c->SetToBookmark(mark.data(), true));
    EXPECT_EQ(CurrentId(*c), 4);
    EXPECT_FALSE(c->Bof || c->Eof);
  }
}

TEST(DataCursorBookmarks, InsideTheCallersSectionTheSectionStaysOpen) {
  TCursorBench bench;
  bench.Session.SetStrictChangeDetection(true);
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto c = bench.OpenCursor("refs");
  ASSERT_EQ(c->GetNextRecord(nullptr), 0);
  std::vector<std::uint8_t> mark(kKeyBufferSize, 0);
  c->GetBookmark(mark.data());
  c->SetToEnd();
  c->SyncWithTable();
  ASSERT_TRUE(c->Table->CursorReadLocked());
  EXPECT_TRUE(c->SetToBookmark(mark.data(), false, true));
  EXPECT_TRUE(c->Table->CursorReadLocked());
  c->EndNavigationRead();
  EXPECT_EQ(CurrentId(*c), 1);
}

// --- Positioning on another cursor -------------------------------------------------------

TEST(DataCursorBookmarks, SetToCursorStandsOnTheOthersRecordUntilItIsDeleted) {
  TCursorBench bench;
  struct TCase {
    std::uint8_t Mine;
    std::uint8_t Theirs;
  };
  for (const TCase& t : {TCase{kNoIndex, kByTitle}, TCase{kByTitle, kNoIndex}, TCase{kByTitle, kByTitle}}) {
    const std::string name = "refs" + std::to_string(t.Mine) + "_" + std::to_string(t.Theirs);
    SCOPED_TRACE(name);
    bench.CreateTable(name, CursorTableParams(), 4);
    auto mine = bench.OpenCursor(name);
    auto theirs = bench.OpenCursor(name);
    mine->SetIndexNumber(t.Mine);
    theirs->SetIndexNumber(t.Theirs);
    theirs->SetToBegin();
    ASSERT_EQ(theirs->GetNextRecord(nullptr), 0);
    ASSERT_EQ(theirs->GetNextRecord(nullptr), 0);
    ASSERT_EQ(theirs->GetNextRecord(nullptr), 0);
    EXPECT_EQ(mine->SetToCursor(*theirs), 0);
    EXPECT_EQ(CurrentId(*mine), 3);
    EXPECT_EQ(mine->GetCurrentRecordNumber(), 3);

    // Parked like the other.
    theirs->SetToEnd();
    EXPECT_EQ(mine->SetToCursor(*theirs), 0);
    EXPECT_TRUE(mine->Eof && !mine->Bof);
    EXPECT_EQ(mine->GetPriorRecord(nullptr), 0);
    EXPECT_EQ(CurrentId(*mine), 4);

    // The other's record deleted by a third cursor of the session.
    ASSERT_EQ(theirs->GetPriorRecord(nullptr), 0);
    ASSERT_EQ(theirs->GetPriorRecord(nullptr), 0);
    ASSERT_EQ(CurrentId(*theirs), 3);
    auto writer = bench.OpenCursor(name);
    DeleteRecord(*writer, 3);
    EXPECT_EQ(mine->SetToCursor(*theirs), MOLVEX_RECNOTFOUND);
    EXPECT_NE(CurrentId(*mine), 3);
  }
}

TEST(DataCursorBookmarks, SetToCursorRefusesCursorsWithoutARecordOrOfAnotherTable) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 2);
  bench.CreateTable("empty", CursorTableParams());
  auto mine = bench.OpenCursor("refs");
  mine->SetToEnd();
  auto empty = bench.OpenCursor("empty");
  EXPECT_EQ(mine->SetToCursor(*empty), MOLVEX_RECNOTFOUND);
  EXPECT_TRUE(mine->Eof);  // not moved

  auto closed = bench.NewCursor("refs");
  EXPECT_EQ(mine->SetToCursor(*closed), MOLVEX_RECNOTFOUND);

  // Same table, no record (an empty range): this one goes before its first.
  auto theirs = bench.OpenCursor("refs");
  theirs->SetIndexNumber(kByTitle);
  const TTableCreateParams params = CursorTableParams();
  std::vector<std::uint8_t> low(theirs->RecordSize, 0);
  PutString(params.Fields[1], low.data(), "Z");
  theirs->SetRange(false, low.data(), 1, low.data(), 1);
  ASSERT_TRUE(theirs->Bof && theirs->Eof);
  EXPECT_EQ(mine->SetToCursor(*theirs), MOLVEX_RECNOTFOUND);
  EXPECT_TRUE(mine->Bof && !mine->Eof);
  EXPECT_EQ(mine->GetNextRecord(nullptr), 0);
  EXPECT_EQ(CurrentId(*mine), 1);
}

TEST(DataCursorBookmarks, CloneStandsWhereItsSourceStands) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto source = bench.OpenCursor("refs");
  source->SetIndexNumber(kByTitle);
  source->SetToBegin();
  ASSERT_EQ(source->GetNextRecord(nullptr), 0);
  ASSERT_EQ(source->GetNextRecord(nullptr), 0);
  auto clone = source->Clone();
  EXPECT_EQ(CurrentId(*clone), 2);
  EXPECT_EQ(clone->GetNextRecord(nullptr), 0);
  EXPECT_EQ(CurrentId(*clone), 3);

  source->SetToEnd();
  auto parked = source->Clone();
  EXPECT_TRUE(parked->Eof && !parked->Bof);
  EXPECT_EQ(parked->GetPriorRecord(nullptr), 0);
  EXPECT_EQ(CurrentId(*parked), 3);
}

}  // namespace data_cursor_reads_test
}  // namespace lumora::testing
