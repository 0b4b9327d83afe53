// TDataCursor, remote forms of BLOB access. Servers before 31100 serve
// every access with a request and the client keeps no buffer. From 31100
// the client keeps the buffers itself: an open loads the value from the
// server's reply, reads and writes stay in memory, and the changed values
// travel with the append or modify; the last free tells the server.
//
// | operation            | request                    | values after the id          | reply                        |
// |----------------------|----------------------------|------------------------------|------------------------------|
// | OpenBlob, before     | REQUEST_OPENBLOB (62)      | state, field (2), record,    | code (2), record, cursor     |
// | 31100                |                            | mode, physical, internal (1) | state                        |
// | OpenBlob, from 31100 | REQUEST_OPENBLOB (62)      | field (2), record, mode,     | code (2), record (the field  |
// |                      |                            | physical, internal (1 each)  | holds the server's handle),  |
// |                      |                            |                              | size (4), the value unless 0 |
// | FreeBlob             | REQUEST_FREEBLOB (63)      | field (2), record, physical, | code (2), record             |
// |                      |                            | internal (1 each)            |                              |
// | FreeAllBlobs         | REQUEST_FREEALLBLOBS (64)  | all (1)                      | -                            |
// | GetBlob              | REQUEST_GETBLOB (65)       | field (2), record, offset,   | code (2), count read (4),    |
// |                      |                            | count (4 each), physical (1) | the bytes                    |
// | PutBlob              | REQUEST_PUTBLOB (66)       | field (2), record, offset,   | code (2), record             |
// |                      |                            | count (4 each), the bytes,   |                              |
// |                      |                            | physical (1)                 |                              |
// | TruncateBlob         | REQUEST_TRUNCATEBLOB (67)  | field (2), record, size (4), | code (2), record             |
// |                      |                            | physical (1)                 |                              |
// | GetBlobSize          | REQUEST_GETBLOBSIZE (68)   | field (2), record, physical  | code (2), size (4)           |
//
// A client buffer remembers the server's handle (the negated value the
// server put into the field); the record the client sends with a write
// carries the server's handles in place of its own.

#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/support/little_endian.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

std::int32_t BlobValue(const TFieldDesc& field, const std::uint8_t* record) {
  return GetLEInt32(record + field.FieldOffset() + 1);
}

void PutBlobValue(const TFieldDesc& field, std::uint8_t* record, std::int32_t value, bool present) {
  record[field.FieldOffset()] = present ? 1 : 0;
  PutLEInt32(record + field.FieldOffset() + 1, value);
}

// Whether the field's two words lie inside a record of size bytes.
bool FitsRecord(const TFieldDesc& field, std::uint32_t size) {
  return field.DataType() == dtBlob && field.FieldOffset() >= kRecordHeaderSize && field.FieldOffset() + 9u <= size;
}

// A value's size and bytes as TBlobBuffer.Load reads them: the size, then
// the bytes as one value unless it is 0. The size is checked against the
// bytes that arrived, never trusted alone.
void LoadValue(TReplyValues& reply, TBlobBuffer& buffer) {
  const std::int32_t size = reply.Int32();
  if (size < 0) reply.RaiseDamaged();
  if (size == 0) return;
  const std::span<const std::uint8_t> bytes = reply.Next();
  if (bytes.size() != static_cast<std::size_t>(size)) reply.RaiseDamaged();
  buffer.SetSize(size);
  std::memcpy(buffer.GetBuffer(), bytes.data(), bytes.size());
  // The value as the server holds it: nothing to write back yet.
  buffer.SetModified(false);
}

// Every request on one value names it by the field and the record that
// holds its reference.
void AddBlobTarget(TRemoteConnection& connection, std::uint16_t fieldNumber, const std::uint8_t* record,
                   std::uint32_t recordSize) {
  connection.AddRequestWord(fieldNumber);
  connection.AddRequestParam(record, recordSize);
}

// The reply of a request that may change the value's reference: the code,
// then the record as the server left it, checked against the record size.
std::uint16_t ReadCodeAndRecord(TReplyValues& reply, std::vector<std::uint8_t>& returned) {
  const std::uint16_t code = reply.Word();
  reply.Read(returned.data(), returned.size());
  return code;
}

}  // namespace

bool TDataCursor::HasRemoteBlobFields() const {
  for (const TFieldDesc& field : FieldDescs) {
    if (field.DataType() == dtBlob) return true;
  }
  return false;
}

bool TDataCursor::KeepsBlobBuffers() const { return GetServerVersion() >= kServerVersionBlobBuffers; }

