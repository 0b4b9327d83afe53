#pragma once
// Date fields written in the short or the long form of a template item's
// date codes. The stored text is read by a DateReader (the data module's
// myStrToDate in the programs); month and weekday names come from the
// FormatSettings handed to the engine, so no machine locale leaks in.
//
// Short form, codes so, s1, dz, mz, cn:
//   day and month as numbers, with a leading "0" below 10 when dz / mz is
//   "0"; the year without its first two characters when cn is "1"; joined
//   by s1 in the order of so: "0" M D Y, "1" D M Y, "2" Y M D, any other so
//   an empty text.
// Long form, codes lo, bd, ad, cm, l1, cd, l2, cy, dw, l3:
//   weekday W by dw: "0" the full name, "1" the short name, else none;
//   month by cm: "0" the full name, "1" the short name, "2" the number, "3"
//   the number with a leading "0" below 10, "4" none, else the number;
//   day by cd: "1" with a leading "0" below 10, else the number;
//   year by cy: "0" without its first two characters, "2" none, else as is;
//   by lo ("0" M D Y, "1" D M Y, "2" Y M D, else an empty text) A l1 B l2 C,
//   with W l3 before it when bd is "yes", else after it (l3 W) when ad is
//   "yes".

#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/format_settings.h"

namespace lumora::sys {
class Clock;
}

namespace lumora::citation {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate&) const = default;
};

// Reads a stored date text.
class DateReader {
 public:
  virtual ~DateReader();
  // The date of text; none when text names no date.
  virtual std::optional<CalendarDate> ToDate(std::string_view text) const = 0;
};

// The reader of the settings' short date format (StrToDate's rules; a year
// of one or two digits by the clock's century window).
class FormatSettingsDateReader : public DateReader {
 public:
  // clock: the current year's source; the process's clock when none.
  explicit FormatSettingsDateReader(sys::FormatSettings settings, sys::Clock* clock = nullptr);
  std::optional<CalendarDate> ToDate(std::string_view text) const override;

 private:
  sys::FormatSettings settings_;
  sys::Clock* clock_;
};

std::string ShortDateText(const CalendarDate& date, std::string_view codes);
std::string LongDateText(const CalendarDate& date, std::string_view codes, const sys::FormatSettings& names);

}  // namespace lumora::citation
