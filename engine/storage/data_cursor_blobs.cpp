// TDataCursor: BLOB access through record buffers and the BLOB steps of a
// record write.
//
// A BLOB field in a record buffer, after its null byte:
//
// | offset | size | meaning                                               |
// |--------|------|-------------------------------------------------------|
// | 0      | 4    | 0: no value; > 0: the value's first block (closed);    |
// |        |      | < 0: a handle of this cursor (open on this record)     |
// | 4      | 4    | the BLOB id stamped into every block of the value      |
//
// Handles. A handle is -(1 + slot + 128 * generation): the slot (0-127) is
// one of kMaxOpenBlobs places, the generation (24 bits) counts the opens in
// that slot. A handle names a buffer only while OpenBlobs holds an entry
// with exactly that value, so a record that kept the handle of a freed
// buffer gets 10030 (9998 on open) instead of reaching another value.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {

namespace {

constexpr std::uint32_t kGenerationMask = 0xFFFFFF;

std::int32_t FieldValue(const TFieldDesc& field, const std::uint8_t* record) {
  return GetLEInt32(record + field.FieldOffset() + 1);
}

void PutBlobReference(const TFieldDesc& field, std::uint8_t* record, std::int32_t value, bool present) {
  record[field.FieldOffset()] = present ? 1 : 0;
  PutLEInt32(record + field.FieldOffset() + 1, value);
}

std::size_t HandleSlot(std::int32_t handle) {
  return static_cast<std::size_t>((-static_cast<std::int64_t>(handle) - 1) % kMaxOpenBlobs);
}

// The navigation read section around a BLOB open: ended on every path,
// unless the caller was inside one already.
class TBlobNavigation {
 public:
  explicit TBlobNavigation(TDataCursor& cursor) : cursor_(cursor), release_(!cursor.Table->CursorReadLocked()) {
    cursor_.SyncWithTable();
  }
  ~TBlobNavigation() {
    if (!release_) return;
    try {
      cursor_.EndNavigationRead();
    } catch (...) {
      // The open's own outcome is what the caller needs; the table's close
      // gives the lock back.
    }
  }
  TBlobNavigation(const TBlobNavigation&) = delete;
  TBlobNavigation& operator=(const TBlobNavigation&) = delete;

 private:
  TDataCursor& cursor_;
  bool release_;
};

}  // namespace

// --- Helpers ------------------------------------------------------------------------

std::uint16_t TDataCursor::BlobFieldDesc(std::uint16_t fieldNumber, bool physical, TFieldDesc& out) const {
  if (!Active) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(fieldNumber));
  if (IsRemote()) {
    // A remote table's stored fields are the cursor's; the values live on
    // the server.
    out = FieldDesc(fieldNumber);
  } else if (physical) {
    const TDataFile& data = Table->DataFile();
    // In restructure mode stored fields are named by their field numbers.
    const bool found =
        RestructureMode ? data.FindFieldDescByNumber(fieldNumber, out) : data.GetFieldDesc(fieldNumber, out);
    if (!found) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(fieldNumber));
  } else {
    out = FieldDesc(fieldNumber);
  }
  if (out.DataType() != dtBlob) return MOLVEX_NOTABLOB;
  // Both words of the field lie inside the record buffer.
  if (out.FieldOffset() < kRecordHeaderSize || out.FieldOffset() + 9u > RecordSize) {
    RaiseTableError(MOLVEX_HEADERCORRUPT, out.FieldName());
  }
  if (!IsRemote() && !Table->HasBlobFile()) RaiseTableError(MOLVEX_MEMOCORRUPT, out.FieldName());
  return 0;
}

TBlobBuffer* TDataCursor::RecordBlob(const TFieldDesc& field, const std::uint8_t* record) const {
  const std::int32_t value = FieldValue(field, record);
  if (value >= 0) return nullptr;
  TBlobBuffer* buffer = FindOpenBlob(value);
  // A handle copied into another field does not name this field's value.
  if (buffer == nullptr || buffer->FieldNumber != field.FieldNumber()) return nullptr;
  return buffer;
}

