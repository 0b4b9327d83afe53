#pragma once
// Tables and index headers for tests of the index file: a small field list,
// a field lookup over it, and descriptors built as index definition builds
// them.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/storage/index_header.h"
#include "engine/storage/index_header_check.h"
#include "engine/support/field_desc.h"

namespace lumora::testing {

// ID (integer), Title (string 20), Year (smallint), Notes (memo),
// Photo (graphic BLOB), laid out as table creation does.
std::vector<molvex::TFieldDesc> IndexTestFields();

// Three strings of 250 characters: their key bytes exceed 522.
std::vector<molvex::TFieldDesc> WideTestFields();

// A check context whose field lookup reads fields (which must outlive it).
molvex::TIndexCheckContext IndexCheckContext(const std::vector<molvex::TFieldDesc>& fields,
                                             molvex::THeaderCheckMode mode);

// A descriptor over the given field numbers with its key length computed
// from fields.
molvex::TIndexDesc MakeIndexDesc(const std::vector<molvex::TFieldDesc>& fields, std::string_view name,
                                 std::initializer_list<std::uint16_t> fieldNumbers, bool unique,
                                 std::uint8_t compression = 0);

// A new header with a primary index on ID, the secondary indexes "ByTitle"
// (Title) and "ByYear" (Year, Title), and "Sys Text" over Title and Notes;
// next page number 10.
molvex::TIndexHeader SoundIndexHeader(const std::vector<molvex::TFieldDesc>& fields);

}  // namespace lumora::testing
