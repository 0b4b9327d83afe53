// The checks of a table definition, the definition comparisons and field
// renumbering.

#include "engine/storage/table_definition_check.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/storage/data_header.h"
#include "engine/storage/data_header_check.h"
#include "engine/storage/index_header.h"
#include "engine/support/collation.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/language_names.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

// Decimal places a BCD of 32 digits can hold.
constexpr std::uint8_t kMaxBcdDecimals = 32;

// Reports the code with the database and table names and, when given, the offending field or index
// name; it never returns, so the checks below need no else branch after it.
[[noreturn]] void Raise(const TDefinitionNames& names, std::uint16_t code, std::string_view field = {},
                        std::string_view index = {}) {
  RaiseEngineError(code, {}, {}, names.Database, names.Table, field, index);
}

// Blanks and control characters at both ends go, as for index names.
std::string_view TrimName(std::string_view name) { return TrimIndexName(name); }

// Letters, the underscore and the bytes 128-254 (so a UTF-8 letter) may
// start a name.
bool NameStartValid(std::string_view name) { return IndexNameStartValid(name); }

// Accepts the types from dtString through dtVarBytes of the type enumeration, and dtLargeInt as
// well.
bool IsEngineType(std::uint8_t type) { return (type >= dtString && type <= dtVarBytes) || type == dtLargeInt; }

// Linear search that returns the first field carrying the number, or null when none does.
const TFieldDesc* FindField(std::span<const TFieldDesc> fields, std::uint16_t number) {
  for (const TFieldDesc& field : fields) {
    if (field.FieldNumber() == number) return &field;
  }
  return nullptr;
}

// Checks the key field list of one index and cuts it to the fields taken.
// Returns the key bytes of the fields (null bytes included).
std::uint32_t CheckKeyFields(const TDefinitionNames& names, std::span<const TFieldDesc> fields, TIndexDesc& desc,
                             std::string_view indexName, bool primary, bool text) {
  std::uint32_t bytes = 0;
  int count = 0;
  bool ended = false;
  // Every slot is visited, even after the list ends, so that a nonzero number after a zero is
  // caught. For example, the list 3, 0, 5 raises at the third slot with "5" as the field.
  for (int i = 0; i < kMaxKeyFields; ++i) {
    const std::uint16_t number = desc.FieldNumber(i);
    if (number == 0) {
      ended = true;
      continue;
    }
    // A gap in the list: the fields after it would silently be left out.
    if (ended) Raise(names, MOLVEX_INVALIDIDXDESC, std::to_string(number), indexName);
    const TFieldDesc* field = FindField(fields, number);
    if (field == nullptr) {
      // The primary index's list ends at a number no field carries.
      if (primary) {
        // The remaining slots are zeroed so no leftover number follows the end. Breaking here
        // leaves count at the fields accepted so far, which may be none.
        ended = true;
        for (int j = i; j < kMaxKeyFields; ++j) desc.SetFieldNumber(j, 0);
        break;
      }
      Raise(names, MOLVEX_INVALIDIDXDESC, std::to_string(number), indexName);
    }
    if (text) {
      const bool textual =
          field->DataType() == dtString || (field->DataType() == dtBlob && field->SubType() == stMemo);
      if (!textual) Raise(names, MOLVEX_SEARCHCOLREQD, field->FieldName(), indexName);
    } else {
      if (field->DataType() == dtBlob) Raise(names, MOLVEX_SEARCHCOLREQD, field->FieldName(), indexName);
      // Each non-text key field adds its key size plus one null byte. For example, key sizes 10
      // and 4 give 11 + 5 = 16 bytes.
      bytes += FieldKeySize(*field) + 1;
    }
    ++count;
  }
  if (desc.Compression() > kMaxKeyCompression) Raise(names, MOLVEX_INDEXLIMIT, {}, indexName);
  desc.SetFieldCount(static_cast<std::uint8_t>(count));
  // Slots past the last key field carry no descending flag.
  for (int i = count; i < kMaxKeyFields; ++i) desc.SetFieldDescending(i, false);
  // Pages and marks start at zero because the index files are built from this definition.
  desc.SetRootPage(0);
  desc.SetFreeHead(0);
  desc.SetDataRootPage(0);
  desc.SetRestructureMark(0);
  desc.SetRepairMark(0);
  // A definition makes permanent indexes.
  desc.SetTemporary(false);
  return bytes;
}

}  // namespace

