// The loopback server's record handlers: reading the current, next and
// prior records (the reads ahead in one reply), record blocks, record
// copies, append, modify, cancel and delete. Each runs the request on the
// server session's local cursor and answers in the order the client reads.

#include <algorithm>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/engine_error.h"

namespace lumora::testing {

using namespace molvex;

// The changed BLOB values that servers from 31100 receive with a write,
// put into the open buffers their handles name (loopback BLOB handlers).
void ReadChangedBlobs(TLoopbackCall& call, TDataCursor& cursor, std::vector<std::uint8_t>& record);
// From 31100 a record copy's reply ends with the value of each non-null
// BLOB field.
void AddClonedBlobs(TLoopbackCall& call, TDataCursor& cursor, const std::vector<std::uint8_t>& record);

namespace {

// More records than a reply of the default cap would hold are not read
// ahead at once.
constexpr std::int32_t kMaxReadAhead = 4096;

std::vector<std::uint8_t> RecordValue(TLoopbackCall& call, const TDataCursor& cursor) {
  return call.Bytes(cursor.RecordSize);
}

void ServeGetCurrentRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::vector<std::uint8_t> record = RecordValue(call, cursor);
  const bool lock = call.Bool();
  const std::uint16_t status = cursor.GetCurrentRecord(record.data(), lock);
  call.AddWord(status);
  call.AddCursorState(cursor);
  call.Add(record.data(), record.size());
}

void ServeCloneCurrentRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  const std::uint16_t status = cursor.CloneCurrentRecord(record.data());
  call.AddWord(status);
  call.AddCursorState(cursor);
  call.Add(record.data(), record.size());
  if (status == 0 && call.ServerVersion() >= kServerVersionBlobBuffers) AddClonedBlobs(call, cursor, record);
}

void ServeReadAhead(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  const std::int32_t count = std::clamp(call.Int32(), 1, kMaxReadAhead);
  const bool forward = call.Code() == REQUEST_GETNEXTRECORD;
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint16_t status = forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
    call.AddWord(status);
    call.AddCursorState(cursor);
    call.Add(record.data(), record.size());
    if (status != 0) break;
  }
}

void ServeReadRecordBlock(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::int32_t count = std::clamp(call.Int32(), 0, kMaxReadAhead);
  std::vector<std::uint8_t> records(std::size_t(count) * cursor.RecordSize, 0);
  const std::uint16_t status = cursor.ReadRecordBlock(count, records.data());
  call.AddWord(status);
  call.AddCursorState(cursor);
  call.AddInt32(count);
  call.Add(records.data(), std::size_t(count) * cursor.RecordSize);
}

void ServeAppendRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::vector<std::uint8_t> record = RecordValue(call, cursor);
  const bool reposition = call.Bool();
  if (call.ServerVersion() >= kServerVersionBlobBuffers) ReadChangedBlobs(call, cursor, record);
  cursor.AppendRecord(record.data(), reposition);
  call.AddCursorState(cursor);
}

void ServeModifyRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::vector<std::uint8_t> record = RecordValue(call, cursor);
  const bool unlock = call.Bool();
  const bool reposition = call.Bool();
  if (call.ServerVersion() >= kServerVersionBlobBuffers) ReadChangedBlobs(call, cursor, record);
  cursor.ModifyRecord(record.data(), unlock, reposition);
  call.AddCursorState(cursor);
}

void ServeCancelRecord(TLoopbackCall& call) { call.RequestCursor().CancelRecord(); }

void ServeDeleteRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  std::vector<std::uint8_t> record = RecordValue(call, cursor);
  cursor.DeleteRecord(record.data(), call.Bool());
  call.AddCursorState(cursor);
}

const TLoopbackHandlers kRecordHandlers({
    {REQUEST_GETCURRECORD, &ServeGetCurrentRecord},
    {REQUEST_CLONECURRECORD, &ServeCloneCurrentRecord},
    {REQUEST_GETNEXTRECORD, &ServeReadAhead},
    {REQUEST_GETPRIORRECORD, &ServeReadAhead},
    {REQUEST_READRECORDBLOCK, &ServeReadRecordBlock},
    {REQUEST_APPENDRECORD, &ServeAppendRecord},
    {REQUEST_MODIFYRECORD, &ServeModifyRecord},
    {REQUEST_CANCELRECORD, &ServeCancelRecord},
    {REQUEST_DELETERECORD, &ServeDeleteRecord},
});

}  // namespace

}  // namespace lumora::testing
