// Cursor record writes: append, modify, cancel and delete, their key checks
// and key changes, the undo of key changes after a failure, record slots,
// ids, and the optimistic and pessimistic edits, on tables filled by the
// cursor bench.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/index_walk.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/forked_child.h"

namespace lumora::testing {
namespace data_cursor_writes_test {

using namespace molvex;

struct TRaised {
  std::uint16_t Code = 0;
  std::string Index;
};

TRaised Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const EMolvexEngineError& e) {
    return {e.ErrorCode(), e.IndexName()};
  }
  return {};
}

std::uint16_t ErrorOf(const std::function<void()>& f) { return Raised(f).Code; }

// Fields of the bench's table, looked up on the cursor.
std::int32_t IdOf(TDataCursor& c, const std::uint8_t* r) { return GetLEInt32(r + c.FieldDesc(1).FieldOffset() + 1); }
std::string TitleOf(TDataCursor& c, const std::uint8_t* r) {
  const char* at = reinterpret_cast<const char*>(r + c.FieldDesc(2).FieldOffset() + 1);
  return std::string(at, strnlen(at, c.FieldDesc(2).PhysicalSize()));
}
std::int16_t YearOf(TDataCursor& c, const std::uint8_t* r) {
  return static_cast<std::int16_t>(GetLEInt16(r + c.FieldDesc(3).FieldOffset() + 1));
}

// A new record for the bench's table (ID, Title, Year).
std::vector<std::uint8_t> NewRecord(TDataCursor& c, std::int32_t id, const std::string& title, std::int16_t year) {
  std::vector<std::uint8_t> r(c.RecordSize, 0);
  c.InitRecord(r.data());
  PutInteger(c.FieldDesc(1), r.data(), id);
  PutString(c.FieldDesc(2), r.data(), title);
  PutSmallInt(c.FieldDesc(3), r.data(), year);
  return r;
}

std::vector<std::uint8_t> CurrentBytes(TDataCursor& c) {
  return {c.CurrentRecord->GetBuffer(), c.CurrentRecord->GetBuffer() + c.RecordSize};
}

// Onto the n-th record of the current order, read.
void GoTo(TDataCursor& c, std::int32_t n) {
  ASSERT_TRUE(c.SetToRecordNumber(n));
  c.ReadCurrentRecord(false);
  // The internal read may have taken the navigation read lock.
  c.EndNavigationRead();
}

// Every entry (key bytes, record number) of index slot, in order.
using TEntries = std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>;

TEntries IndexEntries(TDataCursor& c, std::uint8_t slot) {
  const std::uint8_t saved = c.IndexNumber;
  const bool savedBitmap = c.UseBitmap;
  c.SelectIndex(slot);
  TEntries entries;
  {
    TIndexWalk walk(c);
    bool at = false;
    EXPECT_TRUE(walk.First(at));
    while (at) {
      entries.emplace_back(std::vector<std::uint8_t>(walk.Key(), walk.Key() + c.KeySize), walk.Record());
      EXPECT_TRUE(walk.Step(true, at));
    }
  }
  c.SelectIndex(saved);
  c.UseBitmap = savedBitmap;
  c.EndNavigationRead();
  return entries;
}

// Each index of the table with "Sys Deleted", and the counts.
struct TTableState {
  std::vector<TEntries> Indexes;
  std::int32_t Active = 0;
  std::int32_t Physical = 0;
  bool operator==(const TTableState&) const = default;
};

std::vector<std::uint8_t> Slots(TDataCursor& c) {
  std::vector<std::uint8_t> slots;
  for (int i = c.HasInternalPrimaryIndex() ? 1 : 0; i <= c.GetIndexCount(); ++i) {
    slots.push_back(static_cast<std::uint8_t>(i));
  }
  slots.push_back(kSysDeletedSlot);
  return slots;
}

TTableState StateOf(TDataCursor& c) {
  TTableState s;
  for (std::uint8_t slot : Slots(c)) s.Indexes.push_back(IndexEntries(c, slot));
  s.Active = c.GetActiveRecordCount();
  s.Physical = c.GetPhysicalRecordCount();
  return s;
}

// Every index's tree is sound and holds one key per active record
// ("Sys Deleted": per record of the file).
void ExpectSoundIndexes(TDataCursor& c) {
  const std::uint8_t saved = c.IndexNumber;
  const bool savedBitmap = c.UseBitmap;
  for (std::uint8_t slot : Slots(c)) {
    c.SelectIndex(slot);
    TPage* root = nullptr;
    bool restart = false;
    ASSERT_TRUE(c.FetchRootPage(root, restart));
    EXPECT_TRUE(c.VerifyIndexSubtree(root, nullptr)) << int(slot);
    const std::uint32_t want = slot == kSysDeletedSlot ? c.GetPhysicalRecordCount() : c.GetActiveRecordCount();
    EXPECT_EQ(root->KeyCount(), want) << int(slot);
    c.ReleasePage(root);
  }
  c.SelectIndex(saved);
  c.UseBitmap = savedBitmap;
  c.EndNavigationRead();
}

// The bench's table with a unique secondary index "ByYear" as well.
TTableCreateParams UniqueYearParams() {
  TTableCreateParams params = CursorTableParams();
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByYear", {3}, true));
  return params;
}

// Id (auto-increment), Title (string 20), Year (smallint): the internal
// primary index and "ByTitle".
TTableCreateParams AutoIncParams() {
  TTableCreateParams params;
  params.Fields = {MakeField(0, "Id", dtInteger, 0, stAutoInc), MakeField(0, "Title", dtString, 20),
                   MakeField(0, "Year", dtSmallInt)};
  LayOutFields(params.Fields);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByTitle", {2}, false));
  return params;
}

void FillAutoInc(const TTableCreateParams& params, std::uint8_t* r, int n) {
  PutString(params.Fields[1], r, "Title " + std::to_string(n));
  PutSmallInt(params.Fields[2], r, static_cast<std::int16_t>(1990 + n));
}