void CheckFieldDefinitions(const TDefinitionNames& names, bool computedAllowed, std::span<TFieldDesc> fields,
                           bool assignOffsets) {
  // Stored fields are laid out after the record header; the auto-increment field lives inside it.
  std::uint32_t offset = kRecordHeaderSize;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TFieldDesc& d = fields[i];
    // The name is trimmed and cut before the checks, so the duplicate test compares the stored
    // forms of both names.
    std::string name(TrimName(d.FieldName()));
    Utf8Truncate(name, kFieldNameMax);
    d.SetFieldName(name);
    if (name.empty() || !NameStartValid(name)) Raise(names, MOLVEX_INVALIDFIELDNAME, name);
    // Each field is compared only with the earlier ones, so a duplicate pair raises at the later
    // field.
    for (std::size_t j = 0; j < i; ++j) {
      if (SameNameText(fields[j].FieldName(), name)) Raise(names, MOLVEX_INVALIDFIELDNAME, name);
    }

    // Field numbers must be unique, because FindField and RenumberFields look fields up by number.
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[j].FieldNumber() == d.FieldNumber()) Raise(names, MOLVEX_INVALIDFLDTYPE, name);
    }
    const std::uint8_t type = d.DataType();
    if (!IsEngineType(type)) Raise(names, MOLVEX_INVALIDFLDTYPE, name);
    if (TypeHasSize(type) && (d.FieldSize() < 1 || d.FieldSize() > kMaxFieldSize))
      Raise(names, MOLVEX_INVALIDFLDTYPE, name);
    if (type == dtBCD && d.Decimals() > kMaxBcdDecimals) Raise(names, MOLVEX_INVALIDFLDTYPE, name);

    // The default, minimum and maximum texts are each checked for their slot length and for a
    // value the type accepts.
    for (TFieldDescText which : {TFieldDescText::DefaultValue, TFieldDescText::MinValue, TFieldDescText::MaxValue}) {
      if (!d.TextLengthValid(which) || !CheckFieldValueText(d.Text(which), type))
        Raise(names, MOLVEX_INVALIDVCHKSTRUCT, name);
    }
    if (d.Calculated() && !computedAllowed) Raise(names, MOLVEX_INVALIDFLDTYPE, name);

    // The texts that travel with the descriptor, cut to their slots.
    d.SetDescription(d.Description());
    // Size and decimals that the type does not use are zeroed before the physical size and
    // decimals are derived.
    if (!TypeHasSize(type)) d.SetFieldSize(0);
    if (type != dtBCD) d.SetDecimals(0);
    CalcFieldPhysicalSize(d);
    CalcFieldPhysicalDecimals(d);
    if (assignOffsets) {
      // An auto-increment field sits at a fixed header offset, and a calculated field takes no
      // record space. For example, a field whose StoredSize is 4 sits at kRecordHeaderSize, and
      // the next stored field starts 4 bytes further on.
      if (d.IsAutoInc()) {
        d.SetFieldOffset(kAutoIncFieldOffset);
      } else if (!d.Calculated()) {
        // Past 65,535 the record is too big anyway; the table check says so.
        d.SetFieldOffset(static_cast<std::uint16_t>(offset));
        offset += d.StoredSize();
      }
    }
  }
}

