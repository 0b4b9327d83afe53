// TDataCursor, remote forms of navigation, bookmarks, locks and flushes.
// Every request starts with RemoteCursorId; state is RemoteBookmark
// (GetBookmarkSize bytes), Bof and Eof, so that the server stands where
// the client does; each navigating reply ends with the cursor state.
//
// | operation     | request                        | values after the id             | reply before the state |
// |---------------|--------------------------------|---------------------------------|------------------------|
// | SetIndexName  | REQUEST_SETINDEXNAME (19)      | state, index name               | IndexNumber (1)        |
// | SetToBegin    | REQUEST_SETTOBEGIN (20)        | -                               | -                      |
// | SetToEnd      | REQUEST_SETTOEND (21)          | -                               | -                      |
// | SetToRecordNumber | REQUEST_SETTORECNO (22)    | n (4)                           | -                      |
// | Find          | REQUEST_FIND (35)              | state, key (KeySize), field     | result (1); the record |
// |               |                                | count (4), nearest, partial     | after the state when   |
// |               |                                | length, record wanted (1 each)  | wanted                 |
// | SetRange      | REQUEST_SETRANGE (36)          | state, start key (KeySize),     | -                      |
// |               |                                | its field count (4), end key,   |                        |
// |               |                                | its field count (4)             |                        |
// | ResetRange    | REQUEST_RESETRANGE (37)        | state                           | -                      |
// | SetToBookmark | REQUEST_SETTOBOOKMARK (34)     | bookmark, near, inside-section  | found (1)              |
// | SetToCursor   | REQUEST_SETTOCURSOR (23)       | state, other's id (4), other's  | status (2)             |
// |               |                                | bookmark, Bof, Eof              |                        |
// | LockTable     | REQUEST_WRITELOCKTABLE (40)    | -                               | - (state follows)      |
// | UnlockTable   | REQUEST_WRITEUNLOCKTABLE (41)  | -                               | no state               |
// | UnlockRecord  | REQUEST_WRITEUNLOCKRECORD (42) | state, record number (4)        | no state               |
// | FlushBuffers  | REQUEST_FLUSHBUFFERS (31)      | force, trim, data, index, BLOB  | no state               |
// |               |                                | changed (1 each)                |                        |

#include <algorithm>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/engine_error.h"

namespace molvex {

void TDataCursor::SetIndexNameRemote(std::string_view name) {
  BeginRemoteRequest(REQUEST_SETINDEXNAME);
  AddRemoteState();
  RemoteConnection().AddRequestText(name);
  // A server that refuses the name has cleared the range all the same.
  RangeActive = false;
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint8_t index = reply.Byte();
  const std::uint8_t previous = IndexNumber;
  IndexNumber = index;
  try {
    LoadIndexInfo();
  } catch (...) {
    IndexNumber = previous;
    LoadIndexInfo();
    throw;
  }
  UseBitmap = IsPhysicalOrder();
  ReadCursorState();
}

void TDataCursor::PositionRemote(std::uint16_t code, std::int32_t n) {
  BeginRemoteRequest(code);
  if (code == REQUEST_SETTORECNO) RemoteConnection().AddRequestInt32(n);
  CompleteRemoteRequest();
  ReadCursorState();
}

bool TDataCursor::FindRemote(const std::uint8_t* key, std::uint8_t* record, std::uint8_t partialLength,
                             bool nearest, std::int32_t fieldCount) {
  BeginRemoteRequest(REQUEST_FIND);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestParam(key, std::min<std::uint32_t>(KeySize, kKeyBufferSize));
  connection.AddRequestInt32(fieldCount);
  connection.AddRequestBool(nearest);
  connection.AddRequestByte(partialLength);
  connection.AddRequestBool(record != nullptr);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const bool found = reply.Bool();
  ReadCursorState();
  if (record != nullptr) reply.Read(record, RecordSize);
  return found;
}

void TDataCursor::SetRangeRemote(const std::uint8_t* start, std::int32_t startFieldCount, const std::uint8_t* end,
                                 std::int32_t endFieldCount) {
  const std::uint32_t size = std::min<std::uint32_t>(KeySize, kKeyBufferSize);
  BeginRemoteRequest(REQUEST_SETRANGE);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestParam(start, size);
  connection.AddRequestInt32(startFieldCount);
  connection.AddRequestParam(end, size);
  connection.AddRequestInt32(endFieldCount);
  CompleteRemoteRequest();
  ReadCursorState();
  RangeActive = true;
}

void TDataCursor::ResetRangeRemote() {
  BeginRemoteRequest(REQUEST_RESETRANGE);
  AddRemoteState();
  CompleteRemoteRequest();
  ReadCursorState();
  RangeActive = false;
}

bool TDataCursor::SetToBookmarkRemote(const std::uint8_t* bookmark, bool nearest, bool insideSection) {
  BeginRemoteRequest(REQUEST_SETTOBOOKMARK);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestParam(bookmark, std::min<std::uint32_t>(GetBookmarkSize(), kKeyBufferSize));
  connection.AddRequestBool(nearest);
  connection.AddRequestBool(insideSection);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const bool found = reply.Bool();
  ReadCursorState();
  return found;
}

std::uint16_t TDataCursor::SetToCursorRemote(const TDataCursor& other) {
  // Only cursors of the same table object stand on the same records.
  if (&other != this && (!other.Active || other.Table != Table)) return MOLVEX_RECNOTFOUND;
  BeginRemoteRequest(REQUEST_SETTOCURSOR);
  AddRemoteState();
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestInt32(other.RemoteCursorId);
  connection.AddRequestParam(other.RemoteBookmark.data(),
                             std::min<std::uint32_t>(other.GetBookmarkSize(), kKeyBufferSize));
  connection.AddRequestBool(other.Bof);
  connection.AddRequestBool(other.Eof);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t status = reply.Word();
  ReadCursorState();
  return status;
}

void TDataCursor::LockTableRemote() {
  BeginRemoteRequest(REQUEST_WRITELOCKTABLE);
  CompleteRemoteRequest();
  ReadCursorState();
  Table->LockTable();
}

void TDataCursor::UnlockTableRemote() {
  BeginRemoteRequest(REQUEST_WRITEUNLOCKTABLE);
  CompleteRemoteRequest();
  Table->UnlockTable();
}

void TDataCursor::UnlockRecordRemote(std::int32_t n, bool bookkeepingOnly) {
  if (n == 0) n = CurrentRecordNumber;
  if (n < 1) RaiseTableError(MOLVEX_UNLOCKFAILED);
  if (!bookkeepingOnly) {
    BeginRemoteRequest(REQUEST_WRITEUNLOCKRECORD);
    AddRemoteState();
    RemoteConnection().AddRequestInt32(n);
    CompleteRemoteRequest();
  }
  Table->ClearCursorLocked(n);
  LockedRecord = 0;
  // The table keeps the bookkeeping only; a record it never marked is
  // not the client's to complain about, the server has answered.
  if (Table->IsRecordLocked(n)) Table->UnlockRecord(n);
}

void TDataCursor::FlushBuffersRemote(bool force, bool trim, bool dataChanged, bool indexChanged, bool blobChanged) {
  BeginRemoteRequest(REQUEST_FLUSHBUFFERS);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestBool(force);
  connection.AddRequestBool(trim);
  connection.AddRequestBool(dataChanged);
  connection.AddRequestBool(indexChanged);
  connection.AddRequestBool(blobChanged);
  CompleteRemoteRequest();
}

}  // namespace molvex
