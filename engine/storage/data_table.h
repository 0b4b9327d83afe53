#pragma once
// TDataTable: the shared table, the one object in a session's database
// behind the three files of one table name (data file ".DAT", index file
// ".IDX", BLOB file ".BLB"). Every cursor of that database that opens the
// table in the same store shares it. It owns the three file handlers, counts
// its users, holds this session's lock state on the table and carries out
// the multi-user protocol:
//
//  - byte-range locks past the data of the three files (layout and attempt
//    counts: lock_layout.h), through which sessions of this process and of
//    other processes exclude each other;
//  - change detection: after taking a lock the table compares the change
//    counters at the start of the three file headers with its cached ones
//    and drops the caches that went stale (RefreshIfChanged);
//  - transaction buffering: during a transaction nothing reaches the files;
//    changed records, pages and blocks stay in the caches under the data
//    file's header lock, held from start to end, and are written at commit
//    or thrown away at rollback.
//
// A commit over three files (and over the tables of a database) is not
// atomic and there is no journal: a crash in the middle of one leaves files
// that repair must mend. A missing index file is created empty at open
// (IndexRecreated): its secondary indexes and unique constraints are gone
// until they are defined again.
//
// In a remote session the table opens no files and takes no byte locks:
// open, close, record and table locks and the transaction steps only keep
// their flags and bitmaps, and the server does the work.
//
// Lock state of one table object (per session and database):
//  1. Read locks: none, the cursor read lock (BeginCursorRead) or the
//     statement read lock (BeginRead), never both; neither is taken while
//     the table, header or write lock is held. Each is one reader byte in
//     the index file and, with an open BLOB file, one in the BLOB file
//     (their numbers: CursorReadByteIndex/Blob, ReadByteIndex/Blob).
//  2. Write lock (BeginWrite/EndWrite): the header lock (unless a
//     transaction holds it already), then the index file's writer range,
//     then the BLOB file's; released in the opposite order.
//  3. Table lock and record locks: independent of read and write locks;
//     LockedRecords holds the records this object has locked.
//  4. Header lock of a transaction (LockHeader/UnlockHeader): InTransaction
//     and HeaderLocked are set together at the start and cleared together
//     at rollback or at a commit that ends the transaction. Record unlocks
//     in between wait in DeferredUnlocks.
//  5. TableUnlockPending: the table was unlocked while a cursor of this
//     table held a record lock; the next UnlockRecord unlocks the table.
// A failed lock leaves every flag as it was and gives back whatever part of
// it was taken; the bitmaps change only on success.
//
// No critical section: a table belongs to one session, which serves one
// thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/change_generation.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_owner.h"
#include "engine/support/field_desc.h"
#include "engine/support/records_bitmap.h"

namespace molvex {

class TBlobFile;
class TBlock;
class TDataDirectory;
class TDataFile;
class TIndexFile;
class TReplyValues;

// What CreateTable writes: the data file's header and field descriptors,
// and the index definitions.
struct TTableCreateParams {
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  std::vector<TFieldDesc> Fields;
  std::uint32_t BlobBlockSize = 512;
  std::string Description;
  std::string Password;  // never logged or shown
  bool Encrypted = false;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  // The primary index (no fields: the table gets the internal primary
  // index), the secondary indexes in their order, and the full-text index
  // that becomes slot 32.
  TIndexDesc PrimaryIndex;
  std::vector<TIndexDesc> SecondaryIndexes;
  TIndexDesc TextIndex;
};

// What VerifyHeaders found sound.
struct THeadersSound {
  bool Data = true;
  bool Index = true;
  bool Blob = true;
};

// Called with the verify and repair log lines of the table's files.
using TVerifyLogFunction = std::function<void(TDataCursor* cursor, std::string_view message)>;

class TDataTable final : public TTableOwner {
 public:
  // The three lock bitmaps start out covering this many records.
  static constexpr std::int32_t kInitialBitmapRecords = 8192;

  // A table of directory (which outlives it).
  explicit TDataTable(TDataDirectory& directory);
  // Close with discard; errors there are swallowed.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // --- Settings made by the database before Open or CreateTable ------------
  void SetTableName(std::string_view name);
  void SetExclusive(bool on) { exclusive_ = on; }
  void SetInMemory(bool on) { inMemory_ = on; }
  void SetDiscardOnClose(bool on) { discardOnClose_ = on; }

