#pragma once
// The citation numbers of a numbered style with a sorted bibliography. The
// first pass leaves one citation sort key per cited reference in
// citOutList; sorted (ignoring case), they number the citations as the
// sorted bibliography numbers its entries, from the start number. The
// placeholder of a missing reference is no key, so it moves no number.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora::citation {

class SortedNumbers {
 public:
  SortedNumbers(const std::vector<std::string>& citOutList, long long startNumber);
  // The number of the reference whose citation sort key is given; none for
  // a key the first pass did not collect.
  std::optional<std::string> Of(const std::string& citationKey) const;

 private:
  std::unordered_map<std::string, std::size_t> positions_;
  long long startNumber_;
};

}  // namespace lumora::citation
