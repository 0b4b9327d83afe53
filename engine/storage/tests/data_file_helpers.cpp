/*
 * Builds what tests need to make data files: field descriptors with their physical size, a
 * laid-out field list, a header matching a list, a newly created file, and appended records.
 * MakeField is meant to run for each field, then LayOutFields to number and place them, before
 * MakeHeader or CreateHeader consume the list. AppendRecords and FirstFieldText share one record
 * format: a byte set to 1 just after the record header, then the text R followed by the record
 * number.
 */
#include "engine/storage/tests/data_file_helpers.h"

#include <cstring>

#include "engine/storage/data_header_check.h"
#include "engine/support/data_types.h"

namespace lumora::testing {

using namespace molvex;

TFieldDesc MakeField(std::uint16_t number, std::string_view name, std::uint8_t type, std::uint8_t size,
                     std::uint8_t subType) {
  TFieldDesc d;
  d.SetFieldNumber(number);
  d.SetFieldName(name);
  d.SetDataType(type);
  d.SetSubType(subType);
  d.SetFieldSize(size);
  // The physical size is derived from the type and the declared size.
  d.SetPhysicalSize(static_cast<std::uint8_t>(PhysicalSizeOfType(type, size)));
  return d;
}

// Numbers fields from 1 and packs them after the record header; an auto-increment field gets the
// fixed kAutoIncFieldOffset but still advances the running offset by its stored size, and the
// offset past the last field is returned.
std::uint32_t LayOutFields(std::vector<TFieldDesc>& descs) {
  std::uint32_t offset = kRecordHeaderSize;
  for (std::size_t i = 0; i < descs.size(); ++i) {
    TFieldDesc& d = descs[i];
    d.SetFieldNumber(static_cast<std::uint16_t>(i + 1));
    if (d.IsAutoInc()) {
      d.SetFieldOffset(kAutoIncFieldOffset);
    } else {
      d.SetFieldOffset(static_cast<std::uint16_t>(offset));
    }
    offset += d.StoredSize();
  }
  return offset;
}

TDataHeader MakeHeader(const std::vector<TFieldDesc>& descs, std::int32_t records) {
  TDataHeader h;
  h.SetVersion(kDataFileVersion);
  h.SetFieldCount(static_cast<std::uint16_t>(descs.size()));
  h.SetRecordSize(static_cast<std::uint16_t>(ComputeRecordSize(descs)));
  std::uint16_t blobs = 0;
  // Each blob field adds one.
  for (const TFieldDesc& d : descs) blobs += d.DataType() == dtBlob;
  h.SetBlobFieldCount(blobs);
  // One past the given count, so the next append lands after the existing records.
  h.SetNextRecordNumber(records + 1);
  h.SetEngineVersion(kEngineVersion);
  return h;
}

}  // namespace lumora::testing

namespace lumora::testing {

std::unique_ptr<TDataFile> CreateDataFile(TTableOwner* owner, const std::string& path,
                                          const std::vector<TFieldDesc>& descs, bool encrypted,
                                          std::string_view password) {
  auto file = std::make_unique<TDataFile>(owner);
  file->FileName = path;
  // Language, block size and the two trailing values are fixed for every file made here.
  file->CreateHeader(0, 0, descs, 0, "a table", password, encrypted, 1, 2);
  file->WriteHeader(true);
  file->WriteFieldDescs();
  return file;
}

std::vector<TFieldDesc> HundredByteFields() {
  std::vector<TFieldDesc> descs = {MakeField(1, "Text", dtString, 89)};
  LayOutFields(descs);
  return descs;
}

void AppendRecords(TDataFile& file, int count) {
  for (int i = 0; i < count; ++i) {
    // Fetched at the header's next record number, so each record is appended after the last.
    TRecord* record = file.GetRecord(nullptr, file.Header().NextRecordNumber(), rdForward, false, false);
    record->InitRecord(true);
    std::string text = "R" + std::to_string(record->RecordNumber);
    // InitRecord runs first, then the marker byte and the text R1, R2 and so on are written after
    // the record header.
    record->GetBuffer()[kRecordHeaderSize] = 1;
    std::memcpy(record->GetBuffer() + kRecordHeaderSize + 1, text.data(), text.size());
    record->Modified = true;
    file.ReleaseRecord(record);
  }
  // Records are flushed before the header is rewritten.
  file.FlushRecords();
  file.WriteHeader(false);
}

std::string FirstFieldText(const TRecord& record) {
  // Reads from just past the marker byte up to the first zero byte.
  return std::string(reinterpret_cast<const char*>(record.GetBuffer() + kRecordHeaderSize + 1));
}

}  // namespace lumora::testing
