// The shared table's locks and change detection: sessions of this process
// (separate table objects) and of another process (a forked child) on the
// same files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "testing/child_process.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CreateSampleTable;
using lumora::testing::MakeIndexDesc;
using lumora::testing::OfdLocksOn;
using lumora::testing::RunInChildProcess;
using lumora::testing::TempDir;
using lumora::testing::TTableSession;

// The engine code f raised, 0 when it raised nothing.
class TableLocksTest : public ::testing::Test {
 protected:
  // Each test starts from a freshly created REFS table in its own temporary directory, so no lock
  // or cache state carries over from another test.
  void SetUp() override { CreateSampleTable(Dir(), "REFS", true, 5); }

  // Ends with a slash so file names can be appended directly. This same string is what engine
  // errors report as their database context.
  std::string Dir() const { return dir_.path().string() + "/"; }
  std::string PathOf(const char* ext) const { return Dir() + "REFS" + ext; }

  // Each call builds a separate table object on the same files, and tests treat these sessions as
  // separate lock holders. With exclusive set, the table takes no file locks at all (see
  // ExclusiveTableTakesNoLocks).
  std::unique_ptr<TTableSession> OpenSession(bool exclusive = false) {
    auto session = std::make_unique<TTableSession>(Dir(), "REFS", exclusive);
    session->Table.Open();
    return session;
  }

  // A handle of its own on one of the files, as a session that takes
  // single bytes by hand.
  std::unique_ptr<TFileHandler> RawHandle(const char* ext) {
    auto handle = std::make_unique<TFileHandler>();
    handle->FileName = PathOf(ext);
    handle->OpenFile();
    return handle;
  }

  TempDir dir_;
};

TEST_F(TableLocksTest, LocksLieAtTheDocumentedOffsets) {
  auto session = OpenSession();
  TDataTable& table = session->Table;

  // LockRecord raises on failure and returns whether it saw another party's change, so false here
  // means locked with nothing new. A record lock also takes a cursor read lock, which puts reader
  // bytes on the index and BLOB files.
  ASSERT_FALSE(table.LockRecord(1));
  const std::uint16_t reader = table.CursorReadByteIndex();
  const std::uint16_t blobReader = table.CursorReadByteBlob();
  // Reader bytes are counted down from the top of the 32-bit offset range: reader n sits at byte
  // 0xFFFFFFFF - n, as the checks below expect.
  ASSERT_GE(reader, kFirstReaderByte);
  ASSERT_GE(blobReader, kFirstReaderByte);
  // Each OfdLocksOn entry is an inclusive first and last byte. A record lock is a single byte on
  // the data file.
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{4294967293u, 4294967293u}}));
  EXPECT_EQ(OfdLocksOn(PathOf(".IDX")), (decltype(OfdLocksOn("")){{0xFFFFFFFFu - reader, 0xFFFFFFFFu - reader}}));
  EXPECT_EQ(OfdLocksOn(PathOf(".BLB")),
            (decltype(OfdLocksOn("")){{0xFFFFFFFFu - blobReader, 0xFFFFFFFFu - blobReader}}));
  // Both the reader bytes and the record byte must be gone before the table lock check, or they
  // would show up in its expected list.
  table.EndCursorRead();
  table.UnlockRecord(1);

  // The table lock is one range on the data file whose top end is record 1's byte. This is why it
  // collides with record locks held elsewhere.
  ASSERT_FALSE(table.LockTable());
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{4094967293u, 4294967293u}}));
  table.UnlockTable();

  // A write takes one byte on the data file and one range on each of the index and BLOB files.
  // Each range runs from 0xFFFFFFFF - 65536 to 0xFFFFFFFF - 1, so it holds the byte of every
  // 16-bit reader number from 1 up. EndWrite gives all three back.
  ASSERT_FALSE(table.BeginWrite());
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{4294967295u, 4294967295u}}));
  EXPECT_EQ(OfdLocksOn(PathOf(".IDX")), (decltype(OfdLocksOn("")){{4294901759u, 4294967294u}}));
  EXPECT_EQ(OfdLocksOn(PathOf(".BLB")), (decltype(OfdLocksOn("")){{4294901759u, 4294967294u}}));
  table.EndWrite();
  EXPECT_TRUE(OfdLocksOn(PathOf(".DAT")).empty());
  EXPECT_TRUE(OfdLocksOn(PathOf(".IDX")).empty());
  EXPECT_TRUE(OfdLocksOn(PathOf(".BLB")).empty());
}

