/*
 * Checks record, table and section locking of data cursors. Two cursors of one session share one
 * table object, so a record lock held by one fails at once for the other. Between sessions, a lock
 * waits through the configured retries, counted by a replacement sleep function, before failing.
 * The tests also check that each locking or section call picks up another session's write by
 * refreshing the cursor's change count. Exclusive cursors keep no lock bookkeeping and write the
 * data header only on a forced flush, and discarding buffers empties the record cache.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::TCursorBench;

// A second session on the bench's directory, its sleeps counted.
struct TOtherSession {
  // The sleep lambda captures this, so a TOtherSession must stay where it was built for as long as
  // its session may sleep.
  explicit TOtherSession(TCursorBench& bench) {
    Session.SetSleepFunction([this](std::uint32_t) { ++Sleeps; });
    // Same directory path as the bench, so its cursors open the bench's table files as a second
    // session.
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

// Changes record 1 in the cursor's session and writes it: another
// session's change for everyone else.
void WriteRecordOne(TDataCursor& writer) {
  writer.BeginWrite();
  TRecord* record = writer.ReadRecord(1, false, false, false);
  // Overwrites the first byte of field 2's value; the +1 skips the field's null byte.
  record->GetBuffer()[writer.FieldDesc(2).FieldOffset() + 1] = 'X';
  record->Modified = true;
  writer.ReleaseRecord(record);
  // The flush puts the changed record on disk, where the other session's next locking or section
  // call can see a new change count.
  writer.FlushBuffers(false, false, true, false, false);
  writer.EndWrite();
}

TEST(DataCursorLocks, RecordHeldByAnotherCursorOfTheTableFailsAtOnce) {
  TCursorBench bench;
  int sleeps = 0;
  bench.Session.SetSleepFunction([&](std::uint32_t) { ++sleeps; });
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto first = bench.OpenCursor("refs");
  auto second = bench.OpenCursor("refs");
  // Both cursors must share one table object, since the conflict checked next is found inside that
  // object.
  ASSERT_EQ(first->Table, second->Table);

  first->LockRecord(2);
  EXPECT_EQ(first->LockedRecord, 2);
  EXPECT_TRUE(first->Table->IsCursorLocked(2));
  EXPECT_EQ(RaisedCode([&] { second->LockRecord(2); }), MOLVEX_RECLOCKFAILED);
  EXPECT_EQ(sleeps, 0);  // no waiting for a lock that no retry could get
  EXPECT_EQ(second->LockedRecord, 0);
  second->LockRecord(3);  // other records stay free

  first->UnlockRecord(2);
  EXPECT_EQ(first->LockedRecord, 0);
  // After the unlock the table holds nothing on record 2, so the second cursor can take it.
  EXPECT_FALSE(first->Table->IsRecordLocked(2));
  second->LockRecord(2);
  EXPECT_EQ(second->LockedRecord, 2);

  // 0 stands for the current record.
  first->CurrentRecord->RecordNumber = 1;
  first->LockRecord(0);
  EXPECT_EQ(first->LockedRecord, 1);
  EXPECT_TRUE(first->Table->IsRecordLocked(1));
  first->UnlockRecord(0);
  EXPECT_FALSE(first->Table->IsRecordLocked(1));

  // Unlocking what is not locked, and record numbers below 1.
  EXPECT_EQ(RaisedCode([&] { first->UnlockRecord(1); }), MOLVEX_UNLOCKFAILED);
  EXPECT_EQ(RaisedCode([&] { first->LockRecord(-4); }), MOLVEX_RECLOCKFAILED);
  // The failed calls leave LockedRecord at 0.
  EXPECT_EQ(first->LockedRecord, 0);
}

TEST(DataCursorLocks, OtherSessionsWaitForRecordsAndTables) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto mine = bench.OpenCursor("refs");
  TOtherSession other(bench);
  // Two retries, so the refused lock below sleeps exactly twice before giving up.
  other.Session.SetLockRetryCount(2);
  auto theirs = other.Open("refs");

  mine->LockRecord(1);
  EXPECT_EQ(RaisedCode([&] { theirs->LockRecord(1); }), MOLVEX_RECLOCKFAILED);
  EXPECT_EQ(other.Sleeps, 2);  // the retries ran out
  // The refused attempt records no lock for that record in the other session's table.
  EXPECT_FALSE(theirs->Table->IsCursorLocked(1));
  mine->UnlockRecord(1);
  theirs->LockRecord(1);
  theirs->UnlockRecord(1);

  mine->LockTable();
  EXPECT_TRUE(mine->Table->TableLocked());
  EXPECT_EQ(RaisedCode([&] { theirs->LockTable(); }), MOLVEX_LOCKED);
  // A table lock held by another session also blocks single record locks.
  EXPECT_EQ(RaisedCode([&] { theirs->LockRecord(2); }), MOLVEX_RECLOCKFAILED);
  mine->UnlockTable();
  EXPECT_FALSE(mine->Table->TableLocked());
  theirs->LockTable();
  theirs->UnlockTable();
}

TEST(DataCursorLocks, SectionsAndLocksCatchUpWithOtherSessions) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto reader = bench.OpenCursor("refs");
  TOtherSession other(bench);
  auto writer = other.Open("refs");

  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"BeginRead", [&] { reader->BeginRead(); reader->EndRead(); }},
      {"BeginWrite", [&] { reader->BeginWrite(); reader->EndWrite(); }},
      {"LockRecord", [&] { reader->LockRecord(2); reader->UnlockRecord(2); }},
      {"LockTable", [&] { reader->LockTable(); reader->UnlockTable(); }},
  };
  // Each step follows a fresh write by the other session, so each step must pick up a new change
  // count on its own.
  for (const auto& [name, step] : steps) {
    WriteRecordOne(*writer);
    const std::uint32_t before = reader->DataChangeCount;
    step();
    EXPECT_NE(reader->DataChangeCount, before) << name;
    // Equal to the data file's count, so the cursor has caught up with the file and not merely
    // changed its number.
    EXPECT_EQ(reader->DataChangeCount, reader->Table->DataFile().GetChangeCount()) << name;
    // Each begin/end pair must leave no lock or section held.
    EXPECT_FALSE(reader->Table->WriteLocked() || reader->Table->ReadLocked() || reader->Table->CursorReadLocked() ||
                 reader->Table->TableLocked())
        << name;
  }

  // A record lock inside the navigation section keeps the section's read
  // lock for the section to end.
  reader->Table->BeginCursorRead();
  ASSERT_TRUE(reader->Table->CursorReadLocked());
  reader->LockRecord(3);
  // The record lock's own read lock was not dropped while the navigation section was still open.
  EXPECT_TRUE(reader->Table->CursorReadLocked());
  reader->EndNavigationRead();
  reader->UnlockRecord(3);

  // The writer's own flush is no change by another session to itself.
  EXPECT_FALSE(writer->TableChanged());
  // The write section excludes other writers while it is held.
  reader->BeginWrite();
  EXPECT_TRUE(reader->Table->WriteLocked());
  // The other session's BeginWrite runs into the held write section and fails with
  // MOLVEX_LOCKTIMEOUT.
  EXPECT_EQ(RaisedCode([&] { writer->BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
  reader->EndWrite();
  writer->BeginWrite();
  writer->EndWrite();
}

TEST(DataCursorLocks, ExclusiveCursorsTakeNoLocksAndDeferHeaderWrites) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto cursor = bench.OpenCursor("refs", true);
  cursor->LockRecord(1);
  // The second lock of the same record is not refused, because an exclusive cursor records nothing
  // for the first.
  cursor->LockRecord(1);  // no bookkeeping either, so no 10258
  EXPECT_EQ(cursor->LockedRecord, 0);
  EXPECT_FALSE(cursor->Table->IsCursorLocked(1));
  cursor->LockTable();
  cursor->BeginWrite();
  cursor->BeginRead();
  // None of the lock states was set by the calls above.
  EXPECT_FALSE(cursor->Table->TableLocked() || cursor->Table->WriteLocked() || cursor->Table->ReadLocked());
  cursor->EndRead();
  cursor->EndWrite();
  cursor->UnlockTable();
  cursor->UnlockRecord(1);

  // Without force only the header is marked; with force it is written.
  const std::string path = bench.FilePath("refs.DAT");
  // Snapshot of the data file before the record change.
  const std::string before = lumora::testing::FileBytes(path);
  TRecord* record = cursor->ReadRecord(1, false, false, false);
  // Sets the first byte of the Title value to 'Z'.
  record->GetBuffer()[cursor->FieldDesc(2).FieldOffset() + 1] = 'Z';
  record->Modified = true;
  cursor->ReleaseRecord(record);
  // First argument false: not forced.
  cursor->FlushBuffers(false, false, true, false, false);
  EXPECT_TRUE(cursor->Table->DataFile().HeaderModified());
  // The file is unchanged byte for byte: the unforced flush only marked the header.
  EXPECT_EQ(lumora::testing::FileBytes(path), before);
  // The forced flush writes the header, so the file now differs from the snapshot.
  cursor->FlushBuffers(true, false, true, false, false);
  EXPECT_FALSE(cursor->Table->DataFile().HeaderModified());
  EXPECT_NE(lumora::testing::FileBytes(path), before);
}

TEST(DataCursorLocks, DiscardBuffersDropsTheCaches) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto cursor = bench.OpenCursor("refs");
  // Reading and releasing a record leaves it in the cache, which the ASSERT confirms before
  // discarding.
  cursor->ReleaseRecord(cursor->ReadRecord(1, false, false, false));
  ASSERT_GT(cursor->Table->DataFile().CachedRecordCount(), 0u);
  cursor->DiscardBuffers(true, true);
  EXPECT_EQ(cursor->Table->DataFile().CachedRecordCount(), 0u);
}

}  // namespace
}  // namespace molvex
