#pragma once
// Dates and times as the dataset framework and the engine both hold them:
// day numbers, the floating date-time and the ISO texts. One definition
// for both layers; the engine takes these names into its own namespace.
//
// Stored forms: a date is a signed 32-bit day number, day 1 being 1 January
// of year 1 in the proleptic Gregorian calendar; a time is signed 32-bit
// milliseconds since midnight; a timestamp is a double holding
// day number x 86,400,000 + milliseconds. The floating date-time counts days
// since 30 December 1899 (day number ZeroDateTimeDay) with the time of day
// as fraction; before that day the fraction still counts forward from
// midnight (-1.25 is 29 December 1899, 6:00).

#include <cstdint>
#include <string>

namespace lumora {

// Days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// Day number of 30 December 1899, the floating date-time's zero.
inline constexpr std::int32_t ZeroDateTimeDay = 693594;
inline constexpr std::int32_t kMSecsPerDay = 86400000;
// 1 January 1 and 31 December 9999: the days a date text may name.
inline constexpr std::int32_t kMinDayNumber = 1;
inline constexpr std::int32_t kMaxDayNumber = 3652059;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1-12

// The day number of a date in years 1 to 9999; false for a date that does
// not exist there.
bool TryEncodeDayNumber(int year, int month, int day, std::int32_t& dayNumber);
// The calendar date of any day number (years before 1 and after 9999 are
// continued proleptically).
void DecodeDayNumber(std::int32_t dayNumber, int& year, int& month, int& day);

// Floating date-time of a day number and milliseconds since midnight.
TDateTime DateTimeFromParts(std::int32_t dayNumber, std::int32_t milliseconds);
// Day number and milliseconds (rounded) of a floating date-time; false when
// it is not finite or its day does not fit in 32 bits.
bool DateTimeToParts(TDateTime value, std::int32_t& dayNumber, std::int32_t& milliseconds);

// The stored timestamp form of a day and milliseconds.
double TimestampFromParts(std::int32_t dayNumber, std::int32_t milliseconds);
// The stored milliseconds rounded to a whole number and split into day
// number and milliseconds since midnight; false when the value is not
// finite or its day does not fit in 32 bits.
bool TimestampToParts(double timestamp, std::int32_t& dayNumber, std::int32_t& milliseconds);

// Date parts of a day number.
int IsoDayOfWeek(std::int32_t dayNumber);  // 1 Monday ... 7 Sunday
int DayOfYear(std::int32_t dayNumber);     // 1 for 1 January
// Day number of the Monday that starts ISO week 1 of the year (the week
// holding 4 January).
std::int32_t IsoWeekStart(int year);
// ISO 8601 week number (1-53) of the day.
int IsoWeekNumber(std::int32_t dayNumber);

// "2004-02-29": the year padded with '0' to at least 4 digits.
std::string DateToText(std::int32_t dayNumber);
// "12:30", "12:30:05", "12:30:05.5": seconds only when not 0, and then
// milliseconds only when not 0, as a count without leading zeros.
std::string TimeToText(std::int32_t milliseconds);
// DateToText, a blank, TimeToText.
std::string DateTimeToText(std::int32_t dayNumber, std::int32_t milliseconds);

}  // namespace lumora
