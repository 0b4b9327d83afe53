/*
 * Reads the manuscript's start number from a setting and turns a group's comma-separated numbers
 * into sorted, range-merged text. Both go through WholeNumber, which accepts a number only if the
 * whole trimmed entry parses.
 */
#include "app/citation/citation_numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/citation/text_helpers.h"

namespace lumora::citation {

namespace {

// A whole number: an optional sign and digits, nothing else.
std::optional<long long> WholeNumber(std::string_view s) {
  // from_chars takes a "-" but no "+".
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Both a partial parse ("12a") and a value past long long (from_chars reports out of range) give
  // nullopt, as does an empty entry.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

long long ReadStartNumber(const std::optional<std::string>& value) {
  if (!value) return 1;
  const std::optional<long long> n = WholeNumber(Trim(*value));
  // The 32-bit bound is checked on the parsed long long, so "2147483648" parses but still falls
  // back to 1.
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) return 1;
  return *n;
}

std::string MergeCitationNumbers(std::string_view numbers, std::string_view separator,
                                 std::string_view rangeDelimiter) {
  std::vector<long long> sorted;
  std::size_t start = 0;
  // Using <= rather than < lets an empty input or a trailing comma still yield one final, possibly
  // empty, entry. Blank entries then fail WholeNumber and are dropped, e.g. the " " after "3, 1,
  // 2, ".
  while (start <= numbers.size()) {
    const std::size_t comma = numbers.find(',', start);
    const std::string_view entry =
        numbers.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (const auto n = WholeNumber(Trim(entry))) sorted.push_back(*n);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::stable_sort(sorted.begin(), sorted.end());

  // Runs of consecutive numbers; a repeated number starts a run of its own.
  struct Run {
    long long first;
    long long last;
  };
  std::vector<Run> runs;
  for (const long long n : sorted) {
    // The max test keeps last + 1 from overflowing. Because n == last + 1 is required, a repeated
    // number (2, 2) opens a new run.
    if (!runs.empty() && runs.back().last != std::numeric_limits<long long>::max() && n == runs.back().last + 1) {
      runs.back().last = n;
    } else {
      runs.push_back({n, n});
    }
  }
  std::string out;
  bool firstItem = true;
  for (const Run& run : runs) {
    if (!firstItem) out += separator;
    firstItem = false;
    out += std::to_string(run.first);
    // Two consecutive numbers stay apart; three or more become a range.
    if (run.last != run.first) {
      // The run 1..3 has difference 2 and gives "1-3". The run 5..6 gives "5, 6" with separator ",
      // ".
      out += run.last - run.first >= 2 ? rangeDelimiter : separator;
      out += std::to_string(run.last);
    }
  }
  return out;
}

}  // namespace lumora::citation
