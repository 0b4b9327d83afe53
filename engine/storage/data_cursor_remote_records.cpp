// TDataCursor, remote forms of the record operations. Every request starts
// with RemoteCursorId; state is RemoteBookmark (GetBookmarkSize bytes), Bof
// and Eof. The field checks of a write run on the client before anything
// is sent.
//
// | operation          | request                       | values after the id            | reply                          |
// |--------------------|-------------------------------|--------------------------------|--------------------------------|
// | GetCurrentRecord   | REQUEST_GETCURRECORD (24)     | state, record (RecordSize),    | status (2), cursor state,      |
// |                    |                               | lock (1)                       | record                         |
// | CloneCurrentRecord | REQUEST_CLONECURRECORD (25)   | state                          | status (2), cursor state,      |
// |                    |                               |                                | record; from 31100 the value   |
// |                    |                               |                                | of each non-null BLOB field    |
// | GetNextRecord      | REQUEST_GETNEXTRECORD (26)    | state, BlockReadCount (4)      | per record read: status (2),   |
// | GetPriorRecord     | REQUEST_GETPRIORRECORD (27)   |                                | cursor state, record (kept as  |
// |                    |                               |                                | the saved reply)               |
// | ReadRecordBlock    | REQUEST_READRECORDBLOCK (123) | state, count (4)               | status (2), cursor state,      |
// |                    |                               |                                | count read (4), the records    |
// | AppendRecord       | REQUEST_APPENDRECORD (28)     | state, record, reposition (1); | cursor state                   |
// |                    |                               | from 31100 the changed BLOBs   |                                |
// | ModifyRecord       | REQUEST_MODIFYRECORD (29)     | state, record, unlock (1),     | cursor state                   |
// |                    |                               | reposition (1); from 31100 the |                                |
// |                    |                               | changed BLOBs                  |                                |
// | CancelRecord       | REQUEST_CANCELRECORD (124)    | - (servers from 30900)         | -                              |
// | DeleteRecord       | REQUEST_DELETERECORD (30)     | state, record, reposition (1)  | cursor state                   |
//
// The record locks of a remote cursor are the server's: the client keeps
// only the bookkeeping (which record this cursor holds), so that a delete
// or modify of the held record and a cancel release it on both sides.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// Servers from this version know REQUEST_CANCELRECORD.
constexpr std::int64_t kServerVersionCancelRecord = 30900;

}  // namespace

std::uint16_t TDataCursor::GetCurrentRecordRemote(std::uint8_t* record, bool lock) {
  // Without the caller's image nothing proves the record unchanged.
  if (lock && record == nullptr) RaiseTableError(MOLVEX_KEYORRECDELETED);
  BeginRemoteRequest(REQUEST_GETCURRECORD);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  if (record != nullptr) {
    connection.AddRequestParam(record, RecordSize);
  } else {
    const std::vector<std::uint8_t> empty(RecordSize, 0);
    connection.AddRequestParam(empty.data(), RecordSize);
  }
  connection.AddRequestBool(lock);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t status = reply.Word();
  ReadCursorState();
  if (record != nullptr) {
    if (status == 0) {
      reply.Read(record, RecordSize);
    } else {
      ClearRecordBuffer(record);
    }
  }
  // The server holds the lock; the client notes which record it is.
  if (status == 0 && lock && Settings().LockProtocol == lpPessimistic) LockRecord(CurrentRecordNumber);
  return status;
}

std::uint16_t TDataCursor::ReadAheadRemote(std::uint16_t code, std::uint8_t* record) {
  if (SavedReplyRemaining() == 0 || GetLastRequestCode() != code) {
    BeginRemoteRequest(code);
    AddRemoteState();
    RemoteConnection().AddRequestInt32(std::max<std::int32_t>(BlockReadCount, 1));
    // An earlier block must not be read again should this request fail.
    SavedReplyLength = 0;
    SavedReplyPosition = 0;
    CompleteRemoteRequest();
    SaveReply();
  }
  std::uint16_t status = 0;
  if (ReadSavedReplyParam(&status, sizeof status) != sizeof status) {
    // A status value that is not two bytes: the entry cannot be trusted,
    // and neither can the rest.
    SavedReplyLength = 0;
    RemoteReply().RaiseDamaged();
  }
  ReadSavedCursorState();
  if (status != 0 || record == nullptr) {
    SkipSavedReplyParam();
    if (record != nullptr) ClearRecordBuffer(record);
    return status;
  }
  ReadSavedReplyParam(record, RecordSize);
  return status;
}

std::uint16_t TDataCursor::ReadRecordBlockRemote(std::int32_t& count, std::uint8_t* records) {
  const std::int32_t wanted = std::max(count, 0);
  if (GetServerVersion() < kServerVersionBlobBuffers) {
    // Older servers read blocks as runs of forward reads.
    const std::int32_t saved = BlockReadCount;
    BlockReadCount = std::max(wanted, 1);
    std::uint16_t status = 0;
    std::int32_t i = 0;
    try {
      for (; i < wanted; ++i) {
        status = ReadAheadRemote(REQUEST_GETNEXTRECORD, records == nullptr ? nullptr : records + std::size_t(i) * RecordSize);
        if (status != 0) break;
      }
    } catch (...) {
      BlockReadCount = saved;
      throw;
    }
    BlockReadCount = saved;
    count = i;
    return status;
  }
  BeginRemoteRequest(REQUEST_READRECORDBLOCK);
  AddRemoteState();
  RemoteConnection().AddRequestInt32(wanted);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t status = reply.Word();
  ReadCursorState();
  const std::int32_t read = reply.Int32();
  if (read < 0 || read > wanted) reply.RaiseDamaged();
  if (records != nullptr) {
    // The records arrive as one value: exactly read slots, never more.
    const std::span<const std::uint8_t> bytes = reply.Next();
    if (bytes.size() != std::size_t(read) * RecordSize) reply.RaiseDamaged();
    if (!bytes.empty()) std::memcpy(records, bytes.data(), bytes.size());
  }
  count = read;
  return status;
}

