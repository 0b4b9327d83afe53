#pragma once
// Page numbers of the field formatter: the end page shortened against the
// start page, and the cited pages of a temporary citation read as a range.

#include <string>
#include <string_view>

namespace lumora::citation {

// While end is not empty, start has more than one character and both
// begin with the same character, the first character of both is dropped;
// the rest of end. (1356, 1378) "78", (99, 101) "101", (1356, 8) "8".
std::string returnRightEndPage(std::string_view start, std::string_view end);

// The shortened end keeping two digits: prefixed with the next-to-last
// character of start when start has more than one character and the
// shortened end has one.
std::string TwoDigitEndPage(std::string_view start, std::string_view end);

// Whether text is a whole number (ASCII digits only, at least one).
bool IsWholeNumberText(std::string_view text);

// Cited pages read by the first "-": start and end are the parts that are
// whole numbers (empty otherwise); plain is a range of two whole numbers
// without ",".
struct CitedPageRange {
  std::string start;
  std::string end;
  bool plain = false;
};
CitedPageRange ReadCitedPages(std::string_view pages);

}  // namespace lumora::citation