  void IncOpenCount() { ++openCount_; }
  void DecOpenCount();
  void IncCursorCount() { ++cursorCount_; }
  void DecCursorCount();

  // --- Life cycle and files ---------------------------------------------------
  // Gives each handler its name: the directory and TableName with ".DAT",
  // ".IDX" or ".BLB" (a ".DAT" in TableName is replaced), and the store.
  void SetFileNames();
  // Counts one open; the first opens the files (a missing index file is
  // created empty, a missing BLOB file of a table with BLOB fields raises
  // 11010). A failure closes what was opened and leaves the count as it was.
  void Open();
  // Counts one close; the last one outside a transaction writes what an
  // exclusive table holds (or throws it away with discard and
  // DiscardOnClose), gives back every lock and closes the files.
  void Close(bool discard);
  // Creates the three files (the BLOB file only with BLOB fields) and
  // counts one open; they stay open, and headers and descriptors reach them
  // with the next flush. A failure closes them unwritten and leaves the
  // count as it was.
  void CreateTable(const TTableCreateParams& params);
  void DeleteFiles();
  // Renames the files that exist to newName (in the database's directory
  // unless newName has a directory part or the table is in memory), with
  // ".DAT", ".IDX", ".BLB" or, toBackup, ".DBK", ".IBK", ".BBK" (an
  // existing backup of that name is deleted first).
  void RenameFiles(std::string_view newName, bool toBackup);
  void EmptyTable();
  void EmptyIndexFile();
  // Copies the flushed index file to TableName with ".IBK".
  void BackupIndexFile();
  // Loads the ".IBK" copy over the index file (unless keepCurrent) and
  // reads its header again; with deleteBackup the copy is deleted.
  void RestoreIndexFile(bool keepCurrent, bool deleteBackup);
  // The header checks of the first open: data file, index file (unless it
  // was just recreated) and BLOB file (with BLOB fields).
  void CheckHeaders();
  THeadersSound VerifyHeaders(TDataCursor* cursor, bool verifyOnly);

  // --- Locks and change detection (lock_layout.h) ------------------------------
  // Results: whether another session changed the table (the stale caches
  // are gone).
  bool LockRecord(std::int32_t n);
  void UnlockRecord(std::int32_t n);
  void UnlockAllRecords(bool deferredOnly);
  bool LockTable();
  void UnlockTable();
  bool BeginRead();
  void EndRead();
  bool BeginCursorRead();
  void EndCursorRead();
  bool BeginWrite();
  void EndWrite();
  void LockHeader();
  void UnlockHeader();
  bool RefreshIfChanged();

  void MarkRecordLocked(std::int32_t n);
  void ClearRecordLocked(std::int32_t n);
  bool IsRecordLocked(std::int32_t n);
  void MarkCursorLocked(std::int32_t n);
  void ClearCursorLocked(std::int32_t n);
  bool IsCursorLocked(std::int32_t n);

  // --- Buffers and transactions -------------------------------------------
  // Writes what the caches hold, the headers that are marked or flagged and
  // changed descriptors, in the order that leaves a kill detectable: BLOB
  // blocks of values, records, blocks the records gave up, index pages,
  // headers. During a transaction it only marks the flagged headers
  // (MarkChanged).
  void FlushTable(bool trim, bool dataHeader, bool indexHeader, bool blobHeader, bool forceFlush);
  void MarkChanged(bool data, bool index, bool blob);
  void DiscardBuffers(bool trim, bool reload);
  void StartTransaction();
  void Rollback();
  void BeginCommit();
  void CommitWrite(bool trim, bool forceFlush);
  void EndCommit(bool end);

  // --- Change generation (change_generation.h) --------------------------------
  // Equal values mean that the table's keys, headers and records have not
  // changed in between, neither through this process nor as far as it knows
  // through another one: new with every key change and header change of
  // the index file, every drop of its cached pages, every record write,
  // every flush or mark of a changed header, every change of another
  // session that a lock's header check finds, and open, close, empty and
  // rollback. Cursors keep what they built from the table (the
  // active-records and range bitmaps) while it stays the same.
  std::uint64_t ChangeGeneration() const;
  void NoteChange() { generation_ = NextChangeGeneration(); }