std::uint16_t TDataCursor::CloneCurrentRecordRemote(std::uint8_t* record) {
  BeginRemoteRequest(REQUEST_CLONECURRECORD);
  AddRemoteState();
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t status = reply.Word();
  ReadCursorState();
  if (status != 0 || record == nullptr) return status;
  reply.Read(record, RecordSize);
  if (GetServerVersion() >= kServerVersionBlobBuffers) ReceiveClonedBlobsRemote(record);
  return status;
}

void TDataCursor::AppendRecordRemote(std::uint8_t* record, bool reposition) {
  BeginRemoteRequest(REQUEST_APPENDRECORD);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  AddRecordForServer(record);
  connection.AddRequestBool(reposition);
  if (KeepsBlobBuffers()) SendChangedBlobsRemote();
  CompleteRemoteRequest();
  MarkBlobsWrittenRemote();
  ReadCursorState();
  if (HasRemoteBlobFields()) FreeBlobsAfterWriteRemote(false);
}

void TDataCursor::ModifyRecordRemote(std::uint8_t* record, bool unlock, bool reposition) {
  BeginRemoteRequest(REQUEST_MODIFYRECORD);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  AddRecordForServer(record);
  connection.AddRequestBool(unlock);
  connection.AddRequestBool(reposition);
  if (KeepsBlobBuffers()) SendChangedBlobsRemote();
  CompleteRemoteRequest();
  MarkBlobsWrittenRemote();
  // The server has released the record with the write.
  if (unlock && Settings().LockProtocol == lpPessimistic && CurrentRecordNumber > 0 && !Exclusive) {
    UnlockRecordRemote(CurrentRecordNumber, true);
  }
  ReadCursorState();
  if (HasRemoteBlobFields()) FreeBlobsAfterWriteRemote(false);
}

void TDataCursor::CancelRecordRemote() {
  const bool pessimistic = Settings().LockProtocol == lpPessimistic;
  if (GetServerVersion() >= kServerVersionCancelRecord) {
    BeginRemoteRequest(REQUEST_CANCELRECORD);
    CompleteRemoteRequest();
    ChangeDetected = false;
    if (pessimistic && LockedRecord != 0) UnlockRecordRemote(LockedRecord, true);
    return;
  }
  if (!pessimistic) {
    ChangeDetected = false;
    return;
  }
  // An older server releases the record through an unlock of its own.
  if (LockedRecord != 0) UnlockRecord(LockedRecord);
}

void TDataCursor::DeleteRecordRemote(const std::uint8_t* record, bool reposition) {
  const std::int32_t n = CurrentRecordNumber;
  BeginRemoteRequest(REQUEST_DELETERECORD);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  AddRecordForServer(record);
  connection.AddRequestBool(reposition);
  CompleteRemoteRequest();
  if (GetServerVersion() >= kServerVersionBlobBuffers && HasRemoteBlobFields()) FreeAllBlobs(true, true);
  if (n > 0 && LockedRecord == n && Table->IsCursorLocked(n)) UnlockRecordRemote(n, true);
  ReadCursorState();
}

void TDataCursor::SendChangedBlobsRemote() {
  TRemoteConnection& connection = RemoteConnection();
  std::int32_t changed = 0;
  for (const TOpenBlob& open : OpenBlobs) {
    if (open.Buffer && open.Buffer->Modified()) ++changed;
  }
  connection.AddRequestInt32(changed);
  for (const TOpenBlob& open : OpenBlobs) {
    if (!open.Buffer || !open.Buffer->Modified()) continue;
    const TBlobBuffer& buffer = *open.Buffer;
    connection.AddRequestInt32(static_cast<std::int32_t>(buffer.RemoteHandle));
    connection.AddRequestInt32(buffer.Size());
    // An empty value frees its blocks: no bytes follow.
    if (buffer.Size() > 0) connection.AddRequestParam(buffer.GetBuffer(), static_cast<std::uint32_t>(buffer.Size()));
  }
}

void TDataCursor::AddRecordForServer(const std::uint8_t* record) {
  if (KeepsBlobBuffers() && !OpenBlobs.empty()) {
    const std::vector<std::uint8_t> copy = RecordForServer(record);
    RemoteConnection().AddRequestParam(copy.data(), RecordSize);
  } else {
    RemoteConnection().AddRequestParam(record, RecordSize);
  }
}

void TDataCursor::MarkBlobsWrittenRemote() {
  for (const TOpenBlob& open : OpenBlobs) {
    if (open.Buffer) open.Buffer->SetModified(false);
  }
}

void TDataCursor::FreeBlobsAfterWriteRemote(bool all) {
  if (GetServerVersion() >= kServerVersionBlobBuffers) {
    FreeAllBlobs(all, true);
  } else {
    FreeAllBlobs(all, false);
  }
}

}  // namespace molvex