// A second session on the bench's directory.
struct TOtherSession {
  explicit TOtherSession(TCursorBench& bench) {
    Session.SetSleepFunction([this](std::uint32_t) { ++Sleeps; });
    Database = Session.OpenDirectory("", bench.Dir.path().string() + "/", false);
  }
  std::unique_ptr<TDataCursor> Open(const char* table) {
    auto cursor = std::make_unique<TDataCursor>(Database);
    cursor->SetTableName(table);
    cursor->Open();
    return cursor;
  }
  int Sleeps = 0;
  TDataSession Session;
  TDataDirectory* Database = nullptr;
};

// --- Append ---------------------------------------------------------------------------

TEST(DataCursorWrites, TenThousandAppendsReadBackInBothOrdersAfterReopen) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  constexpr int kRecords = 10000;
  // IDs in a scattered order; titles repeat, so "ByTitle" holds duplicates.
  auto idOf = [](int i) { return (i * 7919) % 10007 + 1; };
  auto titleOf = [](int id) { return "T" + std::to_string(id % 97); };
  {
    auto writer = bench.OpenCursor("refs", true);
    for (int i = 1; i <= kRecords; ++i) {
      const int id = idOf(i);
      auto r = NewRecord(*writer, id, titleOf(id), static_cast<std::int16_t>(id % 3000));
      writer->AppendRecord(r.data(), false);
      ASSERT_EQ(TDataCursor::GetRecordId(r.data()), i);  // the table's ids, in order
      ASSERT_EQ(writer->CurrentRecord->RecordNumber, i);
    }
    writer->Close(false);
  }

  auto cursor = bench.OpenCursor("refs");
  EXPECT_EQ(cursor->GetActiveRecordCount(), kRecords);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), kRecords);
  ExpectSoundIndexes(*cursor);

  auto readAll = [&](std::string_view index) {
    cursor->SetIndexName(index);
    std::vector<std::vector<std::uint8_t>> records;
    cursor->SetToBegin();
    for (;;) {
      cursor->Move(1);
      if (cursor->Eof) break;
      cursor->ReadCurrentRecord(false);
      records.push_back(CurrentBytes(*cursor));
    }
    cursor->EndNavigationRead();
    return records;
  };
  const auto byId = readAll("");
  ASSERT_EQ(byId.size(), std::size_t(kRecords));
  std::set<std::int32_t> expected;
  for (int i = 1; i <= kRecords; ++i) expected.insert(idOf(i));
  auto want = expected.begin();
  std::set<std::int32_t> recordIds;
  for (std::size_t k = 0; k < byId.size(); ++k, ++want) {
    const std::uint8_t* r = byId[k].data();
    const std::int32_t id = IdOf(*cursor, r);
    ASSERT_EQ(id, *want) << k;
    EXPECT_EQ(TitleOf(*cursor, r), titleOf(id));
    EXPECT_EQ(YearOf(*cursor, r), id % 3000);
    recordIds.insert(TDataCursor::GetRecordId(r));
  }
  EXPECT_EQ(recordIds.size(), std::size_t(kRecords));

  const auto byTitle = readAll("ByTitle");
  ASSERT_EQ(byTitle.size(), std::size_t(kRecords));
  std::set<std::int32_t> seen;
  for (std::size_t k = 0; k < byTitle.size(); ++k) {
    const std::uint8_t* r = byTitle[k].data();
    const std::int32_t id = IdOf(*cursor, r);
    EXPECT_EQ(TitleOf(*cursor, r), titleOf(id));
    if (k > 0) {
      const std::uint8_t* p = byTitle[k - 1].data();
      const bool ordered = TitleOf(*cursor, p) < TitleOf(*cursor, r) ||
                           (TitleOf(*cursor, p) == TitleOf(*cursor, r) &&
                            TDataCursor::GetRecordId(p) < TDataCursor::GetRecordId(r));
      EXPECT_TRUE(ordered) << k;
    }
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), std::size_t(kRecords));
}

TEST(DataCursorWrites, DuplicateUniqueKeyRaisesNamingTheIndexAndChangesNoIndex) {
  TCursorBench bench;
  bench.CreateTable("refs", UniqueYearParams(), 5);
  auto cursor = bench.OpenCursor("refs");
  const TTableState before = StateOf(*cursor);

  // Unique ID taken; unique Year taken (record 3 has 1993); both fields
  // checked before the first key goes in.
  auto sameId = NewRecord(*cursor, 4, "New", 2001);
  const TRaised idClash = Raised([&] { cursor->AppendRecord(sameId.data(), true); });
  EXPECT_EQ(idClash.Code, MOLVEX_KEYVIOL);
  auto sameYear = NewRecord(*cursor, 77, "New", 1993);
  const TRaised yearClash = Raised([&] { cursor->AppendRecord(sameYear.data(), true); });
  EXPECT_EQ(yearClash.Code, MOLVEX_KEYVIOL);
  EXPECT_EQ(yearClash.Index, "ByYear");
  EXPECT_TRUE(StateOf(*cursor) == before);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 5);
  EXPECT_EQ(cursor->LockedRecord, 0);
  EXPECT_FALSE(cursor->Table->IsRecordLocked(6));

  // The same record with free values goes in: nothing was left locked.
  auto fine = NewRecord(*cursor, 77, "New", 2001);
  cursor->AppendRecord(fine.data(), true);
  EXPECT_EQ(cursor->CurrentRecord->RecordNumber, 6);
  EXPECT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), 77);
  EXPECT_EQ(cursor->GetActiveRecordCount(), 6);
  ExpectSoundIndexes(*cursor);
}

