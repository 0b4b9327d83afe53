// TDataTable: byte-range locks and change detection (layout and attempt
// counts: lock_layout.h).
//
// Record and table locks retry here, LockRetryCount + 1 attempts with
// LockWaitTime ms between them. The header lock, reader bytes and writer
// ranges retry inside the files' lock primitives (ShortLockAttempts,
// ShortLockSleep). Every wait is a sleep through the session settings
// between attempts that never block, so tests replace the sleep.

#include <algorithm>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/lock_layout.h"
#include "engine/support/engine_error.h"

namespace molvex {

void TDataTable::SizeBitmaps(std::int32_t n) {
  std::int64_t wanted = std::max<std::int64_t>(n, lockedRecords_.RecordCount());
  if (dataFile_->IsOpen) wanted = std::max<std::int64_t>(wanted, std::int64_t{GetRecordCount()} + 1);
  // No record past the table lock's range can be locked, whatever a
  // header read from another process claims.
  const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, kMaxLockableRecord));
  if (count == lockedRecords_.RecordCount()) return;
  lockedRecords_.SetRecordCount(count);
  cursorLockedRecords_.SetRecordCount(count);
  deferredUnlocks_.SetRecordCount(count);
}

void TDataTable::MarkRecordLocked(std::int32_t n) {
  SizeBitmaps(n);
  lockedRecords_.SetBit(n);
  deferredUnlocks_.ClearBit(n);
}

void TDataTable::ClearRecordLocked(std::int32_t n) {
  SizeBitmaps(n);
  lockedRecords_.ClearBit(n);
}

bool TDataTable::IsRecordLocked(std::int32_t n) {
  SizeBitmaps(n);
  return lockedRecords_.IsSet(n);
}

void TDataTable::MarkCursorLocked(std::int32_t n) {
  SizeBitmaps(n);
  cursorLockedRecords_.SetBit(n);
}

void TDataTable::ClearCursorLocked(std::int32_t n) {
  SizeBitmaps(n);
  cursorLockedRecords_.ClearBit(n);
}

bool TDataTable::IsCursorLocked(std::int32_t n) {
  SizeBitmaps(n);
  return cursorLockedRecords_.IsSet(n);
}

// ---------------------------------------------------------------------------
// Record and table locks

bool TDataTable::LockRecord(std::int32_t n) {
  if (tableLocked_ || TakesNoLocks()) return false;
  // Record 0 does not exist, and a record byte beyond the table range would
  // not be excluded by another session's table lock.
  if (n < 1 || n > kMaxLockableRecord) RaiseTableError(MOLVEX_RECLOCKFAILED);
  if (headerLocked_ && IsRecordLocked(n)) {
    // Locked again inside the transaction: an unlock asked for earlier no
    // longer stands.
    deferredUnlocks_.ClearBit(n);
    return false;
  }
  bool changed = false;
  if (IsLocal()) {
    const TSessionSettings& settings = Settings();
    if (!settings.StrictChangeDetection) changed = BeginCursorRead();
    // A wider counter than the retry count, so that 255 retries end too.
    std::uint32_t failures = 0;
    while (!dataFile_->LockRecordRegion(n)) {
      // The cursor read lock is not held while waiting: the session that
      // holds the record may need to write.
      EndCursorRead();
      if (++failures > settings.LockRetryCount) RaiseTableError(MOLVEX_RECLOCKFAILED);
      settings.SleepFor(settings.LockWaitTime);
      const bool changedNow = BeginCursorRead();
      changed = changed || changedNow;
    }
  }
  MarkRecordLocked(n);
  return changed;
}

void TDataTable::UnlockRecord(std::int32_t n) {
  if (tableUnlockPending_) {
    tableUnlockPending_ = false;
    UnlockTable();
    return;
  }
  if (tableLocked_ || TakesNoLocks()) return;
  if (n < 1 || n > kMaxLockableRecord) RaiseTableError(MOLVEX_UNLOCKFAILED);
  if (headerLocked_) {
    // Other sessions keep seeing the record locked until the transaction
    // ends.
    SizeBitmaps(n);
    deferredUnlocks_.SetBit(n);
    return;
  }
  if (!IsRecordLocked(n)) RaiseTableError(MOLVEX_UNLOCKFAILED);
  if (IsLocal() && !dataFile_->UnlockRecordRegion(n)) RaiseTableError(MOLVEX_UNLOCKFAILED);
  ClearRecordLocked(n);
}

