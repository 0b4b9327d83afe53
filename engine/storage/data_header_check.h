#pragma once
// The checks of a data file's header and field descriptors, shared by the
// check at first open (which raises at the first fault) and by verify and
// repair (which report every fault through the verify log and, repairing,
// fix what can be fixed).
//
// Headers and descriptors come from files that may be damaged or hostile.
// The walk reads every value through bounded accessors and checks each one
// (counts, sizes, offsets, length bytes) before anything relies on it.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/storage/data_header.h"
#include "engine/support/field_desc.h"

namespace molvex {

enum class THeaderCheckMode : std::uint8_t {
  Check,   // raise 8961 (12035, 15878) at the first fault
  Verify,  // report every fault, change nothing
  Repair,  // report every fault and fix it where possible
};

struct THeaderCheckContext {
  THeaderCheckMode Mode = THeaderCheckMode::Check;
  // Names for the errors of Check mode.
  std::string_view TableName;
  std::string_view DatabaseName;
  // The verify and repair log (Verify and Repair modes).
  std::function<void(std::string_view)> Log;
  // Whether the locale of a language and sort id is installed (Check mode);
  // empty: every locale counts as installed.
  std::function<bool(std::uint16_t languageId, std::uint16_t sortId)> LocaleInstalled;
  // Whether a default, minimum or maximum text suits a field type; empty:
  // every text does.
  std::function<bool(std::string_view text, std::uint8_t dataType)> ValueTextValid;
};

struct THeaderCheckResult {
  bool Sound = true;
  // Repair: the file must be cut to this size (a partial record at its end).
  bool CutFile = false;
  std::uint64_t CutFileTo = 0;
  // The record size the descriptors give (9 and up; may exceed 65,535).
  std::uint32_t ComputedRecordSize = kRecordHeaderSize;
};

// Walks the header and descriptors (descs[0] is field 1) of a file of
// fileSize bytes. Check mode raises at the first fault and changes only the
// recomputed physical sizes; Repair changes header and descriptors in
// place.
THeaderCheckResult CheckDataHeader(const THeaderCheckContext& context, TDataHeader& header,
                                   std::vector<TFieldDesc>& descs, std::uint64_t fileSize);

// The record size the descriptors give: 9 plus, over the fields that are
// neither auto-increment nor calculated, the physical size + 1.
std::uint32_t ComputeRecordSize(const std::vector<TFieldDesc>& descs);

// True when every field lies inside a record of recordSize bytes: the
// record size is the computed one and at least 9, and each stored field's
// null byte and value end inside it. Records are read only when this holds.
bool RecordLayoutSound(const std::vector<TFieldDesc>& descs, std::uint32_t recordSize);

}  // namespace molvex