TEST(DataCursorWrites, RefusalsComeBeforeAnythingIsLocked) {
  TCursorBench bench;
  TTableCreateParams params = CursorTableParams();
  params.Fields[2].SetMinValue("1900");
  params.Fields[1].SetRequired(true);
  bench.CreateTable("refs", params, 3);
  auto cursor = bench.OpenCursor("refs");
  GoTo(*cursor, 2);
  const TTableState before = StateOf(*cursor);

  auto noTitle = NewRecord(*cursor, 9, "", 2000);
  cursor->SetFieldValue(2, noTitle.data(), nullptr);
  auto early = NewRecord(*cursor, 9, "x", 1899);
  auto good = NewRecord(*cursor, 9, "x", 2000);
  struct TCase {
    const char* name;
    std::function<void()> write;
    std::uint16_t code;
  } cases[] = {
      {"required", [&] { cursor->AppendRecord(noTitle.data(), false); }, MOLVEX_REQDERR},
      {"minimum on modify", [&] { cursor->ModifyRecord(early.data(), false, false); }, MOLVEX_MINVALERR},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ErrorOf(c.write), c.code) << c.name;
    EXPECT_EQ(cursor->LockedRecord, 0) << c.name;
    EXPECT_FALSE(cursor->Table->IsRecordLocked(2)) << c.name;
  }
  EXPECT_TRUE(StateOf(*cursor) == before);

  auto reader = bench.NewCursor("refs");
  reader->SetReadOnly(true);
  reader->Open();
  GoTo(*reader, 2);
  const auto seen = CurrentBytes(*reader);
  EXPECT_EQ(ErrorOf([&] { reader->AppendRecord(good.data(), false); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { reader->ModifyRecord(good.data(), false, false); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { reader->DeleteRecord(seen.data(), false); }), MOLVEX_OSEACCES);
  EXPECT_TRUE(StateOf(*cursor) == before);
}

// A failure after every key step of a write puts each index back exactly,
// whether the append would take a new slot or reuse a deleted one, and a
// modify changes several keys.
TEST(DataCursorWrites, FailureAfterTheKeyStepsLeavesEveryIndexAsBefore) {
  struct TCase {
    const char* name;
    std::vector<int> deleted;
    bool modify;
  } cases[] = {
      {"append into a new slot", {}, false},
      {"append into a reused slot", {2, 4}, false},
      {"modify", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCursorBench bench;
    bench.CreateTable("refs", UniqueYearParams(), 5, c.deleted);
    auto cursor = bench.OpenCursor("refs");
    cursor->SetIndexName("ByTitle");
    GoTo(*cursor, 1);
    const TTableState before = StateOf(*cursor);
    const std::int32_t freeHead = cursor->Table->DataFile().Header().FreeHead();
    const auto current = CurrentBytes(*cursor);
    const std::int32_t number = cursor->CurrentRecordNumber;

    cursor->AfterWriteKeysHook = [&] { RaiseEngineError(MOLVEX_WRITEERR, {}, {}, {}, "refs"); };
    auto record = c.modify ? NewRecord(*cursor, 42, "Changed", 2042) : NewRecord(*cursor, 42, "Added", 2042);
    if (c.modify) {
      cursor->LockRecord(0);
      EXPECT_EQ(ErrorOf([&] { cursor->ModifyRecord(record.data(), true, true); }), MOLVEX_WRITEERR);
      cursor->CancelRecord();
    } else {
      EXPECT_EQ(ErrorOf([&] { cursor->AppendRecord(record.data(), true); }), MOLVEX_WRITEERR);
    }
    EXPECT_TRUE(StateOf(*cursor) == before);
    EXPECT_EQ(cursor->Table->DataFile().Header().FreeHead(), freeHead);
    EXPECT_EQ(CurrentBytes(*cursor), current);
    EXPECT_EQ(cursor->CurrentRecordNumber, number);
    EXPECT_EQ(cursor->IndexName, "ByTitle");
    EXPECT_EQ(cursor->LockedRecord, 0);

    // Nothing stays locked or half done: the same write now goes through.
    cursor->AfterWriteKeysHook = nullptr;
    if (c.modify) {
      cursor->ModifyRecord(record.data(), false, true);
    } else {
      cursor->AppendRecord(record.data(), true);
    }
    EXPECT_EQ(TitleOf(*cursor, cursor->CurrentRecord->GetBuffer()), c.modify ? "Changed" : "Added");
    ExpectSoundIndexes(*cursor);
  }
}

TEST(DataCursorWrites, AppendReusesTheLatestDeletedSlotUnlessThePrimaryIndexIsInternal) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 5);
  TTableCreateParams internal = CursorTableParams();
  internal.PrimaryIndex = TIndexDesc();
  bench.CreateTable("heap", internal, 5);

  auto cursor = bench.OpenCursor("refs");
  for (int id : {2, 4}) {
    GoTo(*cursor, id == 2 ? 2 : 3);  // record 4 is the third after 2 went
    ASSERT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), id);
    const auto seen = CurrentBytes(*cursor);
    cursor->DeleteRecord(seen.data(), true);
  }
  EXPECT_EQ(cursor->GetActiveRecordCount(), 3);
  ExpectSoundIndexes(*cursor);
  // The cursor stands on the record after the deleted one.
  EXPECT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), 5);

  std::vector<std::int32_t> slots;
  for (int id : {20, 21, 22}) {
    auto r = NewRecord(*cursor, id, "New " + std::to_string(id), static_cast<std::int16_t>(id));
    cursor->AppendRecord(r.data(), true);
    slots.push_back(cursor->CurrentRecord->RecordNumber);
    EXPECT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), id);
  }
  EXPECT_EQ(slots, (std::vector<std::int32_t>{4, 2, 6}));
  EXPECT_EQ(cursor->GetPhysicalRecordCount(), 6);
  EXPECT_EQ(cursor->GetActiveRecordCount(), 6);
  ExpectSoundIndexes(*cursor);

  auto heap = bench.OpenCursor("heap");
  GoTo(*heap, 2);
  const auto seen = CurrentBytes(*heap);
  heap->DeleteRecord(seen.data(), true);
  auto r = NewRecord(*heap, 9, "New", 2009);
  heap->AppendRecord(r.data(), true);
  EXPECT_EQ(heap->CurrentRecord->RecordNumber, 6);
  EXPECT_EQ(heap->GetActiveRecordCount(), 5);
  ExpectSoundIndexes(*heap);
}