// A failed attempt is followed by a 100 ms sleep, except the last one. So r retries mean r+1
// attempts and r sleeps, checked both in-process and from a forked child.
TEST_F(TableLocksTest, RecordHeldElsewhereIsTriedRetryCountPlusOneTimes) {
  struct Case {
    const char* name;
    std::uint8_t retries;
  };
  const Case cases[] = {{"the default 15 retries: 16 attempts", 15}, {"no retry: one attempt", 0}, {"one retry", 1}};

  auto holder = OpenSession();
  // The holder drops the cursor read lock that LockRecord took, so only the record byte stands in
  // the way.
  ASSERT_FALSE(holder->Table.LockRecord(3));
  holder->Table.EndCursorRead();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = OpenSession();
    other->Session.SetLockRetryCount(c.retries);
    // A failed LockRecord leaves neither the record nor a cursor read lock behind, as the next two
    // checks show.
    EXPECT_EQ(RaisedCode([&] { other->Table.LockRecord(3); }), MOLVEX_RECLOCKFAILED);
    EXPECT_EQ(other->SleepsOf(100), c.retries);
    EXPECT_FALSE(other->Table.IsRecordLocked(3));
    EXPECT_FALSE(other->Table.CursorReadLocked());

    // The child returns its sleep count when it got the expected error, and the negated error code
    // otherwise.
    const int childSleeps = RunInChildProcess([&] {
      TTableSession child(Dir(), "REFS");
      child.Session.SetLockRetryCount(c.retries);
      child.Table.Open();
      const int code = RaisedCode([&] { child.Table.LockRecord(3); });
      return code == MOLVEX_RECLOCKFAILED ? child.SleepsOf(100) : -code;
    });
    EXPECT_EQ(childSleeps, c.retries);
  }

  // Another record is free, and the record is free again once unlocked.
  auto other = OpenSession();
  // A neighbouring record is unaffected, since each record lock is its own single byte.
  EXPECT_FALSE(other->Table.LockRecord(4));
  other->Table.EndCursorRead();
  holder->Table.UnlockRecord(3);
  EXPECT_FALSE(other->Table.LockRecord(3));
  EXPECT_TRUE(other->Table.IsRecordLocked(3));
  // A record locked by a session of this process is refused to another process on its first
  // attempt.
  EXPECT_EQ(RunInChildProcess([&] {
              TTableSession child(Dir(), "REFS");
              child.Session.SetLockRetryCount(0);
              child.Table.Open();
              return RaisedCode([&] { child.Table.LockRecord(3); });
            }),
            MOLVEX_RECLOCKFAILED);
}

TEST_F(TableLocksTest, LockWaitsAndSucceedsWhenTheHolderLetsGo) {
  auto holder = OpenSession();
  ASSERT_FALSE(holder->Table.LockRecord(2));
  holder->Table.EndCursorRead();

  auto waiter = OpenSession();
  // SleepsOf already counts the current sleep when OnSleep runs. The release therefore happens
  // during the third 100 ms sleep, and the fourth attempt succeeds.
  waiter->OnSleep = [&](std::uint32_t ms) {
    if (ms == 100 && waiter->SleepsOf(100) == 3) holder->Table.UnlockRecord(2);
  };
  EXPECT_FALSE(waiter->Table.LockRecord(2));
  EXPECT_EQ(waiter->SleepsOf(100), 3);
  EXPECT_TRUE(waiter->Table.IsRecordLocked(2));
}

