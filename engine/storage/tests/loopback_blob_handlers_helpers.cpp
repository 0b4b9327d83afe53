// The loopback server's BLOB handlers: open, free and free-all for every
// version, the reads, writes, truncates and sizes of servers before 31100,
// and from 31100 the values that travel with a write and with a record
// copy. They run on the server session's local cursor, whose handles are
// the ones the client sees as the server's.

#include <algorithm>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// A value the server hands out at once: bounded well inside a reply.
constexpr std::int32_t kMaxBlobTransfer = 64 << 20;

// Raised whenever a request's own counts, sizes or handles disagree with what it carries, so a
// malformed call ends in an engine error instead of a read past its data.
[[noreturn]] void Damaged() { RaiseEngineError(MOLVEX_UNCOMPRESS, "loopback"); }

// The BLOB value of the record's field n, read through the cursor's
// buffer, as TBlobBuffer.Load expects it: size, then the bytes unless 0.
void AddValue(TLoopbackCall& call, TDataCursor& cursor, std::uint16_t n, const std::vector<std::uint8_t>& record) {
  std::int32_t size = 0;
  // A nonzero code from GetBlobSize is sent as size 0, so the client gets an empty value and no
  // bytes follow.
  if (cursor.GetBlobSize(n, record.data(), size, false) != 0) size = 0;
  call.AddInt32(size);
  if (size == 0) return;
  std::vector<std::uint8_t> value(static_cast<std::size_t>(size), 0);
  std::int32_t read = 0;
  cursor.GetBlob(n, record.data(), 0, value.data(), size, read, false);
  call.Add(value.data(), value.size());
}

void ServeOpenBlob(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // From kServerVersionBlobBuffers on, no cursor state travels either way; instead the opened
  // value follows the record, but only when the open returns 0.
  const bool buffers = call.ServerVersion() >= kServerVersionBlobBuffers;
  // The reads follow the client's write order: state before buffers, then field number, record,
  // mode and the two flags.
  if (!buffers) call.ReadState(cursor);
  const std::uint16_t n = call.Word();
  std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const std::uint8_t mode = call.Byte();
  const bool physical = call.Bool();
  const bool internal = call.Bool();
  std::int32_t size = 0;
  const std::uint16_t code = cursor.OpenBlob(n, record.data(), mode, physical, internal, size);
  call.AddWord(code);
  // The record is sent back because OpenBlob works on these bytes, and the client takes this copy
  // in place of its own.
  call.Add(record.data(), record.size());
  if (!buffers) {
    call.AddCursorState(cursor);
  } else if (code == 0) {
    AddValue(call, cursor, n, record);
  }
}

void ServeFreeBlob(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::uint16_t n = call.Word();
  std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const bool physical = call.Bool();
  const bool internal = call.Bool();
  // The reply is the code, then the record as FreeBlob left it.
  call.AddWord(cursor.FreeBlob(n, record.data(), physical, internal));
  call.Add(record.data(), record.size());
}

void ServeFreeAllBlobs(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // Nothing is sent back for a free-all.
  cursor.FreeAllBlobs(call.Bool());
}

void ServeGetBlob(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::uint16_t n = call.Word();
  const std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const std::int32_t offset = call.Int32();
  // The count is clamped to 0 through kMaxBlobTransfer before it sizes the buffer; for example, a
  // request for -5 bytes allocates none, and one for 100 MiB allocates 64 MiB.
  const std::int32_t count = std::clamp(call.Int32(), 0, kMaxBlobTransfer);
  const bool physical = call.Bool();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0);
  std::int32_t read = 0;
  const std::uint16_t code = cursor.GetBlob(n, record.data(), offset, bytes.data(), count, read, physical);
  call.AddWord(code);
  call.AddInt32(read);
  // Only the bytes actually read go out, after the code and the count, so the client knows how
  // many to take.
  call.Add(bytes.data(), static_cast<std::size_t>(read));
}

void ServePutBlob(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::uint16_t n = call.Word();
  std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const std::int32_t offset = call.Int32();
  const std::int32_t count = call.Int32();
  const std::span<const std::uint8_t> bytes = call.Next();
  // The declared count must equal the payload's length; a negative count or any mismatch ends the
  // call as damaged.
  if (count < 0 || bytes.size() != static_cast<std::size_t>(count)) Damaged();
  const std::vector<std::uint8_t> value(bytes.begin(), bytes.end());
  const bool physical = call.Bool();
  call.AddWord(cursor.PutBlob(n, record.data(), offset, value.data(), count, physical));
  call.Add(record.data(), record.size());
}