// --- Modify -------------------------------------------------------------------------

TEST(DataCursorWrites, ModifyReplacesChangedKeysAndKeepsNumberAndId) {
  TCursorBench bench;
  bench.CreateTable("refs", UniqueYearParams(), 4);
  auto cursor = bench.OpenCursor("refs");
  GoTo(*cursor, 3);
  const std::int32_t id = TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer());

  // A unique key of another record: refused, nothing changed.
  const TTableState before = StateOf(*cursor);
  auto clash = NewRecord(*cursor, 3, "Three", 1991);
  EXPECT_EQ(Raised([&] { cursor->ModifyRecord(clash.data(), false, true); }).Index, "ByYear");
  EXPECT_TRUE(StateOf(*cursor) == before);

  // The record's own unique keys are no clash; the id in the buffer is not
  // taken over.
  auto edit = NewRecord(*cursor, 30, "Three", 1993);
  TDataCursor::SetRecordId(edit.data(), 999);
  cursor->LockRecord(0);
  cursor->ModifyRecord(edit.data(), true, true);
  EXPECT_EQ(cursor->LockedRecord, 0);
  EXPECT_FALSE(cursor->Table->IsRecordLocked(3));
  EXPECT_EQ(cursor->CurrentRecord->RecordNumber, 3);
  EXPECT_EQ(TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer()), id);
  EXPECT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), 30);
  // Repositioned in the primary order: now the last record.
  EXPECT_EQ(cursor->GetSequenceNumber(), 4);
  EXPECT_EQ(cursor->GetActiveRecordCount(), 4);
  ExpectSoundIndexes(*cursor);

  // The stored record, as another session reads it.
  TOtherSession other(bench);
  auto reader = other.Open("refs");
  GoTo(*reader, 4);
  EXPECT_EQ(IdOf(*reader, reader->CurrentRecord->GetBuffer()), 30);
  EXPECT_EQ(TitleOf(*reader, reader->CurrentRecord->GetBuffer()), "Three");
}

