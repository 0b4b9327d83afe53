/*
 * Reads the engine's locale-independent date and time literals into day numbers and milliseconds,
 * and from those into floating date-times or stored record forms. TryTextToDate and TryTextToTime
 * do all the parsing. TryTextToDateTime splits the text at its first blank and hands the parts to
 * them. The StrTo* readers raise a conversion error when parsing fails, and the Is* tests only
 * answer. TextToDateTimeValue rewrites a record buffer in place, and no state is kept between
 * calls.
 */
#include "engine/support/date_time_values.h"

#include <cmath>
#include <cstring>

#include "engine/support/convert_error.h"
#include "engine/support/number_values.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

std::string QuotedDateTime(std::string_view text) {
  std::string message = "'";
  message.append(text);
  message.push_back('\'');
  return message;
}

}  // namespace

// Splits at the first two hyphens: "2024-03-05" gives year 2024, month 3, day 5. The day part is
// everything after the second hyphen. Checking the ranges is left to TryEncodeDayNumber.
bool TryTextToDate(std::string_view text, std::int32_t& dayNumber) {
  std::size_t first = text.find('-');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  std::int32_t year, month, day;
  if (!TryTextToInt32(text.substr(0, first), year) ||
      !TryTextToInt32(text.substr(first + 1, second - first - 1), month) ||
      !TryTextToInt32(text.substr(second + 1), day))
    return false;
  return TryEncodeDayNumber(year, month, day, dayNumber);
}

// The marker is looked for in an upper-cased copy and erased at the same position in the original,
// so "am" and "Pm" count too. Only one marker is taken, and AM is tried before PM.
bool TryTextToTime(std::string_view text, std::int32_t& milliseconds) {
  std::string s(text);
  std::string upper = s;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  bool twelveHour = false;
  int offset = 0;
  if (std::size_t at = upper.find("AM"); at != std::string::npos) {
    twelveHour = true;
    s.erase(at, 2);
  } else if (std::size_t pm = upper.find("PM"); pm != std::string::npos) {
    twelveHour = true;
    offset = 12;
    s.erase(pm, 2);
  }
  // Trims the blank that the erased marker leaves behind: "1:05 PM" becomes "1:05".
  std::string_view rest = lumora::text::TrimmedOf(s, " \t");
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view hoursText = rest.substr(0, colon);
  rest.remove_prefix(colon + 1);
  std::string_view minutesText = rest, secondsText, msText;
  bool hasSeconds = false, hasMs = false;
  // Seconds exist only after a second colon, and milliseconds only after a dot within the seconds.
  if (std::size_t second = rest.find(':'); second != std::string_view::npos) {
    hasSeconds = true;
    minutesText = rest.substr(0, second);
    secondsText = rest.substr(second + 1);
    if (std::size_t dot = secondsText.find('.'); dot != std::string_view::npos) {
      hasMs = true;
      msText = secondsText.substr(dot + 1);
      secondsText = secondsText.substr(0, dot);
    }
  }
  std::int32_t hours, minutes, seconds = 0, ms = 0;
  if (!TryTextToInt32(hoursText, hours) || !TryTextToInt32(minutesText, minutes)) return false;
  if (hasSeconds && !TryTextToInt32(secondsText, seconds)) return false;
  // A count, not a fraction: ".5" is 5 milliseconds.
  if (hasMs && !TryTextToInt32(msText, ms)) return false;
  // With a marker, 12 becomes 0 for AM and stays 12 for PM. Other hours get the offset added, so
  // "13:00 PM" becomes 25 and fails the range check below.
  if (twelveHour) {
    if (hours == 12)
      hours = offset == 0 ? 0 : 12;
    else if (hours >= 0 && hours <= 23)
      hours += offset;
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      ms < 0 || ms > 999)
    return false;
  // "1:02:03.4" gives ((1*60+2)*60+3)*1000+4 = 3723004.
  milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
  return true;
}

bool TryTextToDateTime(std::string_view text, std::int32_t& dayNumber, std::int32_t& milliseconds) {
  std::string_view s = lumora::text::TrimmedOf(text, " \t");
  std::size_t blank = s.find(' ');
  // A time alone may hold a blank too ("12:05 AM"): a first part with ':'
  // is no date, so the whole text is read as a time.
  if (blank != std::string_view::npos && s.substr(0, blank).find(':') == std::string_view::npos)
    return TryTextToDate(s.substr(0, blank), dayNumber) &&
           TryTextToTime(s.substr(blank + 1), milliseconds);
  // A text without a date part but with a colon is a time on the zero date-time day.
  if (s.find(':') != std::string_view::npos) {
    dayNumber = ZeroDateTimeDay;
    return TryTextToTime(s, milliseconds);
  }
  // A date alone stands at midnight.
  milliseconds = 0;
  return TryTextToDate(s, dayNumber);
}

TDateTime StrToDateValue(std::string_view text) {
  std::int32_t day;
  if (!TryTextToDate(text, day)) RaiseConvertError(QuotedDateTime(text) + " is not a valid date");
  return DateTimeFromParts(day, 0);
}

// Only the fraction of a day, with no day part: "6:00" gives 21600000 / 86400000 = 0.25.
TDateTime StrToTimeValue(std::string_view text) {
  std::int32_t ms;
  if (!TryTextToTime(text, ms)) RaiseConvertError(QuotedDateTime(text) + " is not a valid time");
  return static_cast<double>(ms) / kMSecsPerDay;
}

TDateTime StrToDateTimeValue(std::string_view text) {
  std::int32_t day, ms;
  if (!TryTextToDateTime(text, day, ms))
    RaiseConvertError(QuotedDateTime(text) + " is not a valid date and time");
  return DateTimeFromParts(day, ms);
}

bool IsDateText(std::string_view text) {
  std::int32_t day;
  return TryTextToDate(text, day);
}

bool IsTimeText(std::string_view text) {
  std::int32_t ms;
  return TryTextToTime(text, ms);
}

bool IsDateTimeText(std::string_view text) {
  std::int32_t day, ms;
  return TryTextToDateTime(text, day, ms);
}

bool TextToDateTimeValue(void* buffer, std::size_t size, std::uint8_t type) {
  // 2, 10 and 11 are the date, time and timestamp codes of data_types.h. Any other type needs
  // nothing and leaves the buffer as it is.
  std::size_t need = type == 2 || type == 10 ? 4 : type == 11 ? 8 : 0;
  if (need == 0) return true;
  if (size < need) return false;
  auto* bytes = static_cast<char*>(buffer);
  std::string_view text(bytes, size);
  // The text is a view into the buffer that is overwritten below, so all parsing finishes before
  // the first memcpy.
  text = text.substr(0, text.find('\0'));
  std::int32_t day = ZeroDateTimeDay, ms = 0;
  bool ok;
  if (type == 2)
    ok = TryTextToDate(text, day);
  else if (type == 10)
    ok = TryTextToTime(text, ms);
  else
    ok = TryTextToDateTime(text, day, ms);
  // A failed parse may have set day or ms already; both are reset so that the zero date-time is
  // stored.
  if (!ok) {
    day = ZeroDateTimeDay;
    ms = 0;
  }
  if (type == 2) {
    std::memcpy(bytes, &day, 4);
  } else if (type == 10) {
    std::memcpy(bytes, &ms, 4);
  } else {
    double stamp = TimestampFromParts(day, ms);
    std::memcpy(bytes, &stamp, 8);
  }
  return ok;
}

}  // namespace molvex
