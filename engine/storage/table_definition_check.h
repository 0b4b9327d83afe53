#pragma once
// The checks of a table definition before any file is written, and the
// definition comparisons and renumbering that restructure uses.
//
// A definition comes from a caller (the table component, the SQL engine's
// CREATE TABLE, restructure): every count, size, field number and name in
// it is checked here before the files are created, so that a refused
// definition touches no file. The checks write back what they derive into
// the descriptors they are given:
//
//  - each field: the name trimmed and cut to 30 bytes; the declared size 0
//    for types other than string, bytes and varbytes; the decimals 0 for
//    types other than BCD; the physical size and decimals; with offsets
//    assigned, an auto-increment field at 5 (it lives in the record header)
//    and every other stored field at the next free offset from 9 upward;
//  - the primary index: empty name, unique;
//  - each index: the field count, the key size (sum of the key fields' key
//    bytes + 1 each, + 4 for a non-unique index) and page numbers 0;
//  - the text index: the name "Sys Text" and key size 68.
// A check that raises leaves the written-back values of the fields and
// indexes checked before the failing one.
//
// Names, descriptions and passwords are UTF-8 and count bytes; a cut never
// splits a sequence. Names compare without regard to case.

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/storage/data_table.h"
#include "engine/support/char_set.h"
#include "engine/support/field_desc.h"
#include "engine/support/language_string_list.h"

namespace molvex {

// What a table is created from: the files' content (TTableCreateParams:
// fields, indexes, language, BLOB block size, description, password,
// versions) and the creation's own options.
struct TTableDefinition : TTableCreateParams {
  // Create even when a table of that name exists.
  bool Overwrite = false;
  // The text index's stop words; nil keeps the default words.
  const TLanguageStringList* StopWords = nullptr;
  // An empty set keeps the default set.
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// The names an error of the checks carries.
struct TDefinitionNames {
  std::string_view Table;
  std::string_view Database;
};

// Highest BLOB block size the data header's 16-bit word holds, and the
// lowest a BLOB file works with.
inline constexpr std::uint32_t kMinBlobBlockSize = 64;
inline constexpr std::uint32_t kMaxBlobBlockSize = 65535;
// The longest table password, in bytes.
inline constexpr std::size_t kMaxPasswordBytes = 15;
// The index name of the primary index in messages.
inline constexpr std::string_view kPrimaryIndexName = "Primary";

// The definition's options, limits, fields and indexes, in that order: the
// password of an encrypted table (trimmed; empty or above 15 bytes 10015),
// an installed language (15878), at most 1,024 fields (9492), at most 30
// secondary indexes (9487), at most 128 BLOB fields and a BLOB block size
// of 64 to 65,535 (9498), the fields (offsets assigned, no computed
// fields), the record size (9477), then the indexes.
void CheckTableDefinition(const TDefinitionNames& names, TTableCreateParams& definition);

// The field checks, field by field: a name (trimmed, cut to 30 bytes) that
// is empty, does not start with a letter, an underscore or a byte 128-254,
// or equals another field's raises 10038; a field number equal to another
// field's, a type that is not an engine type, a string, bytes or varbytes
// field whose declared size is not 1 to 250, or (unless computedAllowed) a
// computed field raises 10000; a default, minimum or maximum text the type
// does not take raises 10006. Then the sizes, decimals and (assignOffsets)
// offsets are written back.
void CheckFieldDefinitions(const TDefinitionNames& names, bool computedAllowed, std::span<TFieldDesc> fields,
                           bool assignOffsets);

// The index checks over checked fields: more than 30 secondary indexes
// 9487; a secondary name that does not start with an identifier character
// 10022, or that another secondary index has 10027; a gap in the field list
// or a field number no field carries 10023 (a number no field carries ends
// the primary index's list instead); a BLOB field 12292; key bytes above
// 522 (or none, for a secondary index) 10026; a compression code above 3
// 9487. The text index takes string and memo fields only (12292). A
// primary index without fields stands for the internal primary index.
void CheckIndexDefinitions(const TDefinitionNames& names, std::span<const TFieldDesc> fields,
                           TIndexDesc& primary, std::span<TIndexDesc> secondaries, TIndexDesc& textIndex);

// Whether a field's stored form or checks changed: number, type, subtype,
// physical size or decimals, required flag, character case, or the default,
// minimum or maximum text (compared without case).
bool FieldDefinitionChanged(const TFieldDesc& oldField, const TFieldDesc& newField);

// Whether an index's keys change: key size, field count, descending,
// case-insensitive, unique, compression or the branch counts, a key field
// number or its own direction, or the definition of a key field (the old
// field of that number against the new one). A key field number that no
// new field carries raises 9985.
bool IndexDefinitionChanged(const TDefinitionNames& names, const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                            std::span<const TFieldDesc> oldFields, std::span<const TFieldDesc> newFields);

// Rewrites every index's field numbers (primary, secondary and text index)
// from field numbers to field positions (1-based), then gives each field its
// position as number. A number that no field carries is left as it is.
void RenumberFields(TTableCreateParams& definition);

}  // namespace molvex
