// The shared table's life cycle, files, buffers and transactions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/file_io_counter.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

namespace fs = std::filesystem;
using lumora::testing::CreateSampleTable;
using lumora::testing::FileBytes;
using lumora::testing::MakeIndexDesc;
using lumora::testing::OfdLocksOn;
using lumora::testing::SampleTableParams;
using lumora::testing::TempDir;
using lumora::testing::TFileIoCounter;
using lumora::testing::TTableSession;

// Gives each test a fresh temporary directory for table REFS. Session builds an unopened
// TTableSession there, and OpenSession also opens its table, so tests that expect Open to fail use
// Session.
class DataTableTest : public ::testing::Test {
 protected:
  // The trailing slash is kept because TTableSession takes the directory name with it.
  std::string Dir() const { return dir_.path().string() + "/"; }
  // For example, PathOf(".IDX") gives the directory followed by REFS.IDX.
  std::string PathOf(const char* ext) const { return Dir() + "REFS" + ext; }

  std::unique_ptr<TTableSession> Session(bool exclusive = false) {
    return std::make_unique<TTableSession>(Dir(), "REFS", exclusive);
  }
  std::unique_ptr<TTableSession> OpenSession(bool exclusive = false) {
    auto session = Session(exclusive);
    session->Table.Open();
    return session;
  }

  struct TFileImages {
    std::string data, index, blob;
    // The three file images are compared whole. A missing file reads as an empty string, because
    // the stream then yields no bytes.
    bool operator==(const TFileImages&) const = default;
  };
  TFileImages Images() const { return {FileBytes(PathOf(".DAT")), FileBytes(PathOf(".IDX")), FileBytes(PathOf(".BLB"))}; }

  // Changes every file in the caches of table, which holds the write lock:
  // record 5 modified and record 6 appended (one run), a new index page
  // and a new BLOB block.
  static void ChangeEveryFile(TDataTable& table) {
    TRecord* record = table.DataFile().GetRecord(nullptr, 5, rdForward, false, false);
    // Flipping one bit past the record header changes the stored bytes. Setting Modified is what
    // marks the record for writing.
    record->GetBuffer()[kRecordHeaderSize + 1] ^= 1;
    record->Modified = true;
    table.DataFile().ReleaseRecord(record);
    // Record 6 is one past the sample's five records, so GetRecord returns a fresh record that
    // InitRecord(true) sets up.
    record = table.DataFile().GetRecord(nullptr, 6, rdForward, false, false);
    record->InitRecord(true);
    table.DataFile().ReleaseRecord(record);
    TPage* page = nullptr;
    table.IndexFile().AllocatePage(kPrimarySlot, nullptr, page);
    table.IndexFile().ReleasePage(page);
    TBlock* block = nullptr;
    // ASSERT_TRUE inside a void helper returns only from this helper, so a failed allocation ends
    // the helper but not the calling test.
    ASSERT_TRUE(table.BlobFile().AllocateBlock(nullptr, block));
    table.BlobFile().ReleaseBlock(block);
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(DataTableTest, OpensShareTheFilesAndTheLastCloseGivesEverythingBack) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  auto session = Session();
  TDataTable& table = session->Table;
  table.Open();
  // Two opens on one table object share the same files and raise the open count to 2. Each Close
  // lowers it by one.
  table.Open();
  EXPECT_EQ(table.OpenCount(), 2);
  EXPECT_TRUE(table.DataFile().IsOpen && table.IndexFile().IsOpen && table.BlobFile().IsOpen);
  EXPECT_EQ(table.GetRecordCount(), 5);
  EXPECT_FALSE(table.ReadOnly());
  table.CheckHeaders();

  ASSERT_FALSE(table.LockRecord(2));
  // Throughout these tests, LockRecord is followed by EndCursorRead.
  table.EndCursorRead();
  ASSERT_FALSE(table.BeginRead());
  // This first close lowers the count to one, so the table stays open and record 2 keeps its lock.
  table.Close(false);
  EXPECT_TRUE(table.IsOpen());
  EXPECT_TRUE(table.IsRecordLocked(2));

  // The table lock stays pending on a cursor's record lock, and the last
  // close gives it back all the same.
  table.UnlockRecord(2);
  ASSERT_FALSE(table.LockTable());
  // Marking record 4 as locked by a cursor makes UnlockTable leave the table lock pending rather
  // than releasing it.
  table.MarkCursorLocked(4);
  table.UnlockTable();
  ASSERT_TRUE(table.TableUnlockPending());
  // This is the last close, and it must also clear the pending table lock, the read locks and the
  // cursor-locked records.
  table.Close(false);
  EXPECT_FALSE(table.IsOpen());
  EXPECT_FALSE(table.DataFile().IsOpen || table.IndexFile().IsOpen || table.BlobFile().IsOpen);
  EXPECT_FALSE(table.TableLocked() || table.ReadLocked() || table.CursorReadLocked());
  EXPECT_EQ(table.CursorLockedRecords().Count(), 0);
  // A further close on a closed table leaves the count at zero.
  table.Close(false);
  EXPECT_EQ(table.OpenCount(), 0);

  auto other = OpenSession();
  // A second session can take the table lock now, which shows that the first session released it
  // at the file level.
  EXPECT_FALSE(other->Table.LockTable());
  other->Table.UnlockTable();
  // After reopening, no table lock remains and record 2 can be locked again.
  table.Open();
  EXPECT_FALSE(table.TableLocked());
  EXPECT_FALSE(table.LockRecord(2));
}

TEST_F(DataTableTest, MissingIndexFileIsCreatedEmptyAtOpen) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  // With .IDX removed, open creates it anew. The IndexRecreated flag then lasts only until the
  // close.
  fs::remove(PathOf(".IDX"));
  auto session = OpenSession();
  TDataTable& table = session->Table;
  EXPECT_TRUE(table.IndexRecreated());
  EXPECT_TRUE(fs::exists(PathOf(".IDX")));
  // Its secondary indexes are gone until they are defined again.
  EXPECT_EQ(table.IndexFile().IndexCount(), 0);
  EXPECT_FALSE(table.IndexFile().IndexNameExists("ByTitle"));
  // CheckHeaders accepts the fresh index file alongside the existing data file.
  table.CheckHeaders();
  EXPECT_EQ(table.GetRecordCount(), 5);
  table.Close(false);
  EXPECT_FALSE(table.IndexRecreated());
}

