/*
 * Builds the field lists and index headers that index-file tests start from. IndexCheckContext
 * answers field lookups from a caller's vector by 1-based field number. MakeIndexDesc computes a
 * descriptor's key length from those fields. SoundIndexHeader combines such descriptors into a
 * header with a primary index, two secondary indexes and the text slot.
 */
#include "engine/storage/tests/index_file_helpers.h"

#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/key_encoding.h"

namespace lumora::testing {

using namespace molvex;

std::vector<TFieldDesc> IndexTestFields() {
  std::vector<TFieldDesc> fields = {
      MakeField(0, "ID", dtInteger),
      MakeField(0, "Title", dtString, 20),
      MakeField(0, "Year", dtSmallInt),
      MakeField(0, "Notes", dtBlob, 0, stMemo),
      MakeField(0, "Photo", dtBlob, 0, stGraphic),
  };
  LayOutFields(fields);
  return fields;
}

std::vector<TFieldDesc> WideTestFields() {
  std::vector<TFieldDesc> fields = {
      MakeField(0, "A", dtString, 250),
      MakeField(0, "B", dtString, 250),
      MakeField(0, "C", dtString, 250),
  };
  LayOutFields(fields);
  return fields;
}

TIndexCheckContext IndexCheckContext(const std::vector<TFieldDesc>& fields, THeaderCheckMode mode) {
  TIndexCheckContext c;
  c.Mode = mode;
  c.TableName = "refs";
  c.DatabaseName = "Main";
  c.FindField = [&fields](std::uint16_t number, TFieldDesc& out) {
    // Field numbers are 1-based: 0 or any number past the list yields false and leaves out
    // untouched.
    if (number < 1 || number > fields.size()) return false;
    out = fields[number - 1];
    return true;
  };
  return c;
}

TIndexDesc MakeIndexDesc(const std::vector<TFieldDesc>& fields, std::string_view name,
                         std::initializer_list<std::uint16_t> fieldNumbers, bool unique,
                         std::uint8_t compression) {
  TIndexDesc d;
  d.SetName(name);
  d.SetUnique(unique);
  d.SetCompression(compression);
  // Non-unique keys start with 4 extra bytes, and each in-range field adds its key size plus one.
  // Out-of-range numbers are still stored but add nothing.
  std::uint32_t length = unique ? 0 : 4;
  int i = 0;
  for (std::uint16_t n : fieldNumbers) {
    d.SetFieldNumber(i++, n);
    if (n >= 1 && n <= fields.size()) length += FieldKeySize(fields[n - 1]) + 1;
  }
  d.SetFieldCount(static_cast<std::uint8_t>(i));
  d.SetKeyLength(static_cast<std::uint16_t>(length));
  return d;
}

TIndexHeader SoundIndexHeader(const std::vector<TFieldDesc>& fields) {
  TIndexHeader h;
  h.SetUpNew();
  h.SetNextPageNumber(10);
  h.Slot(0) = MakeIndexDesc(fields, "", {1}, true);
  h.Slot(1) = MakeIndexDesc(fields, "ByTitle", {2}, false, 3);
  h.Slot(2) = MakeIndexDesc(fields, "ByYear", {3, 2}, false);
  // The count covers slots 1 and 2 only; slot 0 holds the primary index.
  h.SetIndexCount(2);
  TIndexDesc text = MakeIndexDesc(fields, kSysTextName, {2, 4}, false, kSysTextCompression);
  // The text index takes a fixed key length in place of the computed one.
  text.SetKeyLength(kSysTextKeyLength);
  h.Slot(kSysTextSlot) = text;
  // Root page 3, free head 9 and data root 4 all lie below next page number 10.
  h.Slot(1).SetRootPage(3);
  h.Slot(1).SetFreeHead(9);
  h.Slot(kSysTextSlot).SetDataRootPage(4);
  return h;
}

}  // namespace lumora::testing