std::int32_t TDataCursor::NewBlobHandle() {
  std::array<bool, kMaxOpenBlobs> used{};
  for (const TOpenBlob& open : OpenBlobs) used[HandleSlot(open.Handle)] = true;
  const auto free = std::find(used.begin(), used.end(), false);
  const auto slot = static_cast<std::size_t>(free - used.begin());
  const std::uint32_t generation = ++blobGenerations_[slot] & kGenerationMask;
  return static_cast<std::int32_t>(-(1 + static_cast<std::int64_t>(slot) +
                                     static_cast<std::int64_t>(kMaxOpenBlobs) * generation));
}

void TDataCursor::RemoveOpenBlob(const TBlobBuffer* buffer) {
  std::erase_if(OpenBlobs, [buffer](const TOpenBlob& open) { return open.Buffer.get() == buffer; });
}

std::vector<TFieldDesc> TDataCursor::BlobFields(bool physical) const {
  std::vector<TFieldDesc> fields;
  if (physical) {
    const TDataFile& data = Table->DataFile();
    for (std::uint16_t i = 1; i <= data.GetFieldCount(); ++i) {
      TFieldDesc field;
      if (data.GetFieldDesc(i, field) && field.DataType() == dtBlob) fields.push_back(field);
    }
  } else {
    for (const TFieldDesc& field : FieldDescs) {
      if (field.DataType() == dtBlob) fields.push_back(field);
    }
  }
  std::erase_if(fields, [this](const TFieldDesc& field) {
    return field.FieldOffset() < kRecordHeaderSize || field.FieldOffset() + 9u > RecordSize;
  });
  return fields;
}

// --- Operations on one value --------------------------------------------------------

std::uint16_t TDataCursor::OpenBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::uint8_t mode,
                                    bool physical, bool internal, std::int32_t& size, bool noRequest) {
  size = 0;
  if (IsRemote()) return OpenBlobRemote(fieldNumber, record, mode, physical, internal, size, noRequest);
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  TBlobNavigation section(*this);

  const std::int32_t value = FieldValue(field, record);
  if (value < 0) {
    TBlobBuffer* buffer = RecordBlob(field, record);
    if (buffer == nullptr) return MOLVEX_INVALIDBLOBOFFSET;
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
  if (OpenBlobs.size() >= kMaxOpenBlobs) return MOLVEX_OPENBLOBLIMIT;

  auto buffer = std::make_unique<TBlobBuffer>(this, &Table->BlobFile());
  buffer->FieldNumber = field.FieldNumber();
  buffer->FirstBlock = static_cast<std::uint32_t>(value);
  buffer->OpenMode = mode == bmReadWrite ? TBlobBuffer::omReadWrite : TBlobBuffer::omRead;
  buffer->Internal = internal;
  buffer->BlobId = GetBlobId(field, record);
  buffer->RecordNumber = GetRecordLink(record);
  buffer->Load();
  // The words of a text-indexed value as stored, for the keys to replace
  // or remove when the record is written.
  if (IsTextIndexedField(field.FieldNumber())) buffer->KeepOriginal();
  buffer->AddOpen();
  size = buffer->Size();
  const std::int32_t handle = NewBlobHandle();
  OpenBlobs.push_back(TOpenBlob{handle, std::move(buffer)});
  PutBlobReference(field, record, handle, size != 0);
  return 0;
}

std::uint16_t TDataCursor::FreeBlob(std::uint16_t fieldNumber, std::uint8_t* record, bool physical,
                                    bool internal) {
  if (IsRemote()) return FreeBlobRemote(fieldNumber, record, physical, internal);
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
  buffer->ReleaseOpen();
  if (buffer->OpenCount() > 0) return 0;
  PutBlobReference(field, record, static_cast<std::int32_t>(buffer->FirstBlock), buffer->FirstBlock != 0);
  // A value that was written carries its new id in its blocks: the record
  // buffer gets it too, so that it can open the value again.
  if (!buffer->Modified()) SetBlobId(field, record, buffer->BlobId);
  RemoveOpenBlob(buffer);
  return 0;
}

std::uint16_t TDataCursor::GetBlob(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t offset,
                                   void* destination, std::int32_t count, std::int32_t& countRead,
                                   bool physical) {
  countRead = 0;
  if (IsRemote() && !KeepsBlobBuffers()) {
    return GetBlobRemote(fieldNumber, record, offset, destination, count, countRead, physical);
  }
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  const TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
  if (offset < 0 || count < 0 || (destination == nullptr && count > 0)) return MOLVEX_INVALIDBLOBLEN;
  const std::int32_t size = buffer->Size();
  const std::int32_t available = offset < size ? size - offset : 0;
  const std::int32_t n = std::min(count, available);
  if (n > 0) std::memcpy(destination, buffer->GetBuffer() + offset, static_cast<std::size_t>(n));
  countRead = n;
  return static_cast<std::int64_t>(offset) + count > size ? MOLVEX_ENDOFBLOB : 0;
}

std::uint16_t TDataCursor::PutBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t offset,
                                   const void* source, std::int32_t count, bool physical) {
  if (IsRemote() && !KeepsBlobBuffers()) return PutBlobRemote(fieldNumber, record, offset, source, count, physical);
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
  const std::int64_t end = static_cast<std::int64_t>(offset) + count;
  if (offset < 0 || count < 0 || end > INT32_MAX || (source == nullptr && count > 0)) return MOLVEX_INVALIDBLOBLEN;
  if (end > buffer->Size()) buffer->SetSize(static_cast<std::int32_t>(end));
  if (count > 0) std::memcpy(buffer->GetBuffer() + offset, source, static_cast<std::size_t>(count));
  buffer->SetModified(true);
  record[field.FieldOffset()] = buffer->Size() != 0 ? 1 : 0;
  return 0;
}