  // --- State ------------------------------------------------------------------
  TDataDirectory& Directory() const { return directory_; }
  std::uint16_t OpenCount() const { return openCount_; }
  std::uint16_t CursorCount() const { return cursorCount_; }
  const std::string& TableName() const { return tableName_; }
  bool IsOpen() const { return isOpen_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }
  bool ReadOnlyFile() const { return readOnlyFile_; }
  bool InMemory() const { return inMemory_; }
  bool DiscardOnClose() const { return discardOnClose_; }
  bool IndexRecreated() const { return indexRecreated_; }
  bool ReadLocked() const { return readLocked_; }
  bool TableLocked() const { return tableLocked_; }
  bool TableLockedAtHeaderLock() const { return tableLockedAtHeaderLock_; }
  bool TableUnlockPending() const { return tableUnlockPending_; }
  bool CursorReadLocked() const { return cursorReadLocked_; }
  bool WriteLocked() const { return writeLocked_; }
  std::uint16_t CursorReadByteIndex() const { return cursorReadByteIndex_; }
  std::uint16_t CursorReadByteBlob() const { return cursorReadByteBlob_; }
  std::uint16_t ReadByteIndex() const { return readByteIndex_; }
  std::uint16_t ReadByteBlob() const { return readByteBlob_; }
  bool InTransaction() const { return inTransaction_; }
  const TRecordsBitmap& LockedRecords() const { return lockedRecords_; }
  const TRecordsBitmap& CursorLockedRecords() const { return cursorLockedRecords_; }
  const TRecordsBitmap& DeferredUnlocks() const { return deferredUnlocks_; }

  // The data file's last record number.
  std::int32_t GetRecordCount() const;
  // The database's name for messages.
  std::string_view GetDatabaseName() const;

  // The files. Cursors work on them directly; the table decides when they
  // are opened, flushed, locked and read again. BlobFile is opened only
  // when the table has BLOB fields.
  TDataFile& DataFile() const { return *dataFile_; }
  TIndexFile& IndexFile() const { return *indexFile_; }
  TBlobFile& BlobFile() const { return *blobFile_; }
  // The table has BLOB fields and its BLOB file is open.
  bool HasBlobFile() const;

  // The BLOB operations that a table without an open BLOB file answers at
  // once: change counter 0, no block (true), nothing to free (true).
  std::uint32_t GetBlobChangeCount() const;
  bool ReadBlock(TDataCursor* cursor, std::uint32_t n, TBlock*& block, std::int32_t hint, bool readAhead);
  void ReleaseBlock(TBlock* block);
  bool FreeRecordBlob(TDataCursor* cursor, std::uint32_t& firstBlock, bool fixIds, std::int32_t recordNumber,
                      std::int32_t blobId);

  // --- Remote tables ------------------------------------------------------------
  // After a cursor open or refresh, the table's state in the server's reply
  // (servers from 30800 on send the ReadOnly flag first):
  //
  // | value            | size        | checked against                      |
  // |------------------|-------------|--------------------------------------|
  // | ReadOnly         | 1           | (30800 and later only)               |
  // | ReadOnlyFile     | 1           | sets ReadOnly too                    |
  // | data header      | 127         | field count at most 1,024            |
  // | descriptors      | 768 each    | one per field; the record layout     |
  // | index header     | 4,096       |                                      |
  // | BLOB header      | 512         |                                      |
  //
  // A damaged state raises 15002 and leaves the table as it was.
  void LoadHeaderRemote(TReplyValues& reply, std::int64_t serverVersion);
  // A count refresh: the highest record number (4), the last
  // auto-increment value (4), the last update (8, counted from the
  // protocol's day 0, which lies 693,594 days before the header's) and the
  // active-record count (4). kept: the values come from the cursor's kept
  // record-block reply.
  void LoadCountersRemote(TReplyValues& reply, bool kept = false);

  // Where the files' verify and repair lines go (nowhere by default).
  void SetVerifyLog(TVerifyLogFunction log) { verifyLog_ = std::move(log); }

