#pragma once
// Dates and times: the literal readers of the engine over the calendar,
// the floating date-time and the text writers of platform/data/date_time.h,
// whose names the engine takes into its own namespace.
//
// Stored forms: a date is a signed 32-bit day number, day 1 being 1 January
// of year 1 in the proleptic Gregorian calendar; a time is signed 32-bit
// milliseconds since midnight; a timestamp is a double holding
// day number x 86,400,000 + milliseconds. The floating date-time counts days
// since 30 December 1899 (day number ZeroDateTimeDay) with the time of day
// as fraction; before that day the fraction still counts forward from
// midnight (-1.25 is 29 December 1899, 6:00).
//
// The readers take one locale-independent form: dates as year-month-day,
// times as hours:minutes[:seconds[.milliseconds]] with an optional AM or PM.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace molvex {

using lumora::DateTimeFromParts;
using lumora::DateTimeToParts;
using lumora::DateTimeToText;
using lumora::DateToText;
using lumora::DayOfYear;
using lumora::DaysInMonth;
using lumora::DecodeDayNumber;
using lumora::IsLeapYear;
using lumora::IsoDayOfWeek;
using lumora::IsoWeekNumber;
using lumora::IsoWeekStart;
using lumora::kMaxDayNumber;
using lumora::kMinDayNumber;
using lumora::kMSecsPerDay;
using lumora::TDateTime;
using lumora::TimestampFromParts;
using lumora::TimestampToParts;
using lumora::TimeToText;
using lumora::TryEncodeDayNumber;
using lumora::ZeroDateTimeDay;

// Readers that answer false instead of raising.
bool TryTextToDate(std::string_view text, std::int32_t& dayNumber);
bool TryTextToTime(std::string_view text, std::int32_t& milliseconds);
// "date time", a time alone (on ZeroDateTimeDay; "12:05 AM" is one, its
// first part holding ':') or a date alone.
bool TryTextToDateTime(std::string_view text, std::int32_t& dayNumber, std::int32_t& milliseconds);

// Readers that raise EConvertError ("'%s' is not a valid date" ...).
TDateTime StrToDateValue(std::string_view text);
TDateTime StrToTimeValue(std::string_view text);
TDateTime StrToDateTimeValue(std::string_view text);

bool IsDateText(std::string_view text);
bool IsTimeText(std::string_view text);
bool IsDateTimeText(std::string_view text);

// Reads the zero-terminated text at the start of buffer (size bytes; a text
// without a zero byte takes all of them) as a date (type 2), time (10) or
// timestamp (11) and overwrites the buffer with the stored form (4, 4 or 8
// bytes). A text that is not valid stores the zero date-time (day
// ZeroDateTimeDay, 0 milliseconds) and gives false. Other types: true, the
// buffer untouched. A buffer too small for the stored form gives false and
// stays untouched.
bool TextToDateTimeValue(void* buffer, std::size_t size, std::uint8_t type);

}  // namespace molvex