std::uint16_t TDataCursor::TruncateBlob(std::uint16_t fieldNumber, std::uint8_t* record, std::int32_t size,
                                        bool physical) {
  if (IsRemote() && !KeepsBlobBuffers()) return TruncateBlobRemote(fieldNumber, record, size, physical);
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
  if (size < 0) return MOLVEX_INVALIDBLOBLEN;
  buffer->SetSize(size);
  record[field.FieldOffset()] = buffer->Size() != 0 ? 1 : 0;
  return 0;
}

std::uint16_t TDataCursor::GetBlobSize(std::uint16_t fieldNumber, const std::uint8_t* record, std::int32_t& size,
                                       bool physical) {
  size = 0;
  if (IsRemote() && !KeepsBlobBuffers()) return GetBlobSizeRemote(fieldNumber, record, size, physical);
  TFieldDesc field;
  if (const std::uint16_t code = BlobFieldDesc(fieldNumber, physical, field)) return code;
  const TBlobBuffer* buffer = RecordBlob(field, record);
  if (buffer == nullptr) return MOLVEX_INVALIDBLOBHANDLE;
  size = buffer->Size();
  return 0;
}

void TDataCursor::FreeAllBlobs(bool all, bool clientOnly) {
  if (IsRemote() && !FreeAllBlobsRemote(all, clientOnly)) return;
  for (std::size_t i = OpenBlobs.size(); i-- > 0;) {
    if (all || OpenBlobs[i].Buffer->Internal) OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool TDataCursor::IsOpenBlob(const TBlobBuffer* buffer) const {
  return buffer != nullptr && std::any_of(OpenBlobs.begin(), OpenBlobs.end(),
                                          [buffer](const TOpenBlob& open) { return open.Buffer.get() == buffer; });
}

std::uint32_t TDataCursor::BlobBlocksFor(std::uint32_t n) {
  const std::uint32_t perBlock = GetBlobDataSize();
  if (perBlock == 0) return 0;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) + perBlock - 1) / perBlock);
}