void ServeTruncateBlob(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::uint16_t n = call.Word();
  std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const std::int32_t size = call.Int32();
  const bool physical = call.Bool();
  call.AddWord(cursor.TruncateBlob(n, record.data(), size, physical));
  call.Add(record.data(), record.size());
}

void ServeGetBlobSize(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const std::uint16_t n = call.Word();
  const std::vector<std::uint8_t> record = call.Bytes(cursor.RecordSize);
  const bool physical = call.Bool();
  std::int32_t size = 0;
  // The reply is the code, then the size.
  call.AddWord(cursor.GetBlobSize(n, record.data(), size, physical));
  call.AddInt32(size);
}

// Pairs each BLOB request code with the function that serves it.
const TLoopbackHandlers kBlobHandlers({
    {REQUEST_OPENBLOB, &ServeOpenBlob},
    {REQUEST_FREEBLOB, &ServeFreeBlob},
    {REQUEST_FREEALLBLOBS, &ServeFreeAllBlobs},
    {REQUEST_GETBLOB, &ServeGetBlob},
    {REQUEST_PUTBLOB, &ServePutBlob},
    {REQUEST_TRUNCATEBLOB, &ServeTruncateBlob},
    {REQUEST_GETBLOBSIZE, &ServeGetBlobSize},
});

}  // namespace

// Applies the values sent with a write: at most kMaxOpenBlobs entries, each a handle, a size and,
// when the size is above 0, exactly that many bytes.
void ReadChangedBlobs(TLoopbackCall& call, TDataCursor& cursor, std::vector<std::uint8_t>& record) {
  const std::int32_t count = call.Int32();
  if (count < 0 || count > static_cast<std::int32_t>(kMaxOpenBlobs)) Damaged();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t handle = call.Int32();
    const std::int32_t size = call.Int32();
    if (size < 0) Damaged();
    std::vector<std::uint8_t> value;
    if (size > 0) {
      const std::span<const std::uint8_t> bytes = call.Next();
      if (bytes.size() != static_cast<std::size_t>(size)) Damaged();
      value.assign(bytes.begin(), bytes.end());
    }
    // The field of the record that holds the server's handle takes the
    // value.
    bool placed = false;
    for (std::uint16_t n = 1; n <= cursor.FieldDescs.size() && !placed; ++n) {
      const TFieldDesc& field = cursor.FieldDescs[n - 1];
      // The 9-byte bound keeps the field's first byte and the four bytes after it inside the
      // record before they are read.
      if (field.DataType() != dtBlob || field.FieldOffset() + 9u > record.size()) continue;
      // A field matches when the int32 after its first byte holds the negated handle; handle 7,
      // for example, matches a stored -7.
      if (GetLEInt32(record.data() + field.FieldOffset() + 1) != -handle) continue;
      // Truncating to 0 first makes the sent value replace the old one outright, not just
      // overwrite its start; a size of 0 leaves the field empty.
      if (cursor.TruncateBlob(n, record.data(), 0, false) != 0) Damaged();
      if (size > 0 && cursor.PutBlob(n, record.data(), 0, value.data(), size, false) != 0) Damaged();
      placed = true;
    }
    // A handle that matches no BLOB field of the record counts as damage.
    if (!placed) Damaged();
  }
}

// For a record copy, each BLOB field whose first byte is nonzero adds its value as size and bytes,
// in field order; fields whose first byte is 0 add nothing.
void AddClonedBlobs(TLoopbackCall& call, TDataCursor& cursor, const std::vector<std::uint8_t>& record) {
  for (std::uint16_t n = 1; n <= cursor.FieldDescs.size(); ++n) {
    const TFieldDesc& field = cursor.FieldDescs[n - 1];
    if (field.DataType() != dtBlob || field.FieldOffset() + 9u > record.size()) continue;
    if (record[field.FieldOffset()] == 0) continue;
    AddValue(call, cursor, n, record);
  }
}

}  // namespace lumora::testing