TEST_F(TableLocksTest, RecordNumbersOutsideTheTableAreRefused) {
  auto session = OpenSession();
  TDataTable& table = session->Table;
  struct Case {
    const char* name;
    bool lock;
    std::int32_t record;
    int code;
  };
  // Locks of record 0, of a negative number or past kMaxLockableRecord are refused. So are unlocks
  // of record 0 or of a record never locked. Each error names the table and the database
  // directory.
  const Case cases[] = {
      {"lock record 0", true, 0, MOLVEX_RECLOCKFAILED},
      {"lock a negative record", true, -1, MOLVEX_RECLOCKFAILED},
      {"lock past the table lock's range", true, static_cast<std::int32_t>(kMaxLockableRecord + 1),
       MOLVEX_RECLOCKFAILED},
      {"unlock record 0", false, 0, MOLVEX_UNLOCKFAILED},
      {"unlock a record never locked", false, 4, MOLVEX_UNLOCKFAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.lock) {
        table.LockRecord(c.record);
      } else {
        table.UnlockRecord(c.record);
      }
      ADD_FAILURE() << "no error";
    } catch (const EMolvexEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Context(ecTable), "REFS");
      EXPECT_EQ(e.Context(ecDatabase), Dir());
    }
    EXPECT_FALSE(table.CursorReadLocked());
  }
  // The last lockable record is still a record byte of its own.
  EXPECT_FALSE(table.LockRecord(static_cast<std::int32_t>(kMaxLockableRecord)));
  table.EndCursorRead();
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{kTableLockOffset, kTableLockOffset}}));
  table.UnlockRecord(static_cast<std::int32_t>(kMaxLockableRecord));
}

TEST_F(TableLocksTest, TableLockAndRecordLocksOfOtherSessionsExcludeEachOther) {
  auto a = OpenSession();
  auto b = OpenSession();
  // Two retries give two 100 ms sleeps before LockTable gives up with MOLVEX_LOCKED.
  a->Session.SetLockRetryCount(2);
  b->Session.SetLockRetryCount(2);

  ASSERT_FALSE(a->Table.LockRecord(5));
  a->Table.EndCursorRead();
  EXPECT_EQ(RaisedCode([&] { b->Table.LockTable(); }), MOLVEX_LOCKED);
  EXPECT_EQ(b->SleepsOf(100), 2);
  EXPECT_FALSE(b->Table.TableLocked());
  EXPECT_EQ(RunInChildProcess([&] {
              TTableSession child(Dir(), "REFS");
              child.Session.SetLockRetryCount(0);
              child.Table.Open();
              return RaisedCode([&] { child.Table.LockTable(); });
            }),
            MOLVEX_LOCKED);

  a->Table.UnlockRecord(5);
  EXPECT_FALSE(b->Table.LockTable());
  EXPECT_TRUE(b->Table.TableLocked());
  // Under its own table lock a table takes no record bytes.
  EXPECT_FALSE(b->Table.LockRecord(1));
  EXPECT_FALSE(b->Table.IsRecordLocked(1));
  // b's table lock range covers record 1's byte, so a is refused even though b took no record
  // byte.
  EXPECT_EQ(RaisedCode([&] { a->Table.LockRecord(1); }), MOLVEX_RECLOCKFAILED);
  a->Table.EndCursorRead();
  EXPECT_EQ(RaisedCode([&] { a->Table.LockTable(); }), MOLVEX_LOCKED);

  b->Table.UnlockTable();
  // After UnlockTable, the record that a was refused can be had.
  EXPECT_FALSE(a->Table.LockRecord(1));
}

// A transaction's record unlocks wait for the commit, which gives the
// stretch 1-3 back with one call and 5 with another. Another session of
// this process keeps record 4 throughout, and every other party sees what
// one release per record would leave.
TEST_F(TableLocksTest, CommitGivesDeferredRecordLocksBackInStretches) {
  auto session = OpenSession();
  auto other = OpenSession();
  TDataTable& table = session->Table;
  session->Session.SetLockRetryCount(0);
  other->Session.SetLockRetryCount(0);
  // other holds record 4 for the whole test, so its byte sits between the stretches the commit
  // releases.
  ASSERT_FALSE(other->Table.LockRecord(4));
  other->Table.EndCursorRead();

  // With the header locked, UnlockRecord only queues the record and its byte stays held. That is
  // why other is still refused records 1, 2, 3 and 5 until UnlockHeader.
  table.LockHeader();
  for (std::int32_t n : {3, 1, 2, 5}) {
    table.LockRecord(n);
    table.UnlockRecord(n);
  }
  for (std::int32_t n : {1, 2, 3, 5}) {
    EXPECT_EQ(RaisedCode([&] { other->Table.LockRecord(n); }), MOLVEX_RECLOCKFAILED) << n;
    other->Table.EndCursorRead();
  }
  table.UnlockHeader();

  // After the commit, only other's byte for record 4 remains on the data file.
  const auto four = RecordLockOffset(4);
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{four, four}}));
  for (std::int32_t n : {1, 2, 3, 4, 5}) {
    EXPECT_EQ(table.IsRecordLocked(n), false) << n;
    const int code = RunInChildProcess([&] {
      TTableSession child(Dir(), "REFS");
      child.Session.SetLockRetryCount(0);
      child.Table.Open();
      return RaisedCode([&] { child.Table.LockRecord(n); });
    });
    EXPECT_EQ(code, n == 4 ? MOLVEX_RECLOCKFAILED : 0) << n;
  }
  // The in-process list let them go as well, and kept record 4.
  for (std::int32_t n : {1, 2, 3, 5}) {
    EXPECT_FALSE(table.LockRecord(n)) << n;
    table.EndCursorRead();
  }
  // The table's own list still marks record 4 as held by other, so the table refuses it.
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(4); }), MOLVEX_RECLOCKFAILED);
}