TEST_F(DataTableTest, FailedOpenLeavesTheTableClosed) {
  struct Case {
    const char* name;
    const char* removed;
  };
  const Case cases[] = {{"no BLOB file for the BLOB fields", ".BLB"}, {"no data file", ".DAT"}};
  // Each case removes one file that the BLOB-field sample needs. Open must raise MOLVEX_OSENOENT
  // and leave the open count, the flags and the file handles at zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is created again on each pass, because the previous pass replaced or removed its
    // files.
    CreateSampleTable(Dir(), "REFS", true, 5);
    fs::remove(PathOf(c.removed));
    auto session = Session();
    TDataTable& table = session->Table;
    EXPECT_EQ(RaisedCode([&] { table.Open(); }), MOLVEX_OSENOENT);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.OpenCount(), 0);
    EXPECT_FALSE(table.DataFile().IsOpen || table.IndexFile().IsOpen || table.BlobFile().IsOpen);
    // No handle is left behind: the files can be had exclusively.
    auto exclusive = Session(true);
    exclusive->Table.CreateTable(SampleTableParams(true));
    exclusive->Table.Close(false);
  }
}

TEST_F(DataTableTest, WriteProtectedFilesOpenReadOnlyAndTakeNoLocks) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) {
    // With read-only permissions on all three files, the table opens read-only. Every lock call
    // below returns false, StartTransaction starts nothing, and /proc/locks lists no OFD locks on
    // the files.
    fs::permissions(PathOf(ext), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  auto session = OpenSession();
  TDataTable& table = session->Table;
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_TRUE(table.ReadOnlyFile());
  EXPECT_FALSE(table.LockRecord(1));
  table.UnlockRecord(1);
  EXPECT_FALSE(table.LockTable());
  EXPECT_FALSE(table.BeginRead());
  EXPECT_FALSE(table.BeginCursorRead());
  EXPECT_FALSE(table.BeginWrite());
  table.StartTransaction();
  EXPECT_FALSE(table.InTransaction());
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_TRUE(OfdLocksOn(PathOf(ext)).empty()) << ext;
}

TEST_F(DataTableTest, FailedCreateLeavesTheTableClosed) {
  TTableCreateParams params = SampleTableParams(true);
  // A BLOB field cannot be part of a key.
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByNotes", {4}, false));
  auto session = Session(true);
  EXPECT_EQ(RaisedCode([&] { session->Table.CreateTable(params); }), MOLVEX_SEARCHCOLREQD);
  EXPECT_FALSE(session->Table.IsOpen());
  EXPECT_EQ(session->Table.OpenCount(), 0);
  session->Table.CreateTable(SampleTableParams(true));
  EXPECT_TRUE(session->Table.IsOpen());
}

TEST_F(DataTableTest, ExclusiveTableWritesAtCloseUnlessItsChangesAreDiscarded) {
  CreateSampleTable(Dir(), "REFS", false, 5);
  const std::string before = FileBytes(PathOf(".DAT"));
  {
    auto session = OpenSession(true);
    // With discard on close, the appended record 6 never reaches disk, and the data file keeps
    // exactly its earlier bytes.
    session->Table.SetDiscardOnClose(true);
    TRecord* record = session->Table.DataFile().GetRecord(nullptr, 6, rdForward, false, false);
    record->InitRecord(true);
    session->Table.DataFile().ReleaseRecord(record);
    session->Table.Close(true);
  }
  EXPECT_EQ(FileBytes(PathOf(".DAT")), before);
  {
    auto session = OpenSession(true);
    TRecord* record = session->Table.DataFile().GetRecord(nullptr, 6, rdForward, false, false);
    record->InitRecord(true);
    session->Table.DataFile().ReleaseRecord(record);
    // Without discard, MarkChanged on the data file makes the close write record 6, so a new
    // session counts six records.
    session->Table.MarkChanged(true, false, false);
    session->Table.Close(false);
  }
  // The temporary session lives until the end of this full expression, which is after
  // GetRecordCount returns.
  EXPECT_EQ(OpenSession()->Table.GetRecordCount(), 6);
}

TEST_F(DataTableTest, RenameToBackupSkipsAMissingBlobFileAndReplacesOldBackups) {
  CreateSampleTable(Dir(), "REFS", false, 3);
  {
    // An existing .IBK is overwritten by the backup rename, which the byte comparison below
    // confirms.
    std::ofstream stale(PathOf(".IBK"));
    stale << "stale";
  }
  const std::string index = FileBytes(PathOf(".IDX"));
  Session()->Table.RenameFiles("REFS", true);
  EXPECT_TRUE(fs::exists(PathOf(".DBK")));
  EXPECT_EQ(FileBytes(PathOf(".IBK")), index);
  // The table has no BLOB fields and so no .BLB file, so no .BBK appears and the rename still
  // succeeds.
  EXPECT_FALSE(fs::exists(PathOf(".BBK")));
  EXPECT_FALSE(fs::exists(PathOf(".DAT")) || fs::exists(PathOf(".IDX")));

  CreateSampleTable(Dir(), "REFS", false, 3);
  // Renaming to "BIB.DAT" gives every file the base name BIB, as the later open of table BIB
  // shows.
  Session()->Table.RenameFiles("BIB.DAT", false);
  EXPECT_TRUE(fs::exists(Dir() + "BIB.DAT") && fs::exists(Dir() + "BIB.IDX"));
  TTableSession renamed(Dir(), "BIB");
  renamed.Table.Open();
  EXPECT_EQ(renamed.Table.GetRecordCount(), 3);
}

TEST_F(DataTableTest, RestoredIndexFileReplacesWhatTheTableHeld) {
  CreateSampleTable(Dir(), "REFS", true, 3);
  auto session = OpenSession(true);
  TDataTable& table = session->Table;
  // BackupIndexFile copies .IDX to .IBK byte for byte, as the next check confirms.
  table.BackupIndexFile();
  const std::string backup = FileBytes(PathOf(".IBK"));
  EXPECT_EQ(backup, FileBytes(PathOf(".IDX")));
  const std::uint32_t pages = table.IndexFile().LastPageNumber();

  TPage* page = nullptr;
  table.IndexFile().AllocatePage(kPrimarySlot, nullptr, page);
  table.IndexFile().ReleasePage(page);
  // The flush writes the new page, so LastPageNumber rises from pages to pages + 1.
  table.FlushTable(false, false, false, false, false);
  ASSERT_EQ(table.IndexFile().LastPageNumber(), pages + 1);

  // RestoreIndexFile brings back the backup's page count, drops the cached primary pages and
  // deletes .IBK.
  table.RestoreIndexFile(false, true);
  EXPECT_EQ(table.IndexFile().LastPageNumber(), pages);
  EXPECT_EQ(table.IndexFile().CachedPageCount(kPrimarySlot), 0u);
  EXPECT_FALSE(fs::exists(PathOf(".IBK")));
  table.Close(false);
  // Only the prefix is compared, since after the close the file may be longer than the backup.
  EXPECT_EQ(FileBytes(PathOf(".IDX")).substr(0, backup.size()), backup);
}

TEST_F(DataTableTest, EmptyTableLeavesHeadersAndNoRecords) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  auto session = OpenSession(true);
  // EmptyTable drops every record and the cached records. After reopening, the index pages and
  // BLOB blocks are gone too, with last numbers of 0, while the headers still pass CheckHeaders.
  session->Table.EmptyTable();
  EXPECT_EQ(session->Table.GetRecordCount(), 0);
  EXPECT_EQ(session->Table.DataFile().CachedRecordCount(), 0u);
  session->Table.Close(false);
  auto reopened = OpenSession();
  EXPECT_EQ(reopened->Table.GetRecordCount(), 0);
  EXPECT_EQ(reopened->Table.IndexFile().LastPageNumber(), 0u);
  EXPECT_EQ(reopened->Table.BlobFile().LastBlockNumber(), 0u);
  reopened->Table.CheckHeaders();
}

