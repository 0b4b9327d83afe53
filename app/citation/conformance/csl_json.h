#pragma once
// The one converter from our reference records to CSL-JSON items, for
// citeproc-js in the conformance test and the benchmark (README.md has the
// field map). The records stay the single source: neither side has a copy
// of its own.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/citation/memory_stores.h"

namespace lumora::citation::conformance {

// One record as a CSL-JSON item ("id" is the Ref_ID in decimal).
nlohmann::json CslItem(const ReferenceRecord& record);
// Every record, in order, as a JSON array.
nlohmann::json CslItems(const std::vector<ReferenceRecord>& records);

}  // namespace lumora::citation::conformance