// Records scattered over the table go back at the commit in one run: the
// bytes between them that nobody holds are released along, which changes
// nothing, and a lock that another process holds between them (taken here
// through an open file description of its own, as another process would
// hold it) stays in force.
TEST_F(TableLocksTest, CommitReleasesScatteredRecordsAndKeepsOthersLocksBetweenThem) {
  auto session = OpenSession();
  TDataTable& table = session->Table;
  // A separate open gives a separate open file description. An OFD lock is only released through
  // the description that took it, so the commit's run cannot remove this lock.
  const int foreign = ::open(PathOf(".DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(foreign, 0);
  struct flock four {};
  four.l_type = F_WRLCK;
  four.l_whence = SEEK_SET;
  four.l_start = static_cast<off_t>(RecordLockOffset(4));
  four.l_len = 1;
  ASSERT_EQ(::fcntl(foreign, F_OFD_SETLK, &four), 0);

  table.LockHeader();
  // Records are locked out of order, and each unlock is queued by the header lock.
  for (std::int32_t n : {5, 1, 3}) {
    table.LockRecord(n);
    table.UnlockRecord(n);
  }
  table.UnlockHeader();

  const auto fourByte = RecordLockOffset(4);
  // Only the foreign byte for record 4 is left, although the released run spanned it.
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{fourByte, fourByte}}));
  for (std::int32_t n : {1, 2, 3, 4, 5}) {
    EXPECT_FALSE(table.IsRecordLocked(n)) << n;
    const int code = RunInChildProcess([&] {
      TTableSession child(Dir(), "REFS");
      child.Session.SetLockRetryCount(0);
      child.Table.Open();
      return RaisedCode([&] { child.Table.LockRecord(n); });
    });
    EXPECT_EQ(code, n == 4 ? MOLVEX_RECLOCKFAILED : 0) << n;
  }
  ::close(foreign);
}

TEST_F(TableLocksTest, TableUnlockWaitsForTheRecordLocksOfItsCursors) {
  auto session = OpenSession();
  TDataTable& table = session->Table;
  // UnlockTable is deferred while one of the table's cursors marks a record locked: the table lock
  // stays and a pending flag is set.
  ASSERT_FALSE(table.LockTable());
  table.MarkCursorLocked(3);

  table.UnlockTable();
  EXPECT_TRUE(table.TableLocked());
  EXPECT_TRUE(table.TableUnlockPending());

  // Once the cursor's mark is cleared, the UnlockRecord for that record also completes the pending
  // table unlock.
  table.ClearCursorLocked(3);
  table.UnlockRecord(3);
  EXPECT_FALSE(table.TableLocked());
  EXPECT_FALSE(table.TableUnlockPending());
  auto other = OpenSession();
  EXPECT_FALSE(other->Table.LockTable());
}