TEST_F(DataTableTest, RemoteSessionKeepsFlagsAndBitmapsOnly) {
  TTableSession session(Dir(), "REFS", false, false, true);
  TDataTable& table = session.Table;
  table.Open();
  EXPECT_TRUE(table.IsOpen());
  // A remote session opens no data file, so its locks and transaction state live only in the
  // table's flags and bitmaps.
  EXPECT_FALSE(table.DataFile().IsOpen);

  EXPECT_FALSE(table.LockRecord(3));
  EXPECT_TRUE(table.IsRecordLocked(3));
  EXPECT_FALSE(table.LockTable());
  EXPECT_TRUE(table.TableLocked());
  table.UnlockTable();
  table.UnlockRecord(3);
  EXPECT_FALSE(table.IsRecordLocked(3));

  table.StartTransaction();
  // Even in a remote session, StartTransaction takes the header lock.
  EXPECT_TRUE(table.InTransaction() && table.HeaderLocked());
  EXPECT_FALSE(table.LockRecord(4));
  // Inside the transaction the unlock of record 4 is deferred, so record 4 stays locked until
  // Rollback clears it.
  table.UnlockRecord(4);
  EXPECT_TRUE(table.IsRecordLocked(4));
  table.Rollback();
  EXPECT_FALSE(table.InTransaction() || table.HeaderLocked());
  EXPECT_FALSE(table.IsRecordLocked(4));
  table.Close(false);
  EXPECT_FALSE(table.IsOpen());
}