std::uint32_t TDataCursor::GetBlobBlockCount() {
  if (!Active || IsRemote() || !Table->HasBlobFile()) return 0;
  return Table->BlobFile().LastBlockNumber();
}

bool TDataCursor::IsTextIndexedField(std::uint16_t fieldNumber) {
  if (!Active || IsRemote() || fieldNumber == 0) return false;
  const TIndexDesc desc = Table->IndexFile().GetIndexDescriptor(kSysTextSlot);
  const int count = desc.ListedFieldCount();
  for (int i = 0; i < count; ++i) {
    if (desc.FieldNumber(i) == fieldNumber) return true;
  }
  return false;
}

// --- The BLOB steps of a record write -----------------------------------------------

void TDataCursor::EmptyBlobFields(std::uint8_t* record) {
  const TDataFile& data = Table->DataFile();
  for (std::uint16_t i = 1; i <= data.GetFieldCount(); ++i) {
    TFieldDesc field;
    if (!data.GetFieldDesc(i, field) || field.DataType() != dtBlob) continue;
    const std::uint16_t number = RestructureMode ? field.FieldNumber() : i;
    std::int32_t size = 0;
    CheckBlobResult(OpenBlob(number, record, bmReadWrite, true, true, size), field.FieldName());
    CheckBlobResult(TruncateBlob(number, record, 0, true), field.FieldName());
  }
}

void TDataCursor::AssignBlobIds(std::uint8_t* record, bool physical) {
  const std::vector<TFieldDesc> fields = BlobFields(physical);
  for (const TOpenBlob& open : OpenBlobs) {
    TBlobBuffer& buffer = *open.Buffer;
    if (!buffer.Modified()) continue;
    // A rewritten value never carries the id its old blocks carry.
    buffer.BlobId = NextBlobId();
    for (const TFieldDesc& field : fields) {
      if (FieldValue(field, record) == open.Handle) SetBlobId(field, record, buffer.BlobId);
    }
  }
}

bool TDataCursor::WriteBlobBuffers() {
  // Every changed value belongs to the record being written; anything else
  // is refused before a block is touched.
  const TBlobBuffer* first = nullptr;
  for (const TOpenBlob& open : OpenBlobs) {
    if (!open.Buffer->Modified()) continue;
    if (first == nullptr) {
      first = open.Buffer.get();
    } else if (open.Buffer->RecordNumber != first->RecordNumber) {
      RaiseTableError(MOLVEX_MEMOCORRUPT);
    }
  }
  if (first == nullptr) return false;
  // A value the file holds is never written over: the record on disk names
  // its blocks until the record itself is written. The new value goes to
  // blocks of its own, and the old chains are given up after every new
  // value is saved (the table's flush writes them after the record), so
  // that a process killed at any write leaves the record with its old
  // values or its new ones, each whole.
  struct TGivenUp {
    TBlobBuffer* Buffer;
    std::uint32_t FirstBlock;
  };
  std::vector<TGivenUp> givenUp;
  for (const TOpenBlob& open : OpenBlobs) {
    TBlobBuffer& buffer = *open.Buffer;
    if (!buffer.Modified()) continue;
    if (buffer.FirstBlock != 0) givenUp.push_back({&buffer, buffer.FirstBlock});
    buffer.FirstBlock = 0;
    if (buffer.Size() == 0) {
      buffer.SetModified(false);
    } else {
      buffer.Save();
    }
    // The stored text is now this value: a further write of the same open
    // buffer replaces its words, not those it was opened with.
    if (IsTextIndexedField(buffer.FieldNumber)) buffer.KeepOriginal();
  }
  for (TGivenUp& old : givenUp) {
    // The old chain is freed under its own id: fixing its blocks to the new
    // value's id would change them before the record is written, and a
    // full cache may write such a change at once.
    std::int32_t oldId = 0;
    {
      TBlobFile& file = Table->BlobFile();
      THeldBlock first(file);
      if (old.FirstBlock > file.LastBlockNumber() || !file.ReadBlock(this, old.FirstBlock, first.Ref(), 1, false)) {
        RaiseTableError(MOLVEX_KEYORRECDELETED);
      }
      oldId = first->BlobId();
    }
    if (!Table->FreeRecordBlob(this, old.FirstBlock, true, old.Buffer->RecordNumber, oldId)) {
      RaiseTableError(MOLVEX_KEYORRECDELETED);
    }
  }
  return true;
}

