#pragma once
// The checks of an index file's header, shared by the check at the first
// open of a table (which raises at the first fault) and by verify and repair
// (which report every fault through the verify log and, repairing, mend
// what can be mended).
//
// A header comes from a file that may be damaged or hostile. Everything the
// engine later relies on is checked here before use: the version, the index
// count, the next page number, names (length byte and first character),
// key field lists (counts, gaps, field numbers and types), key lengths,
// compression kinds and every page number against the next page number.

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/storage/data_header_check.h"
#include "engine/storage/index_header.h"
#include "engine/support/field_desc.h"

namespace molvex {

struct TIndexCheckContext {
  THeaderCheckMode Mode = THeaderCheckMode::Check;
  // Names for the errors of Check mode.
  std::string_view TableName;
  std::string_view DatabaseName;
  // The verify and repair log.
  std::function<void(std::string_view)> Log;
  // The table's field with this number; false when the table has none.
  std::function<bool(std::uint16_t number, TFieldDesc& out)> FindField;
  // The header is the image of an open table that holds temporary indexes
  // of its own: their slots are skipped (they were checked when added). In
  // a header read from a file a temporary slot is a fault.
  bool TemporaryIndexesAllowed = false;
  // Repair: removes a slot whose key cannot be built; empty: DeleteIndexSlot
  // on the header (the index file also moves its page caches along).
  std::function<void(int slot)> DeleteSlot;
};

// Check mode: raises 12035 for a version other than 5 and 8961 at the first
// other fault. Verify and Repair: logs every fault and answers whether the
// header was sound; Repair mends the header in place (removing indexes whose
// key cannot be built), puts the system slots and the version back and sets
// the header's modified mark.
bool CheckIndexHeader(const TIndexCheckContext& context, TIndexHeader& header);

// The key length the fields of slot give: the sum of (field key size + 1)
// over the listed fields that the table has, plus 4 for a non-unique index
// (not for slot 0 of a table with the internal primary index). Sets
// fieldCount to the number of those fields.
std::uint32_t ComputeIndexKeyLength(const TIndexCheckContext& context, const TIndexHeader& header,
                                    int slot, int& fieldCount);

// Removes slot from the header: slot 0 makes the primary index internal
// (descriptor 0 emptied, its pages kept); a secondary slot 1..index count
// moves the ones above it down, keeps the removed descriptor just past the
// new last one and lowers the index count. Other slots: nothing.
void DeleteIndexSlot(TIndexHeader& header, int slot);

// Sets the internal-primary flag; setting it empties descriptor 0 (keeping
// its free chain and data root page).
void SetInternalPrimaryIndex(TIndexHeader& header, bool on);

}  // namespace molvex
