/*
 * Implements the calendar arithmetic behind day numbers, the floating date-time, timestamps and
 * the ISO texts. Every conversion rests on FloorDiv and FloorMod, which round towards negative
 * infinity so that years, weekdays and days before day 1 stay consistent. DaysBeforeYear and
 * DayNumberOf build day numbers, and Decode takes them apart through the 400-, 100-, 4- and 1-year
 * cycles. The public functions combine these with millisecond splitting and the ISO week helpers.
 */
#include "platform/data/date_time.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace lumora {

namespace {

constexpr long long kDaysPer400Years = 146097;
constexpr long long kDaysPer100Years = 36524;
constexpr long long kDaysPer4Years = 1461;

// Rounds towards negative infinity: FloorDiv(-1, 4) is -1, where plain division gives 0.
long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The result takes the sign of b: FloorMod(-1, 7) is 6.
long long FloorMod(long long a, long long b) { return a - FloorDiv(a, b) * b; }

// Days before 1 January of year, counting from 1 January of year 1 (any
// year, the calendar continued backwards for years before 1).
long long DaysBeforeYear(long long year) {
  long long y = year - 1;
  // Counts 365 days a year plus the Gregorian leap days: year 5 gives 4 x 365 + 1 = 1461.
  return 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// Days before each month in a common year, indexed 1 to 12 with entry 0 unused; callers add one
// day after February in leap years.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(long long year) {
  return FloorMod(year, 4) == 0 && (FloorMod(year, 100) != 0 || FloorMod(year, 400) == 0);
}

// Day number of a valid month and day in any year.
long long DayNumberOf(long long year, int month, int day) {
  // 1 March of year 4 gives 1095 + 59 + 1 (leap) + 1 = 1156.
  return DaysBeforeYear(year) + kDaysBeforeMonth[month] + (month > 2 && IsLeap(year)) + day;
}

void Decode(long long dayNumber, long long& year, int& month, int& day) {
  long long n = dayNumber - 1;  // days since 1 January of year 1
  // Floor division lets day numbers below 1 fall into earlier 400-year cycles, so the divisions
  // below always work on a non-negative remainder.
  long long n400 = FloorDiv(n, kDaysPer400Years);
  n -= n400 * kDaysPer400Years;
  long long n100 = n / kDaysPer100Years;
  n -= n100 * kDaysPer100Years;
  long long n4 = n / kDaysPer4Years;
  n -= n4 * kDaysPer4Years;
  long long n1 = n / 365;
  n -= n1 * 365;
  year = n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1;
  // A quotient of 4 occurs only on the last day of a 400- or 4-year block, which is a leap day:
  // day number 1461 gives n1 = 4 and year 5, corrected to 31 December of year 4.
  if (n1 == 4 || n100 == 4) {
    // The last day of a leap cycle: 31 December of the year before.
    year -= 1;
    month = 12;
    day = 31;
    return;
  }
  bool leap = IsLeap(year);
  int m = 12;
  while (m > 1 && kDaysBeforeMonth[m] + (m > 2 && leap) > n) --m;
  month = m;
  day = static_cast<int>(n - kDaysBeforeMonth[m] - (m > 2 && leap)) + 1;
}

long long IsoWeekStartOf(long long year) {
  long long jan1 = DaysBeforeYear(year) + 1;
  long long weekday = FloorMod(jan1 - 1, 7);  // 0 Monday ... 6 Sunday
  long long monday = jan1 + (7 - weekday) % 7;
  // Week 1 holds 4 January, so a first Monday more than 3 days after 1 January moves week 1 back a
  // week: when 1 January is a Thursday, week 1 starts on 29 December.
  return monday - jan1 > 3 ? monday - 7 : monday;
}

void AppendPadded(std::string& out, long long value, int width) {
  // The sign goes before the padding: -5 at width 4 gives "-0005".
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

bool IsLeapYear(int year) { return IsLeap(year); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month] + (month == 2 && IsLeap(year));
}

bool TryEncodeDayNumber(int year, int month, int day, std::int32_t& dayNumber) {
  // DaysInMonth gives 0 for a month outside 1 to 12, so the day check also rejects such months.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  dayNumber = static_cast<std::int32_t>(DayNumberOf(year, month, day));
  return true;
}

void DecodeDayNumber(std::int32_t dayNumber, int& year, int& month, int& day) {
  long long y;
  Decode(dayNumber, y, month, day);
  year = static_cast<int>(y);
}

TDateTime DateTimeFromParts(std::int32_t dayNumber, std::int32_t milliseconds) {
  double days = static_cast<double>(dayNumber) - ZeroDateTimeDay;
  double fraction = static_cast<double>(milliseconds) / kMSecsPerDay;
  // Before the zero day the fraction is subtracted: day ZeroDateTimeDay - 1 at 21,600,000 ms gives
  // -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

bool DateTimeToParts(TDateTime value, std::int32_t& dayNumber, std::int32_t& milliseconds) {
  if (!std::isfinite(value)) return false;
  double total = std::round(value * kMSecsPerDay);
  // Keeps the day within 32 bits and the cast below defined.
  if (std::fabs(total) > 1.8e17) return false;
  auto t = static_cast<long long>(total);
  // -1.25 gives t = -108,000,000, day ZeroDateTimeDay - 1 and, from the absolute remainder,
  // 21,600,000 ms.
  long long day = ZeroDateTimeDay + t / kMSecsPerDay;  // the day part counts towards zero
  if (day < INT32_MIN || day > INT32_MAX) return false;
  dayNumber = static_cast<std::int32_t>(day);
  milliseconds = static_cast<std::int32_t>((t < 0 ? -t : t) % kMSecsPerDay);
  return true;
}

double TimestampFromParts(std::int32_t dayNumber, std::int32_t milliseconds) {
  return static_cast<double>(dayNumber) * kMSecsPerDay + milliseconds;
}

bool TimestampToParts(double timestamp, std::int32_t& dayNumber, std::int32_t& milliseconds) {
  if (!std::isfinite(timestamp)) return false;
  double total = std::round(timestamp);
  if (std::fabs(total) > 1.8e17) return false;
  auto t = static_cast<long long>(total);
  // Timestamps split by floor division, so -1 gives day -1 at 86,399,999 ms.
  long long day = FloorDiv(t, kMSecsPerDay);
  if (day < INT32_MIN || day > INT32_MAX) return false;
  dayNumber = static_cast<std::int32_t>(day);
  milliseconds = static_cast<std::int32_t>(t - day * kMSecsPerDay);
  return true;
}

int IsoDayOfWeek(std::int32_t dayNumber) {
  return static_cast<int>(FloorMod(static_cast<long long>(dayNumber) - 1, 7)) + 1;
}

int DayOfYear(std::int32_t dayNumber) {
  long long year;
  int month, day;
  Decode(dayNumber, year, month, day);
  // Decode supplies only the year here; 1 January gives 1.
  return static_cast<int>(dayNumber - DaysBeforeYear(year));
}

std::int32_t IsoWeekStart(int year) { return static_cast<std::int32_t>(IsoWeekStartOf(year)); }

int IsoWeekNumber(std::int32_t dayNumber) {
  long long year;
  int month, day;
  Decode(dayNumber, year, month, day);
  long long next = IsoWeekStartOf(year + 1);
  long long own = IsoWeekStartOf(year);
  // The day counts from the latest ISO week start on or before it, so early January days can
  // belong to the previous ISO year and late December days to the next.
  long long start = dayNumber >= next ? next : dayNumber >= own ? own : IsoWeekStartOf(year - 1);
  long long n = dayNumber - start + 1;
  // Offsets 1 to 7 give week 1, and 8 to 14 give week 2.
  return static_cast<int>((n + 6) / 7);
}

std::string DateToText(std::int32_t dayNumber) {
  long long year;
  int month, day;
  Decode(dayNumber, year, month, day);
  std::string text;
  AppendPadded(text, year, 4);
  text.push_back('-');
  AppendPadded(text, month, 2);
  text.push_back('-');
  AppendPadded(text, day, 2);
  return text;
}

std::string TimeToText(std::int32_t milliseconds) {
  // A stored time lies within one day; anything else is taken modulo a day.
  long long ms = FloorMod(milliseconds, kMSecsPerDay);
  long long seconds = ms / 1000 % 60;
  std::string text;
  AppendPadded(text, ms / 3600000, 2);
  text.push_back(':');
  AppendPadded(text, ms / 60000 % 60, 2);
  // Seconds, and with them milliseconds, appear only when seconds are not 0, so 12:30:00.250
  // prints "12:30"; 12:30:05 and 5 ms prints "12:30:05.5".
  if (seconds != 0) {
    text.push_back(':');
    AppendPadded(text, seconds, 2);
    if (ms % 1000 != 0) {
      text.push_back('.');
      text += std::to_string(ms % 1000);
    }
  }
  return text;
}

std::string DateTimeToText(std::int32_t dayNumber, std::int32_t milliseconds) {
  return DateToText(dayNumber) + " " + TimeToText(milliseconds);
}

}  // namespace lumora