TEST(DataCursorWrites, OptimisticModifyFailsAfterAnotherSessionsChangeUntilCancel) {
  TCursorBench bench;
  bench.Session.SetStrictChangeDetection(true);
  bench.Session.SetLockProtocol(lpOptimistic);
  bench.CreateTable("refs", CursorTableParams(), 3);
  TOtherSession other(bench);
  other.Session.SetStrictChangeDetection(true);

  auto a = bench.OpenCursor("refs");
  GoTo(*a, 2);
  auto b = other.Open("refs");
  GoTo(*b, 2);
  auto bEdit = NewRecord(*b, 2, "By B", 2002);
  b->LockRecord(0);
  b->ModifyRecord(bEdit.data(), true, true);

  auto aEdit = NewRecord(*a, 2, "By A", 2003);
  EXPECT_EQ(ErrorOf([&] { a->ModifyRecord(aEdit.data(), false, true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_TRUE(a->ChangeDetected);
  // Read again: still refused until the edit is cancelled.
  a->Refresh();
  GoTo(*a, 2);
  EXPECT_EQ(TitleOf(*a, a->CurrentRecord->GetBuffer()), "By B");
  EXPECT_EQ(ErrorOf([&] { a->ModifyRecord(aEdit.data(), false, true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_FALSE(a->Table->IsRecordLocked(2));
  a->CancelRecord();
  EXPECT_FALSE(a->ChangeDetected);
  a->ModifyRecord(aEdit.data(), false, true);
  EXPECT_FALSE(a->Table->IsRecordLocked(2));

  b->Refresh();
  GoTo(*b, 2);
  EXPECT_EQ(TitleOf(*b, b->CurrentRecord->GetBuffer()), "By A");
}

// A pessimistic edit: the locking read takes the record, a modify with
// unlock or a cancel gives it back, and another cursor of the table object
// cannot take it in between.
TEST(DataCursorWrites, PessimisticEditHoldsTheRecordFromTheLockingReadToItsEnd) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto cursor = bench.OpenCursor("refs");
  auto sibling = bench.OpenCursor("refs");
  GoTo(*cursor, 2);
  GoTo(*sibling, 2);

  std::vector<std::uint8_t> edit = CurrentBytes(*cursor);
  ASSERT_EQ(cursor->GetCurrentRecord(edit.data(), true), 0);
  EXPECT_EQ(cursor->LockedRecord, 2);
  PutString(cursor->FieldDesc(2), edit.data(), "Edited");
  const auto siblingSeen = CurrentBytes(*sibling);
  EXPECT_EQ(ErrorOf([&] { sibling->DeleteRecord(siblingSeen.data(), false); }), MOLVEX_RECLOCKFAILED);
  cursor->ModifyRecord(edit.data(), true, true);
  EXPECT_EQ(cursor->LockedRecord, 0);
  EXPECT_FALSE(cursor->Table->IsRecordLocked(2));

  ASSERT_EQ(cursor->GetCurrentRecord(edit.data(), true), 0);
  EXPECT_EQ(TitleOf(*cursor, edit.data()), "Edited");
  EXPECT_TRUE(cursor->Table->IsRecordLocked(2));
  cursor->CancelRecord();
  EXPECT_EQ(cursor->LockedRecord, 0);
  EXPECT_FALSE(cursor->Table->IsRecordLocked(2));
  cursor->CancelRecord();  // nothing held: nothing to give back
}

// A pessimistic modify of a record the cursor has not locked takes the
// record lock for its write and gives it back: while another session holds
// the record (A's locking read), B's modify raises 10258 and changes
// nothing, instead of being written over by A's edit later.
TEST(DataCursorWrites, PessimisticModifyWaitsForARecordAnotherSessionHolds) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 8);
  TOtherSession other(bench);
  other.Session.SetLockRetryCount(2);
  auto a = bench.OpenCursor("refs");
  auto b = other.Open("refs");
  GoTo(*a, 6);
  GoTo(*b, 6);

  std::vector<std::uint8_t> aEdit = CurrentBytes(*a);
  ASSERT_EQ(a->GetCurrentRecord(aEdit.data(), true), 0);
  std::vector<std::uint8_t> bEdit = CurrentBytes(*b);
  PutString(b->FieldDesc(2), bEdit.data(), "By B");
  EXPECT_EQ(ErrorOf([&] { b->ModifyRecord(bEdit.data(), false, true); }), MOLVEX_RECLOCKFAILED);
  EXPECT_EQ(other.Sleeps, 2);  // the usual retries ran out
  EXPECT_EQ(b->LockedRecord, 0);
  EXPECT_FALSE(b->Table->IsCursorLocked(6));
  EXPECT_EQ(TitleOf(*b, b->CurrentRecord->GetBuffer()), "Title 6");

  a->CancelRecord();
  b->ModifyRecord(bEdit.data(), false, true);
  EXPECT_EQ(b->LockedRecord, 0);
  EXPECT_FALSE(b->Table->IsRecordLocked(6));
  // A's image is older than the record now: its locking read says so, and
  // the next one, from a fresh read, holds B's value.
  EXPECT_EQ(ErrorOf([&] { a->GetCurrentRecord(aEdit.data(), true); }), MOLVEX_KEYORRECDELETED);
  ASSERT_EQ(a->GetCurrentRecord(aEdit.data(), false), 0);
  ASSERT_EQ(a->GetCurrentRecord(aEdit.data(), true), 0);
  EXPECT_EQ(TitleOf(*a, aEdit.data()), "By B");

  // Another cursor of A's table object: 10258 at once. A cursor that holds
  // another record keeps holding it after modifying this one.
  auto sibling = bench.OpenCursor("refs");
  GoTo(*sibling, 6);
  std::vector<std::uint8_t> siblingEdit = CurrentBytes(*sibling);
  PutString(sibling->FieldDesc(2), siblingEdit.data(), "By sibling");
  EXPECT_EQ(ErrorOf([&] { sibling->ModifyRecord(siblingEdit.data(), false, true); }), MOLVEX_RECLOCKFAILED);
  a->CancelRecord();
  sibling->LockRecord(3);
  sibling->ModifyRecord(siblingEdit.data(), true, true);
  EXPECT_EQ(sibling->LockedRecord, 3);
  EXPECT_TRUE(sibling->Table->IsCursorLocked(3));
  EXPECT_FALSE(sibling->Table->IsCursorLocked(6));
  sibling->UnlockRecord(3);
  ASSERT_EQ(a->GetCurrentRecord(aEdit.data(), false), 0);
  EXPECT_EQ(TitleOf(*a, aEdit.data()), "By sibling");
}

// --- Delete -------------------------------------------------------------------------

TEST(DataCursorWrites, DeleteOfAChangedRecordFailsUnlessTheCursorHoldsItsLock) {
  TCursorBench bench;
  bench.Session.SetStrictChangeDetection(true);
  bench.CreateTable("refs", CursorTableParams(), 3);
  TOtherSession other(bench);
  other.Session.SetStrictChangeDetection(true);

  auto a = bench.OpenCursor("refs");
  GoTo(*a, 2);
  const auto seen = CurrentBytes(*a);
  auto b = other.Open("refs");
  GoTo(*b, 2);
  auto bEdit = NewRecord(*b, 2, "By B", 2002);
  b->LockRecord(0);
  b->ModifyRecord(bEdit.data(), true, true);

  const TTableState before = StateOf(*a);
  EXPECT_EQ(ErrorOf([&] { a->DeleteRecord(seen.data(), true); }), MOLVEX_KEYORRECDELETED);
  EXPECT_TRUE(StateOf(*a) == before);
  EXPECT_FALSE(a->Table->IsRecordLocked(2));

  // Another cursor of the same table object holding the record: 10258.
  auto sibling = bench.OpenCursor("refs");
  GoTo(*sibling, 2);
  sibling->LockRecord(0);
  EXPECT_EQ(ErrorOf([&] { a->DeleteRecord(CurrentBytes(*a).data(), true); }), MOLVEX_RECLOCKFAILED);
  sibling->CancelRecord();
  EXPECT_FALSE(a->Table->IsRecordLocked(2));

  // Holding the lock, the stale image does not matter; the lock goes with
  // the record.
  a->LockRecord(0);
  a->DeleteRecord(seen.data(), true);
  EXPECT_EQ(a->LockedRecord, 0);
  EXPECT_FALSE(a->Table->IsRecordLocked(2));
  EXPECT_EQ(a->GetActiveRecordCount(), 2);
  EXPECT_EQ(IdOf(*a, a->CurrentRecord->GetBuffer()), 3);
  ExpectSoundIndexes(*a);

  b->Refresh();
  EXPECT_EQ(b->GetRecordCount(), 2);
}

// --- Ids ----------------------------------------------------------------------------

TEST(DataCursorWrites, SuppressedAutoIncKeepsTheIdAndRaisesTheCounter) {
  TCursorBench bench;
  const TTableCreateParams params = AutoIncParams();
  bench.CreateTable("refs", params, 3, [&](std::uint8_t* r, int n) { FillAutoInc(params, r, n); });
  auto cursor = bench.OpenCursor("refs");
  cursor->SetSuppressAutoInc(true);
  ASSERT_TRUE(cursor->SuppressAutoInc);

  auto withId = [&](std::int32_t id) {
    std::vector<std::uint8_t> r(cursor->RecordSize, 0);
    cursor->InitRecord(r.data());
    PutString(cursor->FieldDesc(2), r.data(), "Id " + std::to_string(id));
    TDataCursor::SetRecordId(r.data(), id);
    return r;
  };
  const TTableState before = StateOf(*cursor);
  auto taken = withId(2);
  const TRaised clash = Raised([&] { cursor->AppendRecord(taken.data(), true); });
  EXPECT_EQ(clash.Code, MOLVEX_KEYVIOL);
  EXPECT_EQ(clash.Index, "Sys Deleted");
  EXPECT_TRUE(StateOf(*cursor) == before);

  auto high = withId(50);
  cursor->AppendRecord(high.data(), true);
  EXPECT_EQ(TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer()), 50);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 50);
  auto low = withId(10);
  cursor->AppendRecord(low.data(), true);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 50);

  cursor->SetSuppressAutoInc(false);
  auto next = withId(7);
  cursor->AppendRecord(next.data(), true);
  EXPECT_EQ(TDataCursor::GetRecordId(next.data()), 51);
  EXPECT_EQ(TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer()), 51);
  ExpectSoundIndexes(*cursor);
}

TEST(DataCursorWrites, AnIndexOverTheAutoIncrementFieldKeysTheId) {
  TCursorBench bench;
  TTableCreateParams params = AutoIncParams();
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  bench.CreateTable("refs", params);
  auto cursor = bench.OpenCursor("refs");
  // Ids past 255 use every byte of the id.
  for (int i = 1; i <= 300; ++i) {
    std::vector<std::uint8_t> r(cursor->RecordSize, 0);
    cursor->InitRecord(r.data());
    PutString(cursor->FieldDesc(2), r.data(), "Title " + std::to_string(i));
    cursor->AppendRecord(r.data(), false);
  }
  ExpectSoundIndexes(*cursor);

  std::vector<std::uint8_t> wanted(cursor->RecordSize, 0);
  TDataCursor::SetRecordId(wanted.data(), 258);
  std::vector<std::uint8_t> found(cursor->RecordSize, 0);
  ASSERT_TRUE(cursor->Find(false, wanted.data(), found.data(), 0, false, 0));
  EXPECT_EQ(TDataCursor::GetRecordId(found.data()), 258);
  EXPECT_EQ(TitleOf(*cursor, found.data()), "Title 258");

  cursor->SetToBegin();
  std::vector<std::uint8_t> r(cursor->RecordSize);
  for (std::int32_t id = 1; id <= 300; ++id) {
    ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
    ASSERT_EQ(TDataCursor::GetRecordId(r.data()), id);
  }
  EXPECT_EQ(cursor->GetNextRecord(r.data()), MOLVEX_EOF);
}

TEST(DataCursorWrites, IdsWrapFromTheLargestToOneAndStayUnique) {
  TCursorBench bench;
  const TTableCreateParams params = AutoIncParams();
  bench.CreateTable("empty", params);
  bench.CreateTable("full", params, 2, [&](std::uint8_t* r, int n) { FillAutoInc(params, r, n); });

  for (const char* name : {"empty", "full"}) {
    SCOPED_TRACE(name);
    auto cursor = bench.OpenCursor(name, true);
    cursor->SetLastAutoIncValue(INT32_MAX);
    std::vector<std::uint8_t> r(cursor->RecordSize, 0);
    cursor->InitRecord(r.data());
    PutString(cursor->FieldDesc(2), r.data(), "Wrapped");
    if (std::string(name) == "empty") {
      cursor->AppendRecord(r.data(), true);
      EXPECT_EQ(TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer()), 1);
      EXPECT_EQ(cursor->GetLastAutoIncValue(), 1);
    } else {
      // Id 1 is an active record's: refused instead of given twice.
      const TTableState before = StateOf(*cursor);
      const TRaised clash = Raised([&] { cursor->AppendRecord(r.data(), true); });
      EXPECT_EQ(clash.Code, MOLVEX_KEYVIOL);
      EXPECT_EQ(clash.Index, "Sys Deleted");
      EXPECT_TRUE(StateOf(*cursor) == before);
    }
    ExpectSoundIndexes(*cursor);
  }
}

