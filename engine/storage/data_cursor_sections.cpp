// TDataCursor: the record and table locks and the sections that bracket
// cursor operations against other cursors, sessions and programs, and the
// buffer flush that ends every write.
//
// Each lock is the shared table's (table_locks.cpp); the cursor adds its
// bookkeeping and, when the table reports another session's change while
// the lock was taken, brings itself up to date. Exclusive cursors and
// cursors on write-protected files take no locks at all. Lock order: the
// write section first, then the record lock; released in reverse.

#include <exception>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// Gives the lock back while the refresh's error goes on; an error of the
// release itself is the lesser one.
template <typename Release>
void ReleaseQuietly(Release release) {
  try {
    release();
  } catch (...) {
  }
}

}  // namespace

template <typename Release>
void TDataCursor::RefreshAfterLock(bool changed, Release release) {
  if (!changed && !TableChanged()) return;
  try {
    Resynchronize();
  } catch (...) {
    ReleaseQuietly(release);
    throw;
  }
}

// --- Navigation read section ------------------------------------------------------

bool TDataCursor::BeginNavigationRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return false;
  const bool changed = Table->BeginCursorRead();
  if (!changed && !TableChanged()) return false;
  RefreshAfterLock(true, [this] { Table->EndCursorRead(); });
  return true;
}

void TDataCursor::EndNavigationRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  Table->EndCursorRead();
}

// --- Statement read and write sections ----------------------------------------------

void TDataCursor::BeginRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  RefreshAfterLock(Table->BeginRead(), [this] { Table->EndRead(); });
}

void TDataCursor::EndRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  Table->EndRead();
}

void TDataCursor::BeginWrite() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  RefreshAfterLock(Table->BeginWrite(), [this] { Table->EndWrite(); });
}

void TDataCursor::EndWrite() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  Table->EndWrite();
}

// --- Record and table locks ------------------------------------------------------------

void TDataCursor::LockRecord(std::int32_t n) {
  if (!Active || Exclusive || ReadOnlyFiles) return;
  if (n == 0) n = CurrentRecord->RecordNumber;
  // No record 0 or below: nothing could mark it, and the bitmaps take no
  // such bit.
  if (n < 1) RaiseTableError(MOLVEX_RECLOCKFAILED);
  // A record held by a cursor of this table object (this one included):
  // the byte lock would be granted again to the same table, so the
  // bookkeeping decides, at once and without waiting.
  if (Table->IsCursorLocked(n)) RaiseTableError(MOLVEX_RECLOCKFAILED);
  // The table's record lock leaves the cursor read lock held for the
  // refresh. Outside a section of the caller's it goes again afterwards:
  // kept, it would shut this session's own write section out.
  const bool readHeld = Table->CursorReadLocked();
  const bool changed = Table->LockRecord(n);
  Table->MarkCursorLocked(n);
  LockedRecord = n;
  try {
    RefreshAfterLock(changed, [this, n] {
      Table->ClearCursorLocked(n);
      LockedRecord = 0;
      Table->UnlockRecord(n);
    });
  } catch (...) {
    if (!readHeld) ReleaseQuietly([this] { Table->EndCursorRead(); });
    throw;
  }
  if (!readHeld) Table->EndCursorRead();
}

void TDataCursor::UnlockRecord(std::int32_t n, bool bookkeepingOnly) {
  // A local cursor always releases the table's lock as well; only a remote
  // one tells the server or keeps to its own bookkeeping.
  if (!Active || Exclusive || ReadOnlyFiles) return;
  if (IsRemote()) return UnlockRecordRemote(n, bookkeepingOnly);
  if (n == 0) n = CurrentRecord->RecordNumber;
  if (n < 1) RaiseTableError(MOLVEX_UNLOCKFAILED);
  Table->ClearCursorLocked(n);
  LockedRecord = 0;
  Table->UnlockRecord(n);
}

void TDataCursor::LockTable() {
  if (!Active || Exclusive || ReadOnlyFiles) return;
  if (IsRemote()) return LockTableRemote();
  RefreshAfterLock(Table->LockTable(), [this] { Table->UnlockTable(); });
}

void TDataCursor::UnlockTable() {
  if (!Active || Exclusive || ReadOnlyFiles) return;
  if (IsRemote()) return UnlockTableRemote();
  Table->UnlockTable();
}

// --- Buffers ----------------------------------------------------------------------------

void TDataCursor::FlushBuffers(bool force, bool trim, bool dataChanged, bool indexChanged, bool blobChanged) {
  if (!Active) return;
  if (IsRemote()) return FlushBuffersRemote(force, trim, dataChanged, indexChanged, blobChanged);
  if (!ReadOnlyFiles) {
    if (!Exclusive || force) {
      Table->FlushTable(trim, dataChanged, indexChanged, blobChanged, false);
    } else {
      // The table writes the marked headers when it closes.
      Table->MarkChanged(dataChanged, indexChanged, blobChanged);
    }
  }
  UpdateCounts();
}

void TDataCursor::DiscardBuffers(bool trim, bool reload) {
  if (!Active || IsRemote()) return;
  Table->DiscardBuffers(trim, reload);
}

}  // namespace molvex