TEST_F(TableLocksTest, WriterWaitsForReadersOfOtherSessions) {
  auto reader = OpenSession();
  auto writer = OpenSession();
  // With this timing, the writer's wait ends after three 3 ms sleeps, as checked below.
  writer->Session.SetShortLockTiming(4, 3);

  ASSERT_FALSE(reader->Table.BeginCursorRead());
  EXPECT_EQ(RaisedCode([&] { writer->Table.BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_EQ(writer->SleepsOf(3), 3);
  EXPECT_FALSE(writer->Table.WriteLocked());
  // The header lock it took first was given back.
  auto data = RawHandle(".DAT");
  // A raw handle that can take and release the header byte shows that nobody still holds it.
  EXPECT_TRUE(data->LockRegion(true, static_cast<std::int64_t>(kHeaderLockOffset), 1));
  EXPECT_TRUE(data->LockRegion(false, static_cast<std::int64_t>(kHeaderLockOffset), 1));

  reader->Table.EndCursorRead();
  // Sleeps is cleared so the check below proves that the second BeginWrite did not wait at all.
  writer->Sleeps.clear();
  EXPECT_FALSE(writer->Table.BeginWrite());
  EXPECT_TRUE(writer->Table.WriteLocked());
  EXPECT_TRUE(writer->Sleeps.empty());

  // Readers and other writers wait for it in turn.
  reader->Session.SetShortLockTiming(2, 3);
  EXPECT_EQ(RaisedCode([&] { reader->Table.BeginCursorRead(); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_FALSE(reader->Table.CursorReadLocked());
  // The reader session's own BeginWrite is held off by the active writer as well.
  EXPECT_EQ(RaisedCode([&] { reader->Table.BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
  writer->Table.EndWrite();
  EXPECT_FALSE(reader->Table.BeginCursorRead());
}

TEST_F(TableLocksTest, WriterThatHoldsItsOwnReadLockFailsAtOnce) {
  auto session = OpenSession();
  // When the blocking reader is the session itself, BeginWrite raises without sleeping, keeps the
  // read lock and leaves no lock on the data file.
  ASSERT_FALSE(session->Table.BeginCursorRead());
  EXPECT_EQ(RaisedCode([&] { session->Table.BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_TRUE(session->Sleeps.empty());
  EXPECT_TRUE(session->Table.CursorReadLocked());
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")).size(), 0u);
}

TEST_F(TableLocksTest, FailedSecondLockOfAStepGivesBackTheFirst) {
  // BeginWrite takes the header byte, then the index writer range, then the BLOB writer range.
  // When a later step fails the earlier ones are released, which the raw handles prove by locking
  // and unlocking each region afterwards.
  auto session = OpenSession();
  session->Session.SetShortLockTiming(2, 3);
  TDataTable& table = session->Table;

  // Another session reads the BLOB file only: the header lock and the
  // index writer range can be had, the BLOB writer range cannot.
  auto blob = RawHandle(".BLB");
  // Reader byte 7 on the BLOB file lies inside the BLOB writer range, so only the last step of
  // BeginWrite fails.
  ASSERT_TRUE(blob->LockRegion(true, static_cast<std::int64_t>(ReaderByteOffset(7)), 1));
  EXPECT_EQ(RaisedCode([&] { table.BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_FALSE(table.WriteLocked());
  auto data = RawHandle(".DAT");
  auto index = RawHandle(".IDX");
  EXPECT_TRUE(data->LockRegion(true, static_cast<std::int64_t>(kHeaderLockOffset), 1));
  EXPECT_TRUE(index->LockRegion(true, static_cast<std::int64_t>(kIndexWriterLockOffset),
                                static_cast<std::int64_t>(kIndexWriterLockLength)));
  EXPECT_TRUE(data->LockRegion(false, static_cast<std::int64_t>(kHeaderLockOffset), 1));
  EXPECT_TRUE(index->LockRegion(false, static_cast<std::int64_t>(kIndexWriterLockOffset),
                                static_cast<std::int64_t>(kIndexWriterLockLength)));
  ASSERT_TRUE(blob->LockRegion(false, static_cast<std::int64_t>(ReaderByteOffset(7)), 1));

  // Another session writes the BLOB file: the index reader byte taken
  // first is given back.
  ASSERT_TRUE(blob->LockRegion(true, static_cast<std::int64_t>(kBlobWriterLockOffset),
                               static_cast<std::int64_t>(kBlobWriterLockLength)));
  // BeginCursorRead takes the index reader byte first, then the BLOB reader byte, which the held
  // BLOB writer range refuses.
  EXPECT_EQ(RaisedCode([&] { table.BeginCursorRead(); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_FALSE(table.CursorReadLocked());
  // The index writer range can only be had if the index reader byte was released.
  EXPECT_TRUE(index->LockRegion(true, static_cast<std::int64_t>(kIndexWriterLockOffset),
                                static_cast<std::int64_t>(kIndexWriterLockLength)));
  EXPECT_TRUE(index->LockRegion(false, static_cast<std::int64_t>(kIndexWriterLockOffset),
                                static_cast<std::int64_t>(kIndexWriterLockLength)));
  ASSERT_TRUE(blob->LockRegion(false, static_cast<std::int64_t>(kBlobWriterLockOffset),
                               static_cast<std::int64_t>(kBlobWriterLockLength)));

  // Another session can write at once.
  auto other = OpenSession();
  EXPECT_FALSE(other->Table.BeginWrite());
  EXPECT_TRUE(other->Sleeps.empty());
  other->Table.EndWrite();
}

// A write inside a transaction leaves the BLOB writer range out (the
// transaction's header lock and the write's index writer range exclude
// every party it would), and another process is refused exactly what it
// was refused during a write that takes the range: reading, writing and the
// table lock, seeing the committed record count all the while. Between the
// writes of the transaction it reads, as before.
TEST_F(TableLocksTest, WritesInATransactionLeaveTheBlobRangeOutAndOthersAreRefusedTheSame) {
  auto session = OpenSession();
  TDataTable& table = session->Table;
  // This is the count the child compares against; nothing in this test commits new records.
  const std::int32_t records = table.GetRecordCount();
  // Bits of what another process meets: 1 reading refused, 2 writing
  // refused, 4 the table lock refused, 8 the committed record count seen.
  auto probe = [&] {
    // Each probe is a fresh child with short waits and no retries, so a refused step fails
    // quickly. EndCursorRead and EndWrite are called whatever the outcome.
    return RunInChildProcess([&] {
      TTableSession child(Dir(), "REFS");
      child.Session.SetShortLockTiming(2, 1);
      child.Session.SetLockRetryCount(0);
      child.Table.Open();
      int met = child.Table.GetRecordCount() == records ? 8 : 0;
      if (RaisedCode([&] { child.Table.BeginCursorRead(); }) == MOLVEX_LOCKTIMEOUT) met |= 1;
      child.Table.EndCursorRead();
      if (RaisedCode([&] { child.Table.BeginWrite(); }) == MOLVEX_LOCKTIMEOUT) met |= 2;
      child.Table.EndWrite();
      if (RaisedCode([&] { child.Table.LockTable(); }) == MOLVEX_LOCKED) met |= 4;
      return met;
    });
  };
  // The inclusive last byte is the offset plus the length minus one.
  const decltype(OfdLocksOn("")) blobRange{{kBlobWriterLockOffset, kBlobWriterLockOffset + kBlobWriterLockLength - 1}};

  // A write outside a transaction takes the range, with a record held.
  ASSERT_FALSE(table.LockRecord(2));
  table.EndCursorRead();
  ASSERT_FALSE(table.BeginWrite());
  EXPECT_EQ(OfdLocksOn(PathOf(".BLB")), blobRange);
  const int duringWrite = probe();
  table.EndWrite();
  table.UnlockRecord(2);
  EXPECT_EQ(duringWrite, 1 | 2 | 4 | 8);

  table.LockHeader();
  // Inside the transaction, reading is still refused at the index reader byte, which the index
  // writer range covers. Writing is refused by the header lock, so the missing BLOB range changes
  // nothing for others.
  ASSERT_FALSE(table.LockRecord(2));
  ASSERT_FALSE(table.BeginWrite());
  EXPECT_TRUE(OfdLocksOn(PathOf(".BLB")).empty());
  EXPECT_EQ(probe(), duringWrite);
  table.EndWrite();
  // Between the transaction's writes, readers get in again, but the header lock still refuses
  // writing and record 2 still refuses the table lock.
  EXPECT_EQ(probe(), 2 | 4 | 8);
  table.UnlockRecord(2);
  table.UnlockHeader();
  EXPECT_EQ(probe(), 8);
}

// An exclusive table returns false for every lock without recording one. Unlocking a record never
// locked raises nothing, and no file gets an OS lock.
TEST_F(TableLocksTest, ExclusiveTableTakesNoLocks) {
  auto exclusive = OpenSession(true);
  TDataTable& table = exclusive->Table;
  EXPECT_FALSE(table.LockRecord(1));
  EXPECT_FALSE(table.IsRecordLocked(1));
  table.UnlockRecord(1);
  table.UnlockRecord(99);
  EXPECT_FALSE(table.LockTable());
  EXPECT_FALSE(table.TableLocked());
  EXPECT_FALSE(table.BeginCursorRead());
  EXPECT_FALSE(table.BeginWrite());
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_TRUE(OfdLocksOn(PathOf(ext)).empty()) << ext;
}

TEST(InMemoryTableLocksTest, SessionsOfTheInMemoryStoreExcludeEachOtherAndSeeChanges) {
  // Sessions opened with the same empty path and name share one in-memory store. a and b go out of
  // scope before a separate session deletes its files.
  CreateSampleTable("", "LOCKMEM", true, 4, true);
  {
    TTableSession a("", "LOCKMEM", false, true);
    TTableSession b("", "LOCKMEM", false, true);
    a.Table.Open();
    b.Table.Open();
    b.Session.SetLockRetryCount(1);
    b.Session.SetShortLockTiming(2, 3);

    ASSERT_FALSE(a.Table.LockRecord(2));
    EXPECT_EQ(RaisedCode([&] { b.Table.LockRecord(2); }), MOLVEX_RECLOCKFAILED);
    b.Table.EndCursorRead();
    EXPECT_EQ(RaisedCode([&] { b.Table.LockTable(); }), MOLVEX_LOCKED);
    // a still holds its cursor read lock from the record lock.
    EXPECT_EQ(RaisedCode([&] { b.Table.BeginWrite(); }), MOLVEX_LOCKTIMEOUT);
    a.Table.EndCursorRead();
    a.Table.UnlockRecord(2);

    // b writes record 5 and flushes it. a's next lock returns true for the change and sees the
    // count go from 4 to 5.
    ASSERT_FALSE(b.Table.BeginWrite());
    TRecord* record = b.Table.DataFile().GetRecord(nullptr, 5, rdForward, false, false);
    record->InitRecord(true);
    b.Table.DataFile().ReleaseRecord(record);
    b.Table.FlushTable(false, false, false, false, false);
    b.Table.EndWrite();
    EXPECT_TRUE(a.Table.LockRecord(5));
    EXPECT_EQ(a.Table.GetRecordCount(), 5);
    a.Table.EndCursorRead();
    a.Table.UnlockRecord(5);
  }
  TTableSession owner("", "LOCKMEM", false, true);
  owner.Table.DeleteFiles();
}

// ---------------------------------------------------------------------------
// Change detection

class ChangeDetectionTest : public TableLocksTest {
 protected:
  // Fills the caches of table: records 1 to 3, the index page, the BLOB
  // block, and a page of a temporary index of its own.
  void FillCaches(TDataTable& table, int& temporarySlot) {
    // Fetching and releasing each record leaves it in the record cache.
    for (std::int32_t n = 1; n <= 3; ++n) {
      table.DataFile().ReleaseRecord(table.DataFile().GetRecord(nullptr, n, rdForward, false, false));
    }
    TPage* page = nullptr;
    ASSERT_TRUE(table.IndexFile().ReadPage(kPrimarySlot, nullptr, 1, page, true));
    table.IndexFile().ReleasePage(page);
    TBlock* block = nullptr;
    ASSERT_TRUE(table.BlobFile().ReadBlock(nullptr, 1, block, 1, false));
    table.BlobFile().ReleaseBlock(block);

    const auto fields = lumora::testing::SampleTableParams(true).Fields;
    TIndexDesc temporary = MakeIndexDesc(fields, "Scratch", {3}, false);
    temporary.SetTemporary(true);
    table.IndexFile().AddIndex(temporary);
    // The added index is the last one, so its slot is the index count after AddIndex.
    temporarySlot = table.IndexFile().IndexCount();
    // This page is expected to stay in cache whatever file another process writes, as the check on
    // temporarySlot shows.
    table.IndexFile().AllocatePage(temporarySlot, nullptr, page);
    table.IndexFile().ReleasePage(page);
  }

};

TEST_F(ChangeDetectionTest, AnotherProcessWriteDropsExactlyTheStaleCaches) {
  struct Case {
    const char* name;
    bool data, index, blob;
    bool recordsDropped, pagesDropped, blocksDropped;
  };
  // The file the child flushes decides what goes: data drops records, index drops pages and
  // records, and BLOB drops only blocks.
  const Case cases[] = {
      {"data only: records", true, false, false, true, false, false},
      {"index: pages and records", false, true, false, true, true, false},
      {"BLOB: blocks", false, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = OpenSession();
    TDataTable& table = session->Table;
    int temporarySlot = 0;
    FillCaches(table, temporarySlot);
    // This lock must see no change, so the change seen later can come only from the child's write.
    ASSERT_FALSE(table.LockRecord(1));
    table.EndCursorRead();
    table.UnlockRecord(1);

    ASSERT_EQ(RunInChildProcess([&] {
                TTableSession child(Dir(), "REFS");
                child.Table.Open();
                child.Table.BeginWrite();
                if (c.data) {
                  TRecord* record = child.Table.DataFile().GetRecord(nullptr, 2, rdForward, false, false);
                  // One bit of the record's data past its header is flipped, so the flushed record
                  // really differs.
                  record->GetBuffer()[kRecordHeaderSize + 1] ^= 1;
                  record->Modified = true;
                  child.Table.DataFile().ReleaseRecord(record);
                }
                child.Table.FlushTable(false, c.data, c.index, c.blob, false);
                child.Table.EndWrite();
                return 0;
              }),
              0);

    // The primary page must be cached before the lock, or its drop would prove nothing.
    const std::size_t pagesBefore = table.IndexFile().CachedPageCount(kPrimarySlot);
    ASSERT_EQ(pagesBefore, 1u);
    // True: the lock saw the child's write and dropped the stale caches before returning.
    EXPECT_TRUE(table.LockRecord(1));
    EXPECT_EQ(table.DataFile().CachedRecordCount() == 0, c.recordsDropped);
    EXPECT_EQ(table.IndexFile().CachedPageCount(kPrimarySlot) == 0, c.pagesDropped);
    EXPECT_EQ(table.BlobFile().CachedBlockCount() == 0, c.blocksDropped);
    EXPECT_EQ(table.IndexFile().CachedPageCount(temporarySlot), 1u);
    // Nothing new: the next lock finds no change.
    table.EndCursorRead();
    table.UnlockRecord(1);
    EXPECT_FALSE(table.LockRecord(1));
    table.EndCursorRead();
    table.UnlockRecord(1);
  }
}

TEST_F(ChangeDetectionTest, EveryLockLooksForChanges) {
  auto writer = OpenSession();
  auto session = OpenSession();
  TDataTable& table = session->Table;
  const auto write = [&] {
    writer->Table.BeginWrite();
    writer->Table.FlushTable(false, true, false, false, false);
    writer->Table.EndWrite();
  };

  // Each kind of lock (cursor read, read, table and write) reports another session's write that
  // came before it.
  write();
  EXPECT_TRUE(table.BeginCursorRead());
  table.EndCursorRead();
  write();
  EXPECT_TRUE(table.BeginRead());
  table.EndRead();
  write();
  EXPECT_TRUE(table.LockTable());
  table.UnlockTable();
  write();
  EXPECT_TRUE(table.BeginWrite());
  table.EndWrite();
  // A session's own writes are no change to it.
  EXPECT_FALSE(table.BeginWrite());
  table.FlushTable(false, true, true, true, false);
  table.EndWrite();
  EXPECT_FALSE(table.BeginCursorRead());
  table.EndCursorRead();
  write();
  // StartTransaction takes the header lock and brings the data file's change count up to the
  // writer's.
  table.StartTransaction();
  EXPECT_TRUE(table.HeaderLocked());
  EXPECT_EQ(table.DataFile().GetChangeCount(), writer->Table.DataFile().GetChangeCount());
  table.Rollback();
}

}  // namespace
}  // namespace molvex
