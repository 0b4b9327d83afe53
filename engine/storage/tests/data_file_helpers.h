#pragma once
// Field descriptors, headers and small tables for tests of the data file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/support/field_desc.h"

namespace lumora::testing {

// A field descriptor as table creation makes it: number, name, type, size,
// physical size; offsets come from LayOutFields.
molvex::TFieldDesc MakeField(std::uint16_t number, std::string_view name, std::uint8_t type,
                             std::uint8_t size = 0, std::uint8_t subType = 0);

// Numbers the fields by position and gives them their offsets (auto-increment
// at 5, the others from 9 on); returns the record size.
std::uint32_t LayOutFields(std::vector<molvex::TFieldDesc>& descs);

// A header for these fields with nothing recorded yet.
molvex::TDataHeader MakeHeader(const std::vector<molvex::TFieldDesc>& descs, std::int32_t records = 0);

// Creates the file at path with these fields and writes its header and
// descriptors; the file stays open.
std::unique_ptr<molvex::TDataFile> CreateDataFile(molvex::TTableOwner* owner, const std::string& path,
                                                  const std::vector<molvex::TFieldDesc>& descs,
                                                  bool encrypted = false, std::string_view password = {});

// A table of one string field whose records are 100 bytes long.
std::vector<molvex::TFieldDesc> HundredByteFields();

// Appends count records whose first field holds "R<number>", writes them
// and the header.
void AppendRecords(molvex::TDataFile& file, int count);

// The text of a record's first field as the cache holds it.
std::string FirstFieldText(const molvex::TRecord& record);

}  // namespace lumora::testing