void TDataCursor::StoreBlobReferences(std::uint8_t* record, bool physical) {
  for (const TFieldDesc& field : BlobFields(physical)) {
    const std::int32_t value = FieldValue(field, record);
    if (value >= 0) continue;
    const TBlobBuffer* buffer = FindOpenBlob(value);
    if (buffer == nullptr || buffer->FieldNumber != field.FieldNumber()) continue;
    PutBlobReference(field, record, static_cast<std::int32_t>(buffer->FirstBlock), buffer->FirstBlock != 0);
  }
}

void TDataCursor::FreeRecordBlobs(std::uint8_t* record) {
  for (std::uint16_t n = 1; n <= FieldDescs.size(); ++n) {
    const TFieldDesc& field = FieldDescs[n - 1];
    if (field.DataType() != dtBlob || field.FieldOffset() < kRecordHeaderSize ||
        field.FieldOffset() + 9u > RecordSize) {
      continue;
    }
    if (FieldValue(field, record) >= 0) continue;
    // A value truncated to nothing is null but still open: it is closed too.
    if (record[field.FieldOffset()] == 0 && RecordBlob(field, record) == nullptr) continue;
    CheckBlobResult(FreeBlob(n, record, false, true), field.FieldName());
  }
}

}  // namespace molvex

namespace molvex {

std::uint16_t TDataCursor::CloneCurrentRecord(std::uint8_t* record) {
  if (!Active) return MOLVEX_NOCURRREC;
  if (IsRemote()) return CloneCurrentRecordRemote(record);
  SyncWithTable();
  TNavigationSection section(*this);
  if (Bof && Eof) return MOLVEX_NOCURRREC;
  ReadCurrentRecord(false);
  if (record == nullptr) return 0;

  ClearRecordBuffer(record);
  std::uint8_t* source = CurrentRecord->GetBuffer();
  std::vector<std::uint8_t> value;
  for (std::uint16_t n = 1; n <= FieldCount; ++n) {
    const TFieldDesc& field = FieldDescs[n - 1];
    bool isNull = true;
    if (field.DataType() != dtBlob) {
      value.assign(std::max<std::size_t>(field.PhysicalSize(), 8), 0);
      GetFieldValue(n, source, value.data(), isNull);
      if (!isNull) SetFieldValue(n, record, value.data(), true);
      continue;
    }
    GetFieldValue(n, source, nullptr, isNull);
    if (isNull) continue;
    // The stored value is read whole through an internal opener on the
    // current record, which is closed again whatever happens; the copy
    // stays open on the caller's record.
    std::int32_t size = 0;
    CheckBlobResult(OpenBlob(n, source, bmRead, false, true, size), field.FieldName());
    std::int32_t copied = 0;
    std::uint16_t code = 0;
    try {
      value.resize(static_cast<std::size_t>(size));
      code = GetBlob(n, source, 0, value.data(), size, copied, false);
    } catch (...) {
      FreeBlob(n, source, false, true);
      throw;
    }
    const std::uint16_t freed = FreeBlob(n, source, false, true);
    if (code == 0) code = freed;
    CheckBlobResult(code, field.FieldName());
    std::int32_t newSize = 0;
    CheckBlobResult(OpenBlob(n, record, bmReadWrite, false, false, newSize), field.FieldName());
    CheckBlobResult(PutBlob(n, record, 0, value.data(), copied, false), field.FieldName());
  }
  if (SuppressAutoInc) SetRecordId(record, GetRecordId(source));
  return 0;
}

}  // namespace molvex
