#pragma once
// Field descriptors and headers for tests of the data file.

#include <cstdint>
#include <string_view>
#include <vector>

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

}  // namespace lumora::testing
