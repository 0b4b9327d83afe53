#pragma once
// Texts of dates, times and numbers: the process-wide format settings of
// the framework and the writers and readers that use them. The defaults are
// ISO forms ("yyyy-mm-dd", "hh:nn:ss", "." as decimal point); the
// application may set others. Numbers are written in the shortest text that
// reads back to the same value.
//
// Date and time patterns: yyyy (year), yy (two-digit year), mm/m (month),
// dd/d (day), hh/h (hour), nn/n (minute), ss/s (second), zzz/z
// (millisecond); text in single or double quotes and any other character
// stand for themselves. Reading follows the same pattern: numbers may have
// fewer digits than the pattern letters, a time may end after its minutes,
// and a date read with a two-digit year lies between 1950 and 2049. A text
// that does not fit the pattern is also tried in the ISO forms.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace lumora {

struct TFormatSettings {
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
  char DecimalSeparator = '.';
};

// The process-wide settings. Set them at start-up, before other threads read.
TFormatSettings& FormatSettings();

std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The date, and the time after a blank unless it is midnight.
std::string DateTimeToStr(TDateTime value);

bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
// A date, a date and a time after a blank, or a time alone (on day 0).
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// The shortest text that reads back to the same double, with the decimal
// separator of the settings; "NAN", "INF" and "-INF" for the other values.
std::string FloatToStr(double value);
// Blanks around are allowed; the decimal separator of the settings or ".".
bool TryStrToFloat(std::string_view text, double& value);
// A currency (value x 10,000) as text: no trailing fraction zeros.
std::string CurrToStr(std::int64_t currency);
// Rounded half away from zero at the fourth decimal place; false beyond
// the 64-bit range.
bool TryStrToCurr(std::string_view text, std::int64_t& currency);
// Decimal integers with an optional sign, blanks around allowed.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToInt(std::string_view text, std::int32_t& value);

}  // namespace lumora