// --- Words, BLOBs and index builds --------------------------------------------------

// The word keys and memo of a record come and go with its writes.
TEST(DataCursorWrites, WordKeysAndMemosFollowAppendModifyAndDelete) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(true));
  auto cursor = bench.OpenCursor("refs");
  constexpr std::uint16_t kTitle = 2;
  constexpr std::uint16_t kNotes = 4;
  const std::string memo = "delta epsilon";

  auto a = NewRecord(*cursor, 1, "alpha beta", 2001);
  std::int32_t size = 0;
  ASSERT_EQ(cursor->OpenBlob(kNotes, a.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  ASSERT_EQ(cursor->PutBlob(kNotes, a.data(), 0, memo.data(), std::int32_t(memo.size()), false), 0);
  cursor->AppendRecord(a.data(), true);
  ASSERT_EQ(cursor->FreeBlob(kNotes, a.data(), false, false), 0);
  const std::int32_t aId = TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer());
  const std::int32_t aNumber = cursor->CurrentRecord->RecordNumber;
  auto b = NewRecord(*cursor, 2, "beta gamma", 2002);
  cursor->AppendRecord(b.data(), false);
  const std::int32_t bId = TDataCursor::GetRecordId(b.data());

  EXPECT_TRUE(cursor->CheckWordKeys(kTitle, "alpha beta", aId, aNumber));
  EXPECT_TRUE(cursor->CheckWordKeys(kNotes, memo, aId, aNumber));
  EXPECT_TRUE(cursor->CheckWordKeys(kTitle, "beta gamma", bId, 2));
  // The stored memo reads back.
  GoTo(*cursor, 1);
  auto stored = CurrentBytes(*cursor);
  ASSERT_EQ(cursor->OpenBlob(kNotes, stored.data(), TDataCursor::bmRead, false, false, size), 0);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::int32_t got = 0;
  ASSERT_EQ(cursor->GetBlob(kNotes, stored.data(), 0, text.data(), size, got, false), 0);
  EXPECT_EQ(text, memo);
  ASSERT_EQ(cursor->FreeBlob(kNotes, stored.data(), false, false), 0);

  auto edit = CurrentBytes(*cursor);
  PutString(cursor->FieldDesc(kTitle), edit.data(), "alpha zeta");
  cursor->ModifyRecord(edit.data(), false, true);
  EXPECT_TRUE(cursor->CheckWordKeys(kTitle, "alpha zeta", aId, aNumber));
  EXPECT_FALSE(cursor->CheckWordKeys(kTitle, "beta", aId, aNumber));
  EXPECT_TRUE(cursor->CheckWordKeys(kNotes, memo, aId, aNumber));

  const std::uint32_t blocks = cursor->GetBlobBlockCount();
  cursor->DeleteRecord(CurrentBytes(*cursor).data(), true);
  EXPECT_FALSE(cursor->CheckWordKeys(kTitle, "alpha", aId, aNumber));
  EXPECT_FALSE(cursor->CheckWordKeys(kNotes, "delta", aId, aNumber));
  EXPECT_TRUE(cursor->CheckWordKeys(kTitle, "beta gamma", bId, 2));
  EXPECT_LE(cursor->GetBlobBlockCount(), blocks);
  EXPECT_TRUE(cursor->OpenBlobs.empty());
  EXPECT_EQ(cursor->GetActiveRecordCount(), 1);
  ExpectSoundIndexes(*cursor);
}

