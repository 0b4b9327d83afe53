/*
 * Helpers for rounding sizes, taking a file name's base and sorting fixed-size records in place.
 * SortRecords wraps the caller's buffer in a TSorter, which owns two one-record scratch buffers
 * and moves records with memcpy, so records are plain bytes and are ordered only through the
 * callback.
 */
#include "fulltext/text_utils.h"

#include <cstring>
#include <vector>


namespace lumora::fulltext {

std::int64_t RoundUp16(std::int64_t size) {
  if (size <= 0) return 0;
  // Adding 15 and masking off the low four bits rounds up: 1 gives 16, 16 stays 16, 17 gives 32.
  return (size + 15) & ~static_cast<std::int64_t>(15);
}

std::string FileNameBase(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.find('.');
  // The cut is at the first full stop, so a name that starts with one, such as ".cfg", gives an
  // empty string.
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

namespace {

struct TSorter {
  std::uint8_t* base;
  std::size_t size;
  const TRecordCompare& compare;
  std::vector<std::uint8_t> pivot, swap;

  std::uint8_t* At(std::size_t i) const { return base + i * size; }
  void Swap(std::size_t i, std::size_t j) {
    // memcpy needs regions that do not overlap, so a record is never swapped with itself.
    if (i == j) return;
    std::memcpy(swap.data(), At(i), size);
    std::memcpy(At(i), At(j), size);
    std::memcpy(At(j), swap.data(), size);
  }

  // Sorts [lo, hi]. Recurses into the smaller part and loops over the
  // larger, so the stack stays logarithmic whatever the input.
  void Sort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    while (hi - lo > 8) {
      // The pivot is copied out, because swaps during the partition may move the record it came
      // from.
      std::memcpy(pivot.data(), At(static_cast<std::size_t>(lo + (hi - lo) / 2)), size);
      std::ptrdiff_t i = lo, j = hi;
      while (i <= j) {
        while (compare(At(static_cast<std::size_t>(i)), pivot.data()) < 0) ++i;
        while (compare(At(static_cast<std::size_t>(j)), pivot.data()) > 0) --j;
        if (i <= j) Swap(static_cast<std::size_t>(i++), static_cast<std::size_t>(j--));
      }
      if (j - lo < hi - i) {
        Sort(lo, j);
        lo = i;
      } else {
        Sort(i, hi);
        hi = j;
      }
    }
    // Runs of at most nine records (hi - lo at most 8) are finished with insertion sort.
    for (std::ptrdiff_t k = lo + 1; k <= hi; ++k)
      for (std::ptrdiff_t m = k; m > lo && compare(At(static_cast<std::size_t>(m - 1)), At(static_cast<std::size_t>(m))) > 0; --m)
        Swap(static_cast<std::size_t>(m - 1), static_cast<std::size_t>(m));
  }
};

}  // namespace

void SortRecords(void* base, std::size_t count, std::size_t size, const TRecordCompare& compare) {
  if (count < 2 || size == 0) return;
  TSorter sorter{static_cast<std::uint8_t*>(base), size, compare, std::vector<std::uint8_t>(size),
                 std::vector<std::uint8_t>(size)};
  sorter.Sort(0, static_cast<std::ptrdiff_t>(count) - 1);
}

}  // namespace lumora::fulltext