void TDataTable::UnlockAllRecords(bool deferredOnly) {
  // Outside a transaction and without a table lock each record's lock goes
  // back on its own, all of them with one call per run of records that no
  // other lock of the process separates: the bytes between two records of
  // a run are held by no session of this process (the process's list of
  // locks says so), so not through the shared file description either, and
  // releasing them takes nothing from anyone. Another process sees the same
  // bytes free as after one call per record. A commit after random writes
  // thus gives back a thousand locks in one call instead of a thousand,
  // each of which had the system walk every lock still held on the file.
  const bool runs = !tableUnlockPending_ && !tableLocked_ && !TakesNoLocks() && !headerLocked_;
  std::int32_t n = 0;
  std::int32_t counter = 0;
  std::vector<std::int32_t> records;
  while (lockedRecords_.SkipForward(n, 1, counter)) {
    if (deferredOnly && !deferredUnlocks_.IsSet(n)) continue;
    if (!runs) {
      UnlockRecord(n);
      continue;
    }
    records.push_back(n);
  }
  if (records.empty()) return;
  if (records.size() == 1) {
    UnlockRecord(records.front());
    return;
  }
  // Descending record numbers are ascending lock bytes.
  std::reverse(records.begin(), records.end());
  const bool released = !IsLocal() || dataFile_->UnlockRecordRuns(records);
  for (std::int32_t r : records) ClearRecordLocked(r);
  if (!released) RaiseTableError(MOLVEX_UNLOCKFAILED);
}

bool TDataTable::LockTable() {
  if (tableLocked_ || headerLocked_ || TakesNoLocks()) return false;
  if (IsLocal()) {
    const TSessionSettings& settings = Settings();
    std::uint32_t failures = 0;
    while (!dataFile_->LockTableRegion()) {
      if (++failures > settings.LockRetryCount) RaiseTableError(MOLVEX_LOCKED);
      settings.SleepFor(settings.LockWaitTime);
    }
  }
  tableLocked_ = true;
  tableUnlockPending_ = false;
  return IsLocal() ? RefreshIfChanged() : false;
}

void TDataTable::UnlockTable() {
  if (!tableLocked_) return;
  if (cursorLockedRecords_.Count() > 0) {
    tableUnlockPending_ = true;
    return;
  }
  if (IsLocal() && !dataFile_->UnlockTableRegion()) RaiseTableError(MOLVEX_UNLOCKFAILED);
  tableLocked_ = false;
  tableUnlockPending_ = false;
}

// ---------------------------------------------------------------------------
// Read locks

bool TDataTable::TakeReadLock(bool& flag, std::uint16_t& indexByte, std::uint16_t& blobByte) {
  if (readLocked_ || tableLocked_ || headerLocked_ || writeLocked_ || cursorReadLocked_ || TakesNoLocks()) {
    return false;
  }
  if (!IsLocal() || !isOpen_) return false;
  std::uint16_t indexR = 0;
  if (!indexFile_->ReadLock(indexR)) RaiseTableError(MOLVEX_LOCKTIMEOUT);
  std::uint16_t blobR = 0;
  if (HasBlobFile() && !blobFile_->ReadLock(blobR)) {
    // Kept, the index byte would shut every writer out until the file
    // closes.
    indexFile_->ReadUnlock(indexR);
    RaiseTableError(MOLVEX_LOCKTIMEOUT);
  }
  flag = true;
  indexByte = indexR;
  blobByte = blobR;
  return RefreshIfChanged();
}

void TDataTable::ReleaseReadLock(bool& flag, std::uint16_t& indexByte, std::uint16_t& blobByte) {
  if (!flag) return;
  // Both bytes are given back and the flag cleared even when a release
  // fails: such a byte is not held, and a flag left set would keep this
  // table from ever reading under a lock again.
  bool released = true;
  if (blobByte != 0) {
    if (blobFile_->IsOpen) released = blobFile_->ReadUnlock(blobByte);
    blobByte = 0;
  }
  if (indexByte != 0) {
    if (indexFile_->IsOpen) indexFile_->ReadUnlock(indexByte);
    indexByte = 0;
  }
  flag = false;
  if (!released) RaiseTableError(MOLVEX_UNLOCKFAILED);
}

bool TDataTable::BeginRead() { return TakeReadLock(readLocked_, readByteIndex_, readByteBlob_); }

void TDataTable::EndRead() { ReleaseReadLock(readLocked_, readByteIndex_, readByteBlob_); }

bool TDataTable::BeginCursorRead() {
  return TakeReadLock(cursorReadLocked_, cursorReadByteIndex_, cursorReadByteBlob_);
}