// Deletes and memo changes made while walking the records with
// GetNextRecord: each write moves the leaf under the walk, and the next
// step finds its place again by a new search that may land on the page the
// walk holds. Every page must be free of the walk afterwards, or its
// changes are never written (at the close of an exclusive cursor, at the
// end of a shared write) and the table no longer verifies or opens.
TEST(DataCursorWrites, WritesDuringAWalkLeaveATableThatVerifiesAndOpens) {
  struct TCase {
    bool Exclusive;
    int Records;
    std::set<std::int32_t> Changed;
    bool Modify;  // a new memo instead of a delete
  };
  const TCase cases[] = {
      {true, 2, {1}, false}, {false, 2, {1}, false}, {true, 6, {2, 5}, false},
      {false, 6, {2, 5}, false}, {true, 6, {2, 5}, true}, {false, 6, {2, 5}, true},
  };
  constexpr std::uint16_t kNotes = 4;
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.Exclusive ? "exclusive" : "shared") << ", " << c.Changed.size()
                                      << " of " << c.Records << (c.Modify ? " modified" : " deleted"));
    TCursorBench bench;
    bench.CreateTable("refs", CursorTableParams(true));
    auto cursor = bench.OpenCursor("refs", c.Exclusive);
    auto putNotes = [&](std::vector<std::uint8_t>& r, const std::string& notes) {
      std::int32_t size = 0;
      ASSERT_EQ(cursor->OpenBlob(kNotes, r.data(), TDataCursor::bmReadWrite, false, false, size), 0);
      ASSERT_EQ(cursor->TruncateBlob(kNotes, r.data(), 0, false), 0);
      ASSERT_EQ(cursor->PutBlob(kNotes, r.data(), 0, notes.data(), std::int32_t(notes.size()), false), 0);
    };
    for (std::int32_t id = 1; id <= c.Records; ++id) {
      auto r = NewRecord(*cursor, id, "title " + std::to_string(id), std::int16_t(1990 + id));
      putNotes(r, "notes on " + std::to_string(id) + " " + std::string(std::size_t(id) * 3, 'x'));
      cursor->AppendRecord(r.data(), false);
      cursor->FreeAllBlobs(true);
    }
    std::vector<std::uint8_t> r(cursor->RecordSize, 0);
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) {
      if (c.Changed.count(IdOf(*cursor, r.data())) == 0) continue;
      if (c.Modify) {
        putNotes(r, "rewritten notes");
        cursor->ModifyRecord(r.data(), true, false);
        cursor->FreeAllBlobs(true);
      } else {
        cursor->DeleteRecord(r.data(), false);
      }
    }
    cursor->Close(false);

    auto verify = bench.NewCursor("refs");
    verify->SetExclusive(true);
    std::vector<std::string> log;
    verify->SetRepairLogCallback([&log](TDataCursor*, std::string_view line) {
      log.emplace_back(line);
      return true;
    });
    EXPECT_TRUE(verify->RepairTable(true, false, false, true, false)) << ::testing::PrintToString(log);
    const int left = c.Records - (c.Modify ? 0 : int(c.Changed.size()));
    EXPECT_NO_THROW({
      auto reopened = bench.OpenCursor("refs");
      EXPECT_EQ(reopened->GetRecordCount(), left);
      ExpectSoundIndexes(*reopened);
    });
  }
}

