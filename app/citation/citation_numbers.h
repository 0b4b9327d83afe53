#pragma once
// The numbers of numbered citations: the start number of a manuscript run
// and the merging of a " / " group's numbers into ranges.

#include <optional>
#include <string>
#include <string_view>

namespace lumora::citation {

// The settings key of the first number of a manuscript run.
inline constexpr const char* kStartNumberKey = "bibliography start number";

// The start number of a setting's value: an optional sign and digits within
// 32 bits, blanks around them ignored; anything else, and no value, is 1.
long long ReadStartNumber(const std::optional<std::string>& value);

// The numbers of a group ("3, 1, 2, ": each followed by ", ") sorted and
// merged: two consecutive numbers stay apart, three or more become first,
// rangeDelimiter, last; equal numbers are both written; the items are
// joined by separator ("1-3, 5, 6"). An entry that is not a whole number is
// left out.
//
// The text is built from a list of items rather than by cutting back the
// text written so far, so an empty separator or delimiter cannot misplace
// a number; 0 starts a run of its own like any other number.
std::string MergeCitationNumbers(std::string_view numbers, std::string_view separator,
                                 std::string_view rangeDelimiter);

}  // namespace lumora::citation
