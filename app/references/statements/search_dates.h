#pragma once
// Dates in the references module's statements: days as day numbers,
// written 'yyyy-mm-dd'; today's day from a clock; typed dates read by a
// reader the caller passes in (the application core's date conversion in
// the program, a fixed reader in tests).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::sys {
class Clock;
}

namespace lumora::references {

// A day as the dataset framework counts it (1 January of year 1 is day 1).
using TDay = std::int32_t;

// The day as "yyyy-mm-dd".
std::string DayText(TDay day);
// Today by the clock.
TDay Today(sys::Clock& clock);

// Reads a typed date: the day, or nothing when the text is no date.
using TDateReader = std::function<std::optional<TDay>(std::string_view)>;

// A reader of "yyyy-mm-dd" texts only (the tools' and the tests' reader).
std::optional<TDay> ReadIsoDate(std::string_view text);

}  // namespace lumora::references