// Under key compression 3 an entry's packed size depends on the entry
// before it: deleting (k0002, null) leaves (k0002, "a") after (k0001, "a"),
// with a shared prefix of 5 bytes instead of 101, so the leaf grows on a
// delete. The leaf is split then, and every delete of the pairs goes
// through: the table verifies, and each index holds the active records.
TEST(DataCursorWrites, DeletesThatGrowACompressedLeafSplitIt) {
  TTableCreateParams params;
  params.Fields = {MakeField(0, "ID", dtInteger), MakeField(0, "A", dtString, 100),
                   MakeField(0, "B", dtString, 100)};
  LayOutFields(params.Fields);
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByAB", {2, 3}, false, kcBoth));
  auto name = [](int n) {
    std::string digits = std::to_string((n + 1) / 2);
    return "k" + std::string(4 - digits.size(), '0') + digits;
  };
  TCursorBench bench;
  bench.CreateTable("pairs", params, 600, [&](std::uint8_t* r, int n) {
    PutInteger(params.Fields[0], r, n);
    PutString(params.Fields[1], r, name(n));
    if (n % 2 == 0) PutString(params.Fields[2], r, "a");  // odd records: B is null
  });
  {
    auto cursor = bench.OpenCursor("pairs");
    for (std::int32_t id = 599; id >= 1; id -= 2) {
      GoTo(*cursor, id);
      ASSERT_EQ(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()), id);
      const auto seen = CurrentBytes(*cursor);
      ASSERT_EQ(ErrorOf([&] { cursor->DeleteRecord(seen.data(), false); }), 0) << "deleting " << id;
    }
    cursor->Close(false);
  }

  auto verify = bench.NewCursor("pairs");
  verify->SetExclusive(true);
  std::vector<std::string> log;
  verify->SetRepairLogCallback([&log](TDataCursor*, std::string_view line) {
    log.emplace_back(line);
    return true;
  });
  EXPECT_TRUE(verify->RepairTable(true, false, false, true, false)) << ::testing::PrintToString(log);
  auto reopened = bench.OpenCursor("pairs");
  EXPECT_EQ(reopened->GetRecordCount(), 300);
  ExpectSoundIndexes(*reopened);
  reopened->SetIndexName("ByAB");
  const TEntries entries = IndexEntries(*reopened, reopened->IndexNumber);
  ASSERT_EQ(entries.size(), 300u);
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].second, 2 * (i + 1)) << i;
}

// An index build drops a record whose key it could not insert: its other
// keys go, "Sys Deleted" marks it deleted, and its slot heads the free
// chain.
TEST(DataCursorWrites, DiscardDropsARecordExceptFromTheSkippedIndex) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 5);
  auto cursor = bench.OpenCursor("refs");
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);

  cursor->BeginWrite();
  TRecord* record = cursor->ReadRecord(3, false, false, false);
  ASSERT_NE(record, nullptr);
  // The build of "ByTitle" failed on record 3: its key is not there.
  cursor->SelectIndex(1);
  cursor->BuildKey(record->GetBuffer(), key.data());
  cursor->DeleteKey(key.data());
  cursor->SelectIndex(kPrimarySlot);
  cursor->DiscardRecord(*record, 1);
  cursor->ReleaseRecord(record);
  cursor->FlushBuffers(false, false, true, true, false);
  cursor->EndWrite();

  EXPECT_EQ(cursor->IndexNumber, kPrimarySlot);
  EXPECT_EQ(cursor->GetActiveRecordCount(), 4);
  EXPECT_EQ(cursor->GetPhysicalRecordCount(), 5);
  EXPECT_EQ(cursor->Table->DataFile().Header().FreeHead(), 3);
  ExpectSoundIndexes(*cursor);
  // The slot is the next append's.
  auto r = NewRecord(*cursor, 30, "New", 2030);
  cursor->AppendRecord(r.data(), true);
  EXPECT_EQ(cursor->CurrentRecord->RecordNumber, 3);
}

// --- Processes ----------------------------------------------------------------------

TEST(DataCursorWrites, TwoProcessesAppendingAtOnceLeaveOneConsistentTable) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  constexpr int kEach = 5000;
  const std::string folder = bench.Dir.path().string() + "/";

  // Each child appends its own range of IDs; a busy table is the caller's
  // to retry.
  auto appender = [&folder](int firstId) {
    return [&folder, firstId](const TForkedChild::TReport&) -> std::int32_t {
      TDataSession session;
      session.SetSleepFunction([](std::uint32_t) { std::this_thread::yield(); });
      TDataDirectory* database = session.OpenDirectory("", folder, false);
      TDataCursor cursor(database);
      cursor.SetTableName("refs");
      cursor.Open();
      for (int i = 0; i < kEach; ++i) {
        auto r = NewRecord(cursor, firstId + i, "P" + std::to_string(firstId), static_cast<std::int16_t>(i));
        for (;;) {
          const std::uint16_t code = ErrorOf([&] { cursor.AppendRecord(r.data(), false); });
          if (code == 0) break;
          if (code != MOLVEX_LOCKTIMEOUT && code != MOLVEX_RECLOCKFAILED) return static_cast<int>(code);
        }
      }
      cursor.Close(false);
      return 0;
    };
  };
  // Both children are forked from this thread, one after the other: a fork
  // while another thread of the test is inside the allocator leaves the
  // child waiting forever on the allocator's lock.
  TForkedChild first(appender(1), 240);
  TForkedChild second(appender(1 + kEach), 240);
  for (TForkedChild* child : {&first, &second}) {
    const TForkedChild::TEnd end = child->Wait();
    EXPECT_TRUE(end.Exited && end.HasResult && end.Result == 0) << end.Describe();
  }

  auto cursor = bench.OpenCursor("refs");
  EXPECT_EQ(cursor->GetActiveRecordCount(), 2 * kEach);
  EXPECT_EQ(cursor->GetPhysicalRecordCount(), 2 * kEach);
  ExpectSoundIndexes(*cursor);
  std::set<std::int32_t> ids;
  std::set<std::int32_t> fieldIds;
  cursor->SetToBegin();
  for (;;) {
    cursor->Move(1);
    if (cursor->Eof) break;
    cursor->ReadCurrentRecord(false);
    ids.insert(TDataCursor::GetRecordId(cursor->CurrentRecord->GetBuffer()));
    fieldIds.insert(IdOf(*cursor, cursor->CurrentRecord->GetBuffer()));
  }
  EXPECT_EQ(ids.size(), std::size_t(2 * kEach));
  EXPECT_EQ(fieldIds.size(), std::size_t(2 * kEach));
  EXPECT_EQ(*fieldIds.rbegin(), 2 * kEach);
}

}  // namespace data_cursor_writes_test
}  // namespace lumora::testing
