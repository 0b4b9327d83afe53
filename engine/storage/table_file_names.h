#pragma once
// The extension of a table's data file, which names the table: "refs.DAT"
// is the table "refs" (its index and BLOB files take ".IDX" and ".BLB").

#include <string_view>

namespace molvex {

inline constexpr std::string_view kDataFileExt = ".DAT";

}  // namespace molvex