// ---------------------------------------------------------------------------
// Transactions

TEST_F(DataTableTest, RollbackLeavesTheFilesAsTheyWere) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  auto session = OpenSession();
  TDataTable& table = session->Table;
  // The before-images are taken right after open, so the comparisons cover only what the
  // transaction does.
  const TFileImages before = Images();
  const std::uint32_t dataCount = table.DataFile().GetChangeCount();

  table.StartTransaction();
  ASSERT_TRUE(table.HeaderLocked());
  ASSERT_FALSE(table.BeginWrite());
  ChangeEveryFile(table);
  // Even a full flush inside the transaction leaves the file bytes unchanged, while the record
  // count already reads six.
  table.FlushTable(true, true, true, true, false);
  table.EndWrite();
  EXPECT_EQ(Images(), before);
  EXPECT_EQ(table.GetRecordCount(), 6);

  // Rollback drops the cached changes and restores the count to five and the data file's change
  // counter to its earlier value. It also releases every OFD lock on the three files.
  table.Rollback();
  EXPECT_EQ(Images(), before);
  EXPECT_FALSE(table.InTransaction() || table.HeaderLocked());
  EXPECT_EQ(table.GetRecordCount(), 5);
  EXPECT_EQ(table.DataFile().GetChangeCount(), dataCount);
  EXPECT_EQ(table.DataFile().CachedRecordCount(), 0u);
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_TRUE(OfdLocksOn(PathOf(ext)).empty()) << ext;
}

TEST_F(DataTableTest, CommitWritesEachChangeOnceAndRaisesEachCounterByOne) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  auto session = OpenSession();
  TDataTable& table = session->Table;
  auto other = OpenSession();
  const std::uint32_t counters[] = {table.DataFile().GetChangeCount(), table.IndexFile().GetChangeCount(),
                                    table.BlobFile().GetChangeCount()};
  // The write counts checked below start from io's creation, after the table is built and opened.
  TFileIoCounter io;

  table.StartTransaction();
  ASSERT_FALSE(table.BeginWrite());
  ChangeEveryFile(table);
  table.EndWrite();
  // No file is written before the commit.
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_EQ(io.Writes(PathOf(ext)), 0u) << ext;

  table.BeginCommit();
  table.CommitWrite(true, false);
  table.EndCommit(true);
  EXPECT_FALSE(table.InTransaction() || table.HeaderLocked() || table.WriteLocked());
  // One run of records, one page, one block, and each header once.
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_EQ(io.Writes(PathOf(ext)), 2u) << ext;
  EXPECT_EQ(table.DataFile().GetChangeCount(), counters[0] + 1);
  EXPECT_EQ(table.IndexFile().GetChangeCount(), counters[1] + 1);
  EXPECT_EQ(table.BlobFile().GetChangeCount(), counters[2] + 1);
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) EXPECT_TRUE(OfdLocksOn(PathOf(ext)).empty()) << ext;

  // The other session opened before the commit. BeginCursorRead returns true for it here, and it
  // then reads the new record count and counters.
  EXPECT_TRUE(other->Table.BeginCursorRead());
  EXPECT_EQ(other->Table.GetRecordCount(), 6);
  EXPECT_EQ(other->Table.DataFile().GetChangeCount(), counters[0] + 1);
  EXPECT_EQ(other->Table.IndexFile().GetChangeCount(), counters[1] + 1);
  EXPECT_EQ(other->Table.BlobFile().GetChangeCount(), counters[2] + 1);
}

