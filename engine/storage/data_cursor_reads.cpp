// TDataCursor: the record reads (current, next, prior, blocks) with their
// status codes, and the lock and change proof that starts an edit.
//
// The ends of the table are statuses, not errors: 8705 before the first
// record, 8706 after the last, 8709 without any record. A read that returns
// one zero-fills the caller's buffer. Every read runs inside the navigation
// section (SyncWithTable ... EndNavigationRead), which it leaves also when
// it fails.
//
// An edit under the pessimistic protocol starts with GetCurrentRecord with
// lock: the record is locked, then the record as the caller last read it is
// compared with the current record as the lock left it (the lock brings the
// cursor up to date with other sessions' changes); when they differ the lock
// goes again and 8708 is raised. Under the optimistic protocol the same
// comparison is made without a lock; the write proves it again later.

#include <algorithm>
#include <cstring>

#include "engine/storage/data_cursor.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/record.h"
#include "engine/storage/session_settings.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// The status of a cursor parked at an end, 0 on a record.
std::uint16_t EndStatus(const TDataCursor& cursor) {
  if (cursor.Bof && cursor.Eof) return MOLVEX_NOCURRREC;
  if (cursor.Bof) return MOLVEX_BOF;
  if (cursor.Eof) return MOLVEX_EOF;
  return 0;
}

// The current record into record (when given), zeros past what the
// current record buffer holds.
void CopyCurrentRecord(TDataCursor& cursor, std::uint8_t* record) {
  if (record == nullptr) return;
  const std::size_t size = std::min<std::size_t>(cursor.RecordSize, cursor.CurrentRecord->BufferCapacity());
  std::memcpy(record, cursor.CurrentRecord->GetBuffer(), size);
  if (size < cursor.RecordSize) std::memset(record + size, 0, cursor.RecordSize - size);
}

// One step of GetNextRecord (forward) or GetPriorRecord, inside the
// caller's section.
std::uint16_t StepAndRead(TDataCursor& cursor, bool forward, std::uint8_t* record) {
  if (forward) {
    if (cursor.Bof) {
      cursor.GoToFirst();
    } else {
      cursor.Move(1);
    }
  } else if (cursor.Eof) {
    cursor.GoToLast();
  } else {
    cursor.Move(-1);
  }
  if (forward ? cursor.Eof : cursor.Bof) {
    if (record != nullptr) cursor.ClearRecordBuffer(record);
    return forward ? MOLVEX_EOF : MOLVEX_BOF;
  }
  {
    struct TSteppingGuard {
      TDataCursor& Cursor;
      ~TSteppingGuard() { Cursor.Stepping = false; }
    } stepping{cursor};
    cursor.Stepping = true;
    cursor.ReadCurrentRecord(!forward);
  }
  CopyCurrentRecord(cursor, record);
  return 0;
}

// Gives a record lock back while another error goes on.
void UnlockQuietly(TDataCursor& cursor, std::int32_t n) {
  try {
    cursor.UnlockRecord(n);
  } catch (...) {
  }
}

}  // namespace

std::uint16_t TDataCursor::GetCurrentRecord(std::uint8_t* record, bool lock) {
  if (!Active) return MOLVEX_NOCURRREC;
  if (IsRemote()) return GetCurrentRecordRemote(record, lock);
  SyncWithTable();
  TNavigationSection section(*this);
  // At an end there is no record to lock or prove: a status that left a
  // record locked would keep it locked for good, as no edit follows.
  if (const std::uint16_t status = EndStatus(*this); status != 0) {
    if (record != nullptr) ClearRecordBuffer(record);
    return status;
  }

  const std::size_t size = std::min<std::size_t>(RecordSize, CurrentRecord->BufferCapacity());
  std::int32_t locked = 0;
  if (lock) {
    // Without the caller's image nothing proves the record unchanged.
    if (record == nullptr) RaiseTableError(MOLVEX_KEYORRECDELETED);
    if (Settings().LockProtocol == lpPessimistic) {
      const std::int32_t n = Exclusive ? 0 : CurrentRecord->RecordNumber;
      LockRecord(0);
      // The lock may have moved the cursor: the number taken before it is
      // the one locked.
      if (!Exclusive && !ReadOnlyFiles) locked = n;
      if (!Exclusive && std::memcmp(CurrentRecord->GetBuffer(), record, size) != 0) {
        if (locked != 0) UnlockQuietly(*this, locked);
        RaiseTableError(MOLVEX_KEYORRECDELETED);
      }
    } else if (std::memcmp(CurrentRecord->GetBuffer(), record, size) != 0) {
      RaiseTableError(MOLVEX_KEYORRECDELETED);
    }
  }

  try {
    if (const std::uint16_t status = EndStatus(*this); status != 0) {
      if (locked != 0) UnlockRecord(locked);
      ClearRecordBuffer(record);
      return status;
    }
    ReadCurrentRecord(false);
    CopyCurrentRecord(*this, record);
  } catch (...) {
    if (locked != 0 && LockedRecord == locked) UnlockQuietly(*this, locked);
    throw;
  }
  return 0;
}

std::uint16_t TDataCursor::GetNextRecord(std::uint8_t* record) {
  if (!Active) return MOLVEX_NOCURRREC;
  if (IsRemote()) return ReadAheadRemote(REQUEST_GETNEXTRECORD, record);
  SyncWithTable();
  TNavigationSection section(*this);
  return StepAndRead(*this, true, record);
}

std::uint16_t TDataCursor::GetPriorRecord(std::uint8_t* record) {
  if (!Active) return MOLVEX_NOCURRREC;
  if (IsRemote()) return ReadAheadRemote(REQUEST_GETPRIORRECORD, record);
  SyncWithTable();
  TNavigationSection section(*this);
  return StepAndRead(*this, false, record);
}

std::uint16_t TDataCursor::ReadRecordBlock(std::int32_t& count, std::uint8_t* records) {
  if (!Active) {
    count = 0;
    return MOLVEX_NOCURRREC;
  }
  if (IsRemote()) return ReadRecordBlockRemote(count, records);
  SyncWithTable();
  TNavigationSection section(*this);
  const std::int32_t wanted = count;
  std::uint16_t status = 0;
  for (std::int32_t i = 0; i < wanted; ++i) {
    std::uint8_t* slot = records == nullptr ? nullptr : records + std::size_t(i) * RecordSize;
    status = StepAndRead(*this, true, slot);
    if (status != 0) {
      count = i;
      return status;
    }
  }
  count = std::max(wanted, 0);
  return status;
}

std::uint8_t* TDataCursor::CurrentRecordBuffer() { return CurrentRecord ? CurrentRecord->GetBuffer() : nullptr; }

}  // namespace molvex
