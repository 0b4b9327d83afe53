/*
 * Shortens an end page against its start page and reads a citation's page text as a start, an end
 * and a flag for a plain range. Each function stands alone and none keeps state.
 */
#include "app/citation/fields/page_numbers.h"

#include "app/citation/text_helpers.h"

namespace lumora::citation {

std::string returnRightEndPage(std::string_view start, std::string_view end) {
  std::string s(start);
  std::string e(end);
  // Length(s) > 1 keeps at least one character of start, so (11, 11) drops one pair and returns
  // "1" rather than an empty end. A shorter start stops the loop early, as in (1356, 8).
  while (!e.empty() && Length(s) > 1 && Copy(s, 1, 1) == Copy(e, 1, 1)) {
    s = Delete(s, 1, 1);
    e = Delete(e, 1, 1);
  }
  return e;
}

std::string TwoDigitEndPage(std::string_view start, std::string_view end) {
  std::string e = returnRightEndPage(start, end);
  const int length = Length(start);
  // Example: (1356, 1358) shortens to "8"; start has 4 characters, so Copy(start, 3, 1) gives "5"
  // and the result is "58".
  if (length > 1 && Length(e) == 1) e = Copy(start, length - 1, 1) + e;
  return e;
}

bool IsWholeNumberText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

CitedPageRange ReadCitedPages(std::string_view pages) {
  CitedPageRange range;
  const std::size_t hyphen = pages.find('-');
  if (hyphen == std::string_view::npos) {
    if (IsWholeNumberText(pages)) range.start = std::string(pages);
    return range;
  }
  const std::string_view left = pages.substr(0, hyphen);
  const std::string_view right = pages.substr(hyphen + 1);
  if (IsWholeNumberText(left)) range.start = std::string(left);
  if (IsWholeNumberText(right)) range.end = std::string(right);
  // Only the first "-" splits, so "12-15-18" leaves end empty (its right part "15-18" is not
  // whole) and the result is not plain. A "-" at either end also leaves one side empty.
  range.plain = !range.start.empty() && !range.end.empty() && pages.find(',') == std::string_view::npos;
  return range;
}

}  // namespace lumora::citation