std::vector<std::uint8_t> TDataCursor::RecordForServer(const std::uint8_t* record) const {
  std::vector<std::uint8_t> copy(record, record + RecordSize);
  for (const TFieldDesc& field : FieldDescs) {
    if (!FitsRecord(field, RecordSize)) continue;
    const std::int32_t value = BlobValue(field, copy.data());
    if (value >= 0) continue;
    const TBlobBuffer* buffer = FindOpenBlob(value);
    if (buffer == nullptr) continue;
    PutLEInt32(copy.data() + field.FieldOffset() + 1, -static_cast<std::int32_t>(buffer->RemoteHandle));
  }
  return copy;
}

std::uint16_t TDataCursor::OpenBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::uint8_t mode,
                                          bool physical, bool internal, std::int32_t& size, bool noRequest) {
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  // The open request of both forms; servers before 31100 also take and
  // return the cursor's state.
  std::vector<std::uint8_t> returned(RecordSize, 0);
  const auto requestOpen = [&] {
    BeginRemoteRequest(REQUEST_OPENBLOB);
    if (!KeepsBlobBuffers()) AddRemoteState();
    TRemoteConnection& connection = RemoteConnection();
    AddBlobTarget(connection, fieldNumber, record, RecordSize);
    connection.AddRequestByte(mode);
    connection.AddRequestBool(physical);
    connection.AddRequestBool(internal);
    CompleteRemoteRequest();
    return ReadCodeAndRecord(RemoteReply(), returned);
  };
  if (!KeepsBlobBuffers()) {
    const std::uint16_t code = requestOpen();
    ReadCursorState();
    if (code != 0) return code;
    std::memcpy(record, returned.data(), returned.size());
    // The caller learns the size as a local open tells it.
    return GetBlobSizeRemote(fieldNumber, record, size, physical);
  }

  const std::int32_t value = BlobValue(field, record);
  if (value < 0) {
    TBlobBuffer* buffer = RecordBlob(field, record);
    if (buffer != nullptr) {
      if (mode == bmReadWrite && buffer->Internal != internal) {
        buffer->Internal = internal;
        if (internal) buffer->AddOpen();
      } else {
        buffer->AddOpen();
      }
      if (mode == bmReadWrite) buffer->OpenMode = TBlobBuffer::omReadWrite;
      size = buffer->Size();
      return 0;
    }
    if (!noRequest) return MOLVEX_INVALIDBLOBOFFSET;
  }
  if (OpenBlobs.size() >= kMaxOpenBlobs) return MOLVEX_OPENBLOBLIMIT;

  auto buffer = std::make_unique<TBlobBuffer>(this, nullptr);
  buffer->FieldNumber = field.FieldNumber();
  buffer->OpenMode = mode == bmReadWrite ? TBlobBuffer::omReadWrite : TBlobBuffer::omRead;
  buffer->Internal = internal;
  buffer->BlobId = GetBlobId(field, record);
  buffer->RecordNumber = GetRecordLink(record);
  if (noRequest) {
    // The server opened it already (a record copy): its handle is the
    // field's value.
    if (value >= 0) return MOLVEX_INVALIDBLOBHANDLE;
    buffer->RemoteHandle = static_cast<std::uint32_t>(-static_cast<std::int64_t>(value));
  } else {
    const std::uint16_t code = requestOpen();
    TReplyValues& reply = RemoteReply();
    if (code != 0) return code;
    const std::int32_t handle = BlobValue(field, returned.data());
    // The server's answer must name an open value of its own.
    if (handle >= 0) reply.RaiseDamaged();
    buffer->RemoteHandle = static_cast<std::uint32_t>(-static_cast<std::int64_t>(handle));
    LoadValue(reply, *buffer);
  }
  buffer->AddOpen();
  size = buffer->Size();
  const std::int32_t handle = NewBlobHandle();
  OpenBlobs.push_back(TOpenBlob{handle, std::move(buffer)});
  PutBlobValue(field, record, handle, size != 0);
  return 0;
}

std::uint16_t TDataCursor::FreeBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, bool physical,
                                          bool internal) {
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  TBlobBuffer* buffer = nullptr;
  if (KeepsBlobBuffers()) {
    buffer = RecordBlob(field, record);
    if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
    buffer->ReleaseOpen();
    if (buffer->OpenCount() > 0) return 0;
    PutBlobValue(field, record, -static_cast<std::int32_t>(buffer->RemoteHandle), record[field.FieldOffset()] != 0);
  }
  BeginRemoteRequest(REQUEST_FREEBLOB);
  TRemoteConnection& connection = RemoteConnection();
  AddBlobTarget(connection, fieldNumber, record, RecordSize);
  connection.AddRequestBool(physical);
  connection.AddRequestBool(internal);
  CompleteRemoteRequest();
  std::vector<std::uint8_t> returned(RecordSize, 0);
  const std::uint16_t code = ReadCodeAndRecord(RemoteReply(), returned);
  // The record now holds what the server's free put back: the value's
  // reference as stored.
  std::memcpy(record + field.FieldOffset(), returned.data() + field.FieldOffset(), 9);
  if (buffer != nullptr) RemoveOpenBlob(buffer);
  return code;
}

