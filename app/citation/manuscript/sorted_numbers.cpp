/*
 * Gives each citation sort key the number of its place among the keys sorted without regard to
 * case. The constructor builds the key-to-place map once, and Of adds the start number on each
 * lookup.
 */
#include "app/citation/manuscript/sorted_numbers.h"

#include <algorithm>

#include "app/citation/citations/first_pass.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

SortedNumbers::SortedNumbers(const std::vector<std::string>& citOutList, long long startNumber)
    : startNumber_(startNumber) {
  std::vector<std::string> keys;
  for (const std::string& entry : citOutList) {
    if (entry != CitationFirstPass::kReferenceNotAvailable) keys.push_back(entry);
  }
  // stable_sort keeps keys that differ only in case in first-pass order. For example, "b", "A"
  // sorts to "A", "b"; with start 1, Of gives "1" and "2".
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  for (std::size_t i = 0; i < keys.size(); ++i) positions_.emplace(keys[i], i);
}

std::optional<std::string> SortedNumbers::Of(const std::string& citationKey) const {
  const auto found = positions_.find(citationKey);
  if (found == positions_.end()) return std::nullopt;
  return std::to_string(static_cast<long long>(found->second) + startNumber_);
}

}  // namespace lumora::citation
