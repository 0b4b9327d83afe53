#include "engine/storage/tests/data_file_helpers.h"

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
  d.SetPhysicalSize(static_cast<std::uint8_t>(PhysicalSizeOfType(type, size)));
  return d;
}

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
  for (const TFieldDesc& d : descs) blobs += d.DataType() == dtBlob;
  h.SetBlobFieldCount(blobs);
  h.SetNextRecordNumber(records + 1);
  h.SetEngineVersion(kEngineVersion);
  return h;
}

}  // namespace lumora::testing