void CheckIndexDefinitions(const TDefinitionNames& names, std::span<const TFieldDesc> fields, TIndexDesc& primary,
                           std::span<TIndexDesc> secondaries, TIndexDesc& textIndex) {
  if (secondaries.size() > kMaxSecondaryIndexes) Raise(names, MOLVEX_INDEXLIMIT);

  // The primary index is always unnamed and unique, whatever the caller set.
  primary.SetName({});
  primary.SetUnique(true);
  // Zero key bytes are allowed here, unlike for a secondary index.
  const std::uint32_t primaryBytes = CheckKeyFields(names, fields, primary, kPrimaryIndexName, true, false);
  if (primaryBytes > kMaxKeyFieldBytes) Raise(names, MOLVEX_INVALIDKEY, {}, kPrimaryIndexName);
  // Without fields the table gets the internal primary index.
  primary.SetKeyLength(static_cast<std::uint16_t>(primaryBytes));

  for (std::size_t i = 0; i < secondaries.size(); ++i) {
    TIndexDesc& d = secondaries[i];
    // The trimmed view points into this copy, not into the descriptor, so SetName does not read
    // from what it overwrites. The name is then read back so the duplicate test and the errors use
    // the stored form.
    const std::string given(d.Name());
    const std::string_view trimmed = TrimName(given);
    if (!NameStartValid(trimmed)) Raise(names, MOLVEX_INVALIDINDEXNAME, {}, trimmed);
    d.SetName(trimmed);
    const std::string name(d.Name());
    for (std::size_t j = 0; j < i; ++j) {
      if (SameIndexName(secondaries[j].Name(), name)) Raise(names, MOLVEX_INDEXEXISTS, {}, name);
    }
    const std::uint32_t bytes = CheckKeyFields(names, fields, d, name, false, false);
    // A secondary index needs at least one key field, and its key bytes must fit
    // kMaxKeyFieldBytes.
    if (bytes == 0 || bytes > kMaxKeyFieldBytes) Raise(names, MOLVEX_INVALIDKEY, {}, name);
    // A non-unique key carries 4 bytes more. For example, 16 key bytes give a key length of 20.
    d.SetKeyLength(static_cast<std::uint16_t>(bytes + (d.Unique() ? 0 : 4)));
  }

  textIndex.SetName(kSysTextName);
  // The key bytes returned are not used, because the text index always has the fixed key length
  // set next.
  CheckKeyFields(names, fields, textIndex, kSysTextName, false, true);
  textIndex.SetKeyLength(kSysTextKeyLength);
}

// The options and limits are checked before the fields, the fields before the record size, and the
// record size before the indexes. The index checks look up fields that have already been checked.
void CheckTableDefinition(const TDefinitionNames& names, TTableCreateParams& definition) {
  if (definition.Encrypted) {
    // The password is checked after trimming, and its length counts bytes.
    const std::string password(TrimName(definition.Password));
    if (password.empty() || password.size() > kMaxPasswordBytes) Raise(names, MOLVEX_INVALIDPASSWORD);
    definition.Password = password;
  } else {
    definition.Password.clear();
  }
  Utf8Truncate(definition.Description, kTableDescriptionMax);
  // A language id of 0 skips the locale check.
  if (definition.LanguageId != 0 &&
      !IsLocaleInstalled(MakeLocaleId(definition.LanguageId, definition.SortId))) {
    Raise(names, MOLVEX_CANNOTLOADLDDRV);
  }
  if (definition.Fields.size() > kMaxFields) Raise(names, MOLVEX_FLDLIMIT);
  if (definition.SecondaryIndexes.size() > kMaxSecondaryIndexes) Raise(names, MOLVEX_INDEXLIMIT);
  std::size_t blobFields = 0;
  for (const TFieldDesc& field : definition.Fields) {
    if (field.DataType() == dtBlob) ++blobFields;
  }
  // Both the BLOB field count and the block size range raise the same error.
  if (blobFields > kMaxBlobFields || definition.BlobBlockSize < kMinBlobBlockSize ||
      definition.BlobBlockSize > kMaxBlobBlockSize) {
    Raise(names, MOLVEX_BLOBLIMIT);
  }

  // Computed fields are refused for a new table, and offsets are assigned here.
  CheckFieldDefinitions(names, false, definition.Fields, true);
  if (ComputeRecordSize(definition.Fields) > kMaxRecordSize) Raise(names, MOLVEX_RECTOOBIG);
  CheckIndexDefinitions(names, definition.Fields, definition.PrimaryIndex, definition.SecondaryIndexes,
                        definition.TextIndex);
}