  // --- TTableOwner ----------------------------------------------------------
  std::string_view OwnerTableName() const override { return tableName_; }
  std::string_view OwnerDatabaseName() const override { return GetDatabaseName(); }
  const TSessionSettings& Settings() const override;
  bool IsRemote() const override;
  bool HasWritten() const override { return hasWritten_; }
  void MarkWritten() override { hasWritten_ = true; }
  bool HeaderLocked() const override { return headerLocked_; }
  // Only a shared table writes at the end of each record write; an
  // exclusive one keeps its changes until it flushes or closes, and holding
  // its pages would grow the cache without end.
  bool RecordWriteUnderWay() const override { return recordWrites_ > 0 && !exclusive_; }
  // Around a cursor's append, modify or delete (see RecordWriteUnderWay).
  // Each gives the table a new change generation, at its start and at its
  // end, so that nothing computed during the write passes for its result.
  void BeginRecordWrite() {
    ++recordWrites_;
    NoteChange();
  }
  void EndRecordWrite() {
    if (recordWrites_ > 0) --recordWrites_;
    NoteChange();
  }
  bool IsExclusive() const override { return exclusive_; }
  // The table's half of a cursor's change check: the cursor read lock, and
  // whether another session changed the table. Without a cursor nothing is
  // checked.
  bool CursorChangedBeforeRead(TDataCursor* cursor) override;
  // Without a cursor: limit, never before record 1.
  std::int32_t CursorReadAheadCount(TDataCursor* cursor, std::int32_t recordNumber, std::int32_t limit,
                                    bool backward) override;
  bool CursorStepping(TDataCursor* cursor) const override;
  bool InternalPrimaryIndex() const override;
  bool TableFieldDesc(std::uint16_t number, TFieldDesc& out) const override;
  void VerifyLog(TDataCursor* cursor, std::string_view message) override;

 private:
  bool IsLocal() const { return !IsRemote(); }
  // Exclusive and write-protected tables take no byte locks at all.
  bool TakesNoLocks() const { return exclusive_ || readOnlyFile_; }
  [[noreturn]] void RaiseTableError(std::uint16_t code) const;
  // Grows the three bitmaps to cover the data file's last record number
  // + 1 and record n; they never shrink, so no locked record drops out.
  void SizeBitmaps(std::int32_t n);
  std::string FileNameWithExt(std::string_view base, std::string_view ext) const;
  // The shared procedure of BeginRead and BeginCursorRead.
  bool TakeReadLock(bool& flag, std::uint16_t& indexByte, std::uint16_t& blobByte);
  void ReleaseReadLock(bool& flag, std::uint16_t& indexByte, std::uint16_t& blobByte);
  // Releases the deferred record unlocks, or the table lock taken during
  // the transaction.
  void ReleaseTransactionLocks();
  // Closes the handlers without writing anything (a failed open or create).
  void CloseFilesUnwritten();

  TDataDirectory& directory_;
  std::uint16_t openCount_ = 0;
  std::uint16_t cursorCount_ = 0;
  std::string tableName_;
  bool isOpen_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool readOnlyFile_ = false;
  bool inMemory_ = false;
  bool discardOnClose_ = false;
  std::unique_ptr<TDataFile> dataFile_;
  std::unique_ptr<TIndexFile> indexFile_;
  std::unique_ptr<TBlobFile> blobFile_;
  bool indexRecreated_ = false;
  TRecordsBitmap lockedRecords_;
  TRecordsBitmap cursorLockedRecords_;
  TRecordsBitmap deferredUnlocks_;
  bool readLocked_ = false;
  bool tableLocked_ = false;
  bool tableLockedAtHeaderLock_ = false;
  bool tableUnlockPending_ = false;
  bool cursorReadLocked_ = false;
  bool writeLocked_ = false;
  // The BLOB writer range is part of the write lock (it was taken).
  bool blobWriteLocked_ = false;
  std::uint16_t cursorReadByteIndex_ = 0;
  std::uint16_t cursorReadByteBlob_ = 0;
  std::uint16_t readByteIndex_ = 0;
  std::uint16_t readByteBlob_ = 0;
  bool headerLocked_ = false;
  bool inTransaction_ = false;
  int recordWrites_ = 0;
  std::uint64_t generation_ = NextChangeGeneration();
  bool hasWritten_ = false;
  TVerifyLogFunction verifyLog_;
};

}  // namespace molvex
