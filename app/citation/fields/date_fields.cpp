/*
 * Turns stored date texts into calendar dates, and writes dates in the short and long forms of a
 * template item's codes. The reader parses with the settings' short date rules, drops the time of
 * day and decodes the day number. The two writers read each choice from the codes string with
 * codeValue and join the parts with the separator codes.
 */
#include "app/citation/fields/date_fields.h"

#include <cstdint>
#include <utility>

#include "app/citation/option_codes.h"
#include "app/citation/text_helpers.h"
#include "platform/data/date_time.h"
#include "platform/sys/clock.h"

namespace lumora::citation {

namespace {

std::string Number(int n, bool leadingZero) {
  std::string s = std::to_string(n);
  // Only 0 to 9 are padded: 5 becomes "05", while 12 and negative numbers stay as they are.
  if (leadingZero && n >= 0 && n < 10) s.insert(0, "0");
  return s;
}

// 1 Sunday ... 7 Saturday, as the weekday names are numbered.
int WeekdayOf(const CalendarDate& date) {
  std::int32_t day = 0;
  // A date that cannot be encoded gives 0, and LongDateText then leaves the weekday out.
  if (!TryEncodeDayNumber(date.year, date.month, date.day, day)) return 0;
  // ISO numbers the days Monday 1 to Sunday 7, so % 7 + 1 turns Sunday 7 into 1 and Monday 1 into
  // 2.
  return IsoDayOfWeek(day) % 7 + 1;
}

}  // namespace

DateReader::~DateReader() = default;

FormatSettingsDateReader::FormatSettingsDateReader(sys::FormatSettings settings, sys::Clock* clock)
    : settings_(std::move(settings)), clock_(clock) {}

std::optional<CalendarDate> FormatSettingsDateReader::ToDate(std::string_view text) const {
  TDateTime value = 0;
  if (!settings_.TryStrToDate(text, value, clock_ ? *clock_ : sys::DefaultClock())) return std::nullopt;
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  if (!DateTimeToParts(value, day, milliseconds)) return std::nullopt;
  CalendarDate date;
  DecodeDayNumber(day, date.year, date.month, date.day);
  return date;
}

std::string ShortDateText(const CalendarDate& date, std::string_view codes) {
  const std::string day = Number(date.day, codeValue(codes, "dz") == "0");
  const std::string month = Number(date.month, codeValue(codes, "mz") == "0");
  std::string year = std::to_string(date.year);
  if (codeValue(codes, "cn") == "1") year = Delete(year, 1, 2);
  const std::string s1 = codeValue(codes, "s1");
  const std::string so = codeValue(codes, "so");
  if (so == "0") return month + s1 + day + s1 + year;
  // With so "1", s1 "/", dz "0" and mz "1", 5 March 2024 gives "05/3/2024".
  if (so == "1") return day + s1 + month + s1 + year;
  if (so == "2") return year + s1 + month + s1 + day;
  return {};
}

std::string LongDateText(const CalendarDate& date, std::string_view codes, const sys::FormatSettings& names) {
  const int weekday = WeekdayOf(date);
  const bool validMonth = date.month >= 1 && date.month <= 12;
  std::string w;
  const std::string dw = codeValue(codes, "dw");
  if (weekday != 0 && dw == "0") w = names.LongDayName(weekday);
  else if (weekday != 0 && dw == "1") w = names.ShortDayName(weekday);

  std::string month;
  const std::string cm = codeValue(codes, "cm");
  // An out-of-range month under cm "0" or "1" falls through to the plain number instead of a name.
  if (cm == "0" && validMonth) month = names.LongMonthName(date.month);
  else if (cm == "1" && validMonth) month = names.ShortMonthName(date.month);
  else if (cm == "3") month = Number(date.month, true);
  else if (cm != "4") month = Number(date.month, false);

  const std::string day = Number(date.day, codeValue(codes, "cd") == "1");

  std::string year = std::to_string(date.year);
  const std::string cy = codeValue(codes, "cy");
  if (cy == "0") year = Delete(year, 1, 2);
  else if (cy == "2") year.clear();

  const std::string l1 = codeValue(codes, "l1");
  const std::string l2 = codeValue(codes, "l2");
  const std::string l3 = codeValue(codes, "l3");
  const std::string lo = codeValue(codes, "lo");
  std::string text;
  if (lo == "0") text = month + l1 + day + l2 + year;
  else if (lo == "1") text = day + l1 + month + l2 + year;
  else if (lo == "2") text = year + l1 + month + l2 + day;
  else return {};

  // bd is checked first, so when both bd and ad are "yes" the weekday only leads; l3 is added even
  // when the weekday is empty.
  if (codeValue(codes, "bd") == "yes") return w + l3 + text;
  if (codeValue(codes, "ad") == "yes") return text + l3 + w;
  return text;
}

}  // namespace lumora::citation