bool TDataCursor::FreeAllBlobsRemote(bool all, bool clientOnly) {
  if (!KeepsBlobBuffers() || !clientOnly) {
    BeginRemoteRequest(REQUEST_FREEALLBLOBS);
    RemoteConnection().AddRequestBool(all);
    CompleteRemoteRequest();
  }
  return KeepsBlobBuffers();
}

std::uint16_t TDataCursor::GetBlobRemote(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t offset,
                                         void* destination, std::int32_t count, std::int32_t& countRead,
                                         bool physical) {
  if (offset < 0 || count < 0 || (destination == nullptr && count > 0)) return MOLVEX_INVALIDBLOBLEN;
  BeginRemoteRequest(REQUEST_GETBLOB);
  TRemoteConnection& connection = RemoteConnection();
  AddBlobTarget(connection, fieldNumber, record, RecordSize);
  connection.AddRequestInt32(offset);
  connection.AddRequestInt32(count);
  connection.AddRequestBool(physical);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t code = reply.Word();
  const std::int32_t read = reply.Int32();
  if (read < 0 || read > count) reply.RaiseDamaged();
  const std::span<const std::uint8_t> bytes = reply.Next();
  if (bytes.size() != static_cast<std::size_t>(read)) reply.RaiseDamaged();
  if (read > 0) std::memcpy(destination, bytes.data(), bytes.size());
  countRead = read;
  return code;
}

std::uint16_t TDataCursor::PutBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t offset,
                                         const void* source, std::int32_t count, bool physical) {
  if (offset < 0 || count < 0 || (source == nullptr && count > 0)) return MOLVEX_INVALIDBLOBLEN;
  BeginRemoteRequest(REQUEST_PUTBLOB);
  TRemoteConnection& connection = RemoteConnection();
  AddBlobTarget(connection, fieldNumber, record, RecordSize);
  connection.AddRequestInt32(offset);
  connection.AddRequestInt32(count);
  connection.AddRequestParam(source, static_cast<std::uint32_t>(count));
  connection.AddRequestBool(physical);
  CompleteRemoteRequest();
  std::vector<std::uint8_t> returned(RecordSize, 0);
  const std::uint16_t code = ReadCodeAndRecord(RemoteReply(), returned);
  std::memcpy(record, returned.data(), returned.size());
  return code;
}

std::uint16_t TDataCursor::TruncateBlobRemote(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t size,
                                              bool physical) {
  if (size < 0) return MOLVEX_INVALIDBLOBLEN;
  BeginRemoteRequest(REQUEST_TRUNCATEBLOB);
  TRemoteConnection& connection = RemoteConnection();
  AddBlobTarget(connection, fieldNumber, record, RecordSize);
  connection.AddRequestInt32(size);
  connection.AddRequestBool(physical);
  CompleteRemoteRequest();
  std::vector<std::uint8_t> returned(RecordSize, 0);
  const std::uint16_t code = ReadCodeAndRecord(RemoteReply(), returned);
  std::memcpy(record, returned.data(), returned.size());
  return code;
}

std::uint16_t TDataCursor::GetBlobSizeRemote(std::uint16_t fieldNumber, const std::uint8_t* record,
                                             std::int32_t& size, bool physical) {
  BeginRemoteRequest(REQUEST_GETBLOBSIZE);
  TRemoteConnection& connection = RemoteConnection();
  AddBlobTarget(connection, fieldNumber, record, RecordSize);
  connection.AddRequestBool(physical);
  CompleteRemoteRequest();
  TReplyValues& reply = RemoteReply();
  const std::uint16_t code = reply.Word();
  const std::int32_t received = reply.Int32();
  if (received < 0) reply.RaiseDamaged();
  size = received;
  return code;
}

void TDataCursor::ReceiveClonedBlobsRemote(std::uint8_t* record) {
  TReplyValues& reply = RemoteReply();
  for (std::uint16_t n = 1; n <= FieldDescs.size(); ++n) {
    const TFieldDesc& field = FieldDescs[n - 1];
    if (!FitsRecord(field, RecordSize) || record[field.FieldOffset()] == 0) continue;
    // The server's copy holds a value of its own, open under its handle;
    // the client opens it without a request and takes the value from the
    // reply, to be written by the append that follows.
    std::int32_t size = 0;
    const std::uint16_t code = OpenBlobRemote(n, record, bmReadWrite, false, false, size, true);
    if (code != 0) RaiseTableError(code, field.FieldName());
    TBlobBuffer* buffer = RecordBlob(field, record);
    LoadValue(reply, *buffer);
    buffer->SetModified(true);
    record[field.FieldOffset()] = buffer->Size() != 0 ? 1 : 0;
  }
}

}  // namespace molvex