bool FieldDefinitionChanged(const TFieldDesc& oldField, const TFieldDesc& newField) {
  // Neither the name nor the description is compared, so a rename alone does not count as a
  // change.
  return oldField.FieldNumber() != newField.FieldNumber() || oldField.DataType() != newField.DataType() ||
         oldField.SubType() != newField.SubType() || oldField.PhysicalSize() != newField.PhysicalSize() ||
         oldField.PhysicalDecimals() != newField.PhysicalDecimals() ||
         oldField.Required() != newField.Required() || oldField.CharCase() != newField.CharCase() ||
         !SameNameText(oldField.DefaultValue(), newField.DefaultValue()) ||
         !SameNameText(oldField.MinValue(), newField.MinValue()) ||
         !SameNameText(oldField.MaxValue(), newField.MaxValue());
}

bool IndexDefinitionChanged(const TDefinitionNames& names, const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                            std::span<const TFieldDesc> oldFields, std::span<const TFieldDesc> newFields) {
  // The index-wide properties are compared first, and any difference settles the answer without
  // looking at fields.
  if (oldIndex.KeyLength() != newIndex.KeyLength() || oldIndex.FieldCount() != newIndex.FieldCount() ||
      oldIndex.Descending() != newIndex.Descending() || oldIndex.CaseInsensitive() != newIndex.CaseInsensitive() ||
      oldIndex.Unique() != newIndex.Unique() || oldIndex.Compression() != newIndex.Compression() ||
      oldIndex.NoCounts() != newIndex.NoCounts()) {
    return true;
  }
  // The count is capped at the slot count, so a larger stored count cannot read past the slots.
  const int count = std::min<int>(newIndex.FieldCount(), kMaxKeyFields);
  for (int i = 0; i < count; ++i) {
    const std::uint16_t number = newIndex.FieldNumber(i);
    const TFieldDesc* newField = FindField(newFields, number);
    // A key field missing from the new definition raises rather than counting as a change.
    if (newField == nullptr) Raise(names, MOLVEX_OUTOFRANGE, std::to_string(number));
    // A field's own direction reverses its part of every key.
    if (oldIndex.FieldNumber(i) != number || oldIndex.FieldDescending(i) != newIndex.FieldDescending(i))
      return true;
    const TFieldDesc* oldField = FindField(oldFields, number);
    // A key field number that only the new definition has counts as a change.
    if (oldField == nullptr || FieldDefinitionChanged(*oldField, *newField)) return true;
  }
  return false;
}

void RenumberFields(TTableCreateParams& definition) {
  // Maps each field number to its 1-based position. On a duplicate number, emplace keeps the first
  // position.
  std::unordered_map<std::uint16_t, std::uint16_t> position;
  for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
    position.emplace(definition.Fields[i].FieldNumber(), static_cast<std::uint16_t>(i + 1));
  }
  // For example, fields numbered 4, 7 and 2 map to positions 1, 2 and 3, so an index list 7, 2
  // becomes 2, 3.
  auto renumber = [&position](TIndexDesc& desc) {
    for (int i = 0; i < kMaxKeyFields; ++i) {
      const auto found = position.find(desc.FieldNumber(i));
      // Zero slots are skipped so the end marker stays 0 even if some field carries number 0.
      if (desc.FieldNumber(i) != 0 && found != position.end()) desc.SetFieldNumber(i, found->second);
    }
  };
  renumber(definition.PrimaryIndex);
  for (TIndexDesc& desc : definition.SecondaryIndexes) renumber(desc);
  renumber(definition.TextIndex);
  // The fields are renumbered only after the indexes, though the mapping was fixed from the old
  // numbers beforehand.
  for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
    definition.Fields[i].SetFieldNumber(static_cast<std::uint16_t>(i + 1));
  }
}

}  // namespace molvex
