/*
 * Converts between day numbers and text for the search statements, reads today's day from a clock,
 * and reads strict "yyyy-mm-dd" input.
 */
#include "app/references/statements/search_dates.h"

#include <cmath>

#include "platform/data/date_time.h"
#include "platform/sys/clock.h"

namespace lumora::references {

std::string DayText(TDay day) { return DateToText(day); }

TDay Today(sys::Clock& clock) {
  // The clock's date is floored to drop the time of day, then shifted by ZeroDateTimeDay into the
  // TDay count.
  return static_cast<TDay>(std::floor(clock.Date())) + ZeroDateTimeDay;
}

std::optional<TDay> ReadIsoDate(std::string_view text) {
  // Only exactly ten characters with dashes at positions 4 and 7 are considered; anything else,
  // including surrounding blanks, is no date.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[k] = parts[k] * 10 + (text[i] - '0');
    }
  }
  std::int32_t day = 0;
  // Range checks of year, month and day are left to TryEncodeDayNumber; a failed encoding gives
  // nothing.
  if (!TryEncodeDayNumber(parts[0], parts[1], parts[2], day)) return std::nullopt;
  return day;
}

}  // namespace lumora::references
