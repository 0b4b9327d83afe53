/*
 * Implements the record buffer, the two byte converters between file form and plain form, the
 * spare-buffer stack and block reset. Each TRecord method works through data_, which points at the
 * record's own buffer_ or at a block slot, so the same header accessors serve both kinds. The
 * header accessors write straight into data_ and set Modified, and LoadRecord and SaveRecord clear
 * it again. TakeRecord re-initialises a spare through SetRecordSize and InitRecord before handing
 * it out.
 */
#include "engine/storage/record.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/support/little_endian.h"
#include "engine/support/table_cipher.h"

namespace molvex {

TRecord::TRecord(TDataFile* dataFile, std::uint16_t recordSize) : DataFile(dataFile) {
  SetRecordSize(recordSize);
}

void TRecord::SetRecordSize(std::uint16_t size) {
  RecordSize = size;
  // Never below a record header, so the header accessors always have
  // their 9 bytes.
  SizeBuffer(std::max<std::uint32_t>(size, kRecordHeaderSize), kGranularity, buffer_);
  // The bytes may have moved in the resize, so data_ is taken from buffer_ again afterwards.
  data_ = buffer_.Data();
}

void TRecord::EnsureKeyBuffer(std::uint32_t size) { SizeBuffer(size, kGranularity, keyBuffer_); }

void TRecord::InitRecord(bool withId) {
  // For a view this zeroes max(RecordSize, 9) bytes of its slot, and for a free-standing buffer
  // its whole capacity, spare bytes included.
  std::memset(data_, 0, BufferCapacity());
  if (withId && DataFile != nullptr) {
    // Without a data file, no id is drawn and the id stays zero.
    PutLEInt32(data_ + kRecordUniqueIdAt, DataFile->NextAutoIncValue());
  }
  PutLEInt32(data_ + kRecordLinkAt, RecordNumber);
  Modified = false;
}

void LoadRecordBytes(const TDataFile* file, std::uint8_t* target, std::uint8_t* source, std::uint16_t size,
                     std::int32_t number) {
  if (file != nullptr && file->IsEncrypted()) DecryptBuffer(source, size, DataKeyBytes);
  // A block read straight into the cache's storage is loaded in place.
  if (target != source) std::memcpy(target, source, size);
  // Only an active record is renumbered here; a deleted one keeps its free-chain link from the
  // file.
  if (target[kRecordStatusAt] == 0) PutLEInt32(target + kRecordLinkAt, number);
}

void SaveRecordBytes(const TDataFile* file, std::uint8_t* target, const std::uint8_t* source,
                     std::uint16_t size) {
  std::memcpy(target, source, size);
  // Only the copy at target is enciphered, so the buffer itself stays plain.
  if (file != nullptr && file->IsEncrypted()) EncryptBuffer(target, size, DataKeyBytes);
}

void TRecord::LoadRecord(std::uint8_t* source) {
  LoadRecordBytes(DataFile, data_, source, RecordSize, RecordNumber);
  Modified = false;
}

void TRecord::SaveRecord(std::uint8_t* target) {
  SaveRecordBytes(DataFile, target, data_, RecordSize);
  Modified = false;
}

std::uint8_t TRecord::GetStatus() const { return data_[kRecordStatusAt]; }

void TRecord::SetStatus(std::uint8_t status) {
  data_[kRecordStatusAt] = status;
  Modified = true;
}

std::int32_t TRecord::GetFreeLink() const {
  // An active record's bytes 1-4 hold its own number, not a link, so 0 is reported.
  if (GetStatus() == 0) return 0;
  return GetLEInt32(data_ + kRecordLinkAt);
}

void TRecord::SetFreeLink(std::int32_t link) {
  PutLEInt32(data_ + kRecordLinkAt, link);
  Modified = true;
}

std::int32_t TRecord::GetUniqueId() const { return GetLEInt32(data_ + kRecordUniqueIdAt); }

void TRecord::SetUniqueId(std::int32_t id) {
  PutLEInt32(data_ + kRecordUniqueIdAt, id);
  Modified = true;
}

void TRecord::SetRecordNumber(std::int32_t number) {
  RecordNumber = number;
  // A deleted record's bytes 1-4 are its free link and stay untouched.
  if (GetStatus() == 0) PutLEInt32(data_ + kRecordLinkAt, number);
}

void TRecord::CopyRecord(const TRecord& other) {
  DataFile = other.DataFile;
  Modified = other.Modified;
  RecordNumber = other.RecordNumber;
  // Only min(RecordSize, other.RecordSize) bytes are copied, and RecordSize keeps its value. If
  // this buffer is larger, its tail keeps its old bytes.
  std::memcpy(data_, other.data_, std::min(RecordSize, other.RecordSize));
}

bool TRecord::SameRecord(const std::uint8_t* bytes) const {
  return std::memcmp(data_, bytes, RecordSize) == 0;
}

void TRecord::CopyFields(const TRecord& other) {
  std::uint16_t size = std::min(RecordSize, other.RecordSize);
  // With a smaller record of 9 bytes or fewer, no field bytes are copied, yet Modified is still
  // set.
  if (size > kRecordHeaderSize) {
    std::memcpy(data_ + kRecordHeaderSize, other.data_ + kRecordHeaderSize,
                size - kRecordHeaderSize);
  }
  Modified = true;
}

TRecord* TRecordStack::TakeRecord(std::uint16_t recordSize) {
  if (spares_.empty()) return new TRecord(dataFile_, recordSize);
  TRecord* record = spares_.back().release();
  spares_.pop_back();
  // The buffer is resized only when the size differs, so a spare of the right size keeps its
  // bytes.
  if (record->RecordSize != recordSize) record->SetRecordSize(recordSize);
  record->DataFile = dataFile_;
  // This must come before InitRecord, which writes RecordNumber into bytes 1-4. With it, a reused
  // buffer gets link 0 rather than its old number.
  record->RecordNumber = 0;
  record->InitRecord(false);
  record->ClearPins();
  return record;
}

void TRecordStack::ReturnRecord(TRecord*& record) {
  if (record == nullptr) return;
  if (spares_.size() < kCapacity) {
    // The spare stack takes ownership here; the 65th returned buffer is deleted instead.
    spares_.emplace_back(record);
  } else {
    delete record;
  }
  record = nullptr;
}

// Slots, Stride, RecordSize and Storage are left as they were, so the block's storage can serve
// its new first record.
void TRecordBlock::Reset(std::int32_t first) {
  First = first;
  Pins = 0;
  PresentCount = 0;
  NotedCount = 0;
  Listed = false;
  Detached = false;
  Older = Newer = nullptr;
  Views = nullptr;
  std::fill(std::begin(Present), std::end(Present), 0);
  std::fill(std::begin(Noted), std::end(Noted), 0);
}

}  // namespace molvex