TEST_F(DataTableTest, UnlocksInsideATransactionWaitForItsEnd) {
  CreateSampleTable(Dir(), "REFS", true, 5);
  auto session = OpenSession();
  TDataTable& table = session->Table;
  auto other = OpenSession();
  // With no retries, a lock held by the first session makes the other session's LockRecord raise
  // at once instead of sleeping.
  other->Session.SetLockRetryCount(0);
  // The lambda reports whether the other session's LockRecord raised no error. On success it ends
  // the cursor read and unlocks, so each probe leaves no lock behind.
  const auto otherCanLock = [&](std::int32_t n) {
    const bool locked = RaisedCode([&] { other->Table.LockRecord(n); }) == 0;
    other->Table.EndCursorRead();
    if (locked) other->Table.UnlockRecord(n);
    return locked;
  };

  table.StartTransaction();
  for (std::int32_t n : {2, 3}) {
    ASSERT_FALSE(table.LockRecord(n));
    table.EndCursorRead();
    // Unlocks inside the transaction are deferred, so record n stays locked for both sessions.
    table.UnlockRecord(n);
    EXPECT_TRUE(table.IsRecordLocked(n));
    EXPECT_FALSE(otherCanLock(n));
  }
  // Record 3 is locked again: its earlier unlock no longer stands.
  ASSERT_FALSE(table.LockRecord(3));
  EXPECT_FALSE(table.DeferredUnlocks().IsSet(3));
  // No table lock inside a transaction.
  EXPECT_FALSE(table.LockTable());
  EXPECT_FALSE(table.TableLocked());
  // Record 4 was never locked by the first session, so the other session can lock it.
  EXPECT_TRUE(otherCanLock(4));

  table.BeginCommit();
  table.CommitWrite(false, false);
  // Ending the commit carries out the deferred unlock of record 2. Record 3's relock cleared its
  // deferral, so record 3 stays locked until the explicit UnlockRecord.
  table.EndCommit(true);
  EXPECT_FALSE(table.IsRecordLocked(2));
  EXPECT_TRUE(otherCanLock(2));
  EXPECT_TRUE(table.IsRecordLocked(3));
  EXPECT_FALSE(otherCanLock(3));
  table.UnlockRecord(3);
  EXPECT_TRUE(otherCanLock(3));
}

TEST_F(DataTableTest, CommitWithoutEndKeepsTheTransactionAndReleasesDeferredUnlocks) {
  CreateSampleTable(Dir(), "REFS", false, 5);
  auto session = OpenSession();
  TDataTable& table = session->Table;
  table.StartTransaction();
  ASSERT_FALSE(table.LockRecord(2));
  table.EndCursorRead();
  table.UnlockRecord(2);

  table.BeginCommit();
  table.CommitWrite(false, false);
  // EndCommit(false) carries out the deferred unlocks and drops the write lock, but it keeps the
  // transaction and its header lock.
  table.EndCommit(false);
  EXPECT_TRUE(table.InTransaction());
  EXPECT_TRUE(table.HeaderLocked());
  EXPECT_FALSE(table.WriteLocked());
  EXPECT_FALSE(table.IsRecordLocked(2));
  // The header lock appears in /proc/locks as a one-byte OFD lock at 0xFFFFFFFF on the data file.
  EXPECT_EQ(OfdLocksOn(PathOf(".DAT")), (decltype(OfdLocksOn("")){{0xFFFFFFFFu, 0xFFFFFFFFu}}));
  // Rollback ends the transaction and releases that last lock.
  table.Rollback();
  EXPECT_TRUE(OfdLocksOn(PathOf(".DAT")).empty());
}

}  // namespace
}  // namespace molvex
