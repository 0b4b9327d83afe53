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
}

void TRecord::EnsureKeyBuffer(std::uint32_t size) { SizeBuffer(size, kGranularity, keyBuffer_); }

void TRecord::InitRecord(bool withId) {
  std::memset(buffer_.Data(), 0, buffer_.Capacity());
  if (withId && DataFile != nullptr) {
    PutLEInt32(buffer_.Data() + kRecordUniqueIdAt, DataFile->NextAutoIncValue());
  }
  PutLEInt32(buffer_.Data() + kRecordLinkAt, RecordNumber);
  Modified = false;
}

void TRecord::LoadRecord(std::uint8_t* source) {
  if (DataFile != nullptr && DataFile->IsEncrypted()) DecryptBuffer(source, RecordSize, DataKeyBytes);
  std::memcpy(buffer_.Data(), source, RecordSize);
  if (buffer_.Data()[kRecordStatusAt] == 0) PutLEInt32(buffer_.Data() + kRecordLinkAt, RecordNumber);
  Modified = false;
}

void TRecord::SaveRecord(std::uint8_t* target) {
  std::memcpy(target, buffer_.Data(), RecordSize);
  if (DataFile != nullptr && DataFile->IsEncrypted()) EncryptBuffer(target, RecordSize, DataKeyBytes);
  Modified = false;
}

std::uint8_t TRecord::GetStatus() const { return buffer_.Data()[kRecordStatusAt]; }

void TRecord::SetStatus(std::uint8_t status) {
  buffer_.Data()[kRecordStatusAt] = status;
  Modified = true;
}

std::int32_t TRecord::GetFreeLink() const {
  if (GetStatus() == 0) return 0;
  return GetLEInt32(buffer_.Data() + kRecordLinkAt);
}

void TRecord::SetFreeLink(std::int32_t link) {
  PutLEInt32(buffer_.Data() + kRecordLinkAt, link);
  Modified = true;
}

std::int32_t TRecord::GetUniqueId() const { return GetLEInt32(buffer_.Data() + kRecordUniqueIdAt); }

void TRecord::SetUniqueId(std::int32_t id) {
  PutLEInt32(buffer_.Data() + kRecordUniqueIdAt, id);
  Modified = true;
}

void TRecord::SetRecordNumber(std::int32_t number) {
  RecordNumber = number;
  if (GetStatus() == 0) PutLEInt32(buffer_.Data() + kRecordLinkAt, number);
}

void TRecord::CopyRecord(const TRecord& other) {
  DataFile = other.DataFile;
  Modified = other.Modified;
  RecordNumber = other.RecordNumber;
  std::memcpy(buffer_.Data(), other.buffer_.Data(), std::min(RecordSize, other.RecordSize));
}

bool TRecord::SameRecord(const std::uint8_t* bytes) const {
  return std::memcmp(buffer_.Data(), bytes, RecordSize) == 0;
}

void TRecord::CopyFields(const TRecord& other) {
  std::uint16_t size = std::min(RecordSize, other.RecordSize);
  if (size > kRecordHeaderSize) {
    std::memcpy(buffer_.Data() + kRecordHeaderSize, other.buffer_.Data() + kRecordHeaderSize,
                size - kRecordHeaderSize);
  }
  Modified = true;
}

TRecord* TRecordStack::TakeRecord(std::uint16_t recordSize) {
  if (spares_.empty()) return new TRecord(dataFile_, recordSize);
  TRecord* record = spares_.back().release();
  spares_.pop_back();
  if (record->RecordSize != recordSize) record->SetRecordSize(recordSize);
  record->DataFile = dataFile_;
  record->RecordNumber = 0;
  record->InitRecord(false);
  record->ClearPins();
  record->Older = record->Newer = nullptr;
  return record;
}

void TRecordStack::ReturnRecord(TRecord*& record) {
  if (record == nullptr) return;
  if (spares_.size() < kCapacity) {
    spares_.emplace_back(record);
  } else {
    delete record;
  }
  record = nullptr;
}

}  // namespace molvex