void TDataTable::EndCursorRead() { ReleaseReadLock(cursorReadLocked_, cursorReadByteIndex_, cursorReadByteBlob_); }

// ---------------------------------------------------------------------------
// Write lock and header lock

bool TDataTable::BeginWrite() {
  if (writeLocked_ || TakesNoLocks()) return false;
  if (!IsLocal() || !isOpen_) return false;
  // The writer range covers this table's own reader bytes too: it could
  // never be had, so fail now rather than after every attempt.
  if (readLocked_ || cursorReadLocked_) RaiseTableError(MOLVEX_LOCKTIMEOUT);
  const bool takeHeader = !headerLocked_;
  if (takeHeader && !dataFile_->LockHeaderRegion()) RaiseTableError(MOLVEX_LOCKTIMEOUT);
  if (!indexFile_->WriteLock()) {
    if (takeHeader) dataFile_->UnlockHeaderRegion();
    RaiseTableError(MOLVEX_LOCKTIMEOUT);
  }
  // Inside a transaction the BLOB writer range is left out: it would
  // exclude BLOB readers and BLOB writers, and both are excluded already.
  // Every reader takes its BLOB reader byte only while it holds an index
  // reader byte (TakeReadLock: after it, given back before it), and the
  // index writer range just taken keeps every index reader byte out; every
  // writer takes the header lock before any writer range, and the
  // transaction holds the header lock. So another session is refused
  // exactly what it was refused with the range held. Outside a transaction
  // the range is taken as before.
  const bool takeBlob = HasBlobFile() && takeHeader;
  if (takeBlob && !blobFile_->WriteLock()) {
    // Kept, these would stop every other writer until the files close.
    indexFile_->WriteUnlock();
    if (takeHeader) dataFile_->UnlockHeaderRegion();
    RaiseTableError(MOLVEX_LOCKTIMEOUT);
  }
  writeLocked_ = true;
  blobWriteLocked_ = takeBlob;
  return takeHeader ? RefreshIfChanged() : false;
}

void TDataTable::EndWrite() {
  if (!writeLocked_) return;
  bool released = true;
  if (blobWriteLocked_ && blobFile_->IsOpen) released = blobFile_->WriteUnlock();
  if (indexFile_->IsOpen) indexFile_->WriteUnlock();
  if (!headerLocked_ && dataFile_->IsOpen) released = dataFile_->UnlockHeaderRegion() && released;
  writeLocked_ = false;
  blobWriteLocked_ = false;
  if (!released) RaiseTableError(MOLVEX_LOCKTIMEOUT);
}

void TDataTable::LockHeader() {
  if (headerLocked_ || readOnlyFile_) return;
  const bool locks = IsLocal() && !exclusive_;
  if (locks && !dataFile_->LockHeaderRegion()) RaiseTableError(MOLVEX_LOCKTIMEOUT);
  tableLockedAtHeaderLock_ = tableLocked_;
  headerLocked_ = true;
  if (locks) RefreshIfChanged();
}

void TDataTable::UnlockHeader() {
  if (!headerLocked_) return;
  const bool released = !(IsLocal() && !exclusive_) || dataFile_->UnlockHeaderRegion();
  headerLocked_ = false;
  if (!exclusive_) ReleaseTransactionLocks();
  if (!released) RaiseTableError(MOLVEX_LOCKTIMEOUT);
}

void TDataTable::ReleaseTransactionLocks() {
  if (!tableLocked_) {
    UnlockAllRecords(true);
  } else if (!tableLockedAtHeaderLock_) {
    UnlockTable();
  }
}

// ---------------------------------------------------------------------------
// Change detection

bool TDataTable::RefreshIfChanged() {
  if (!IsLocal() || !dataFile_->IsOpen || !indexFile_->IsOpen) return false;
  bool changed = false;
  if (indexFile_->RefreshHeader()) {
    // An index change comes with record changes: the data header and the
    // records are read again as well. Temporary indexes are this
    // session's own and stay.
    indexFile_->DropPages(false);
    dataFile_->ReadHeader();
    dataFile_->DropRecordCache();
    changed = true;
  } else if (dataFile_->ReadHeaderIfChanged()) {
    dataFile_->DropRecordCache();
    changed = true;
  }
  if (HasBlobFile() && blobFile_->RefreshHeader()) {
    blobFile_->DropBlocks();
    changed = true;
  }
  if (changed) NoteChange();
  return changed;
}

}  // namespace molvex
