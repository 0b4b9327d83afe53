#pragma once
// Dates and times as text in the user's forms: the short date format, the
// long time format, separators and month and day names of a locale, with the
// writer (FormatDateTime) and the readers (StrToDate, StrToDateTime,
// StrToTime) that use them. `Last_post` is written as short date and long
// time, `myStrToDate` reads the short date, the folder filters use a
// temporary "YYYY/MM/DD" with "-".
//
// A FormatSettings is an immutable value: withShortDate gives a changed
// copy, so a temporary format is a local copy handed to the code that needs
// it, never a process-wide change that other threads would see. The one
// locale of the three programs comes from the settings table; fromLocale
// builds its value through ICU (the short date pattern, its year widened to
// four digits); "C" and "POSIX" give en_US ("M/d/yyyy", "h:nn:ss AMPM").
//
// Format letters (without regard to case, as the platform reads them):
//   c        short date, and long time unless it is midnight
//   d dd     day; ddd dddd short and long day name; ddddd short date,
//            dddddd long date
//   m mm     month; mmm mmmm short and long month name; right after h or
//            hh, m and mm are minutes
//   yy yyyy  two- and four-digit year
//   h hh     hour (12-hour when the format has an am/pm part); n nn minute;
//            s ss second; z zzz millisecond
//   t tt     short and long time
//   am/pm a/p ampm   the half of the day ("am/pm" keeps its case, ampm
//            writes the locale's texts)
//   /        the date separator; :  the time separator
//   "x" 'x'  literal text; anything else stands for itself
//
// Reading: numbers and month names (short or long, any case) in the order
// of the short date format (a leading four-digit number is a year first);
// separators are any characters that are neither letters nor digits; two
// parts are day and month of the current year; a year of one or two digits
// lies within 50 years of the current year (the clock's); a date that does
// not exist is refused. Failures raise the framework's EConvertError:
// "'<text>' is not a valid date" (time, date and time).

#include <array>
#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace lumora::sys {

class Clock;

class FormatSettings {
 public:
  // en_US, the settings of the "C" locale.
  FormatSettings();
  // The settings of a locale name ("de_DE", "de_DE.UTF-8", "fr-CA"; "C",
  // "POSIX" or an empty name give en_US). A name ICU does not know gives
  // ICU's root forms.
  static FormatSettings fromLocale(std::string_view name);

  const std::string& ShortDateFormat() const { return shortDate_; }
  const std::string& LongDateFormat() const { return longDate_; }
  const std::string& ShortTimeFormat() const { return shortTime_; }
  const std::string& LongTimeFormat() const { return longTime_; }
  char DateSeparator() const { return dateSeparator_; }
  char TimeSeparator() const { return timeSeparator_; }
  char DecimalSeparator() const { return decimalSeparator_; }
  // month 1-12; day 1 (Sunday) to 7 (Saturday).
  const std::string& ShortMonthName(int month) const { return shortMonths_.at(month - 1); }
  const std::string& LongMonthName(int month) const { return longMonths_.at(month - 1); }
  const std::string& ShortDayName(int day) const { return shortDays_.at(day - 1); }
  const std::string& LongDayName(int day) const { return longDays_.at(day - 1); }
  const std::string& TimeAMString() const { return am_; }
  const std::string& TimePMString() const { return pm_; }

  // A copy with another short date format and date separator.
  FormatSettings withShortDate(std::string_view format, char separator) const;

  std::string FormatDateTime(std::string_view format, TDateTime value) const;
  // FormatDateTime("ddddd", value) and FormatDateTime("c", value).
  std::string DateToStr(TDateTime value) const;
  std::string DateTimeToStr(TDateTime value) const;

  // The readers; the clock gives the current year (the process's clock
  // unless one is given).
  TDateTime StrToDate(std::string_view text) const;
  TDateTime StrToDate(std::string_view text, Clock& clock) const;
  TDateTime StrToDateTime(std::string_view text) const;
  TDateTime StrToDateTime(std::string_view text, Clock& clock) const;
  TDateTime StrToTime(std::string_view text) const;
  bool TryStrToDate(std::string_view text, TDateTime& value, Clock& clock) const;
  bool TryStrToDateTime(std::string_view text, TDateTime& value, Clock& clock) const;
  bool TryStrToTime(std::string_view text, TDateTime& value) const;

 private:
  void Format(std::string& out, std::string_view format, TDateTime value, int depth) const;

  std::string shortDate_ = "m/d/yyyy";
  std::string longDate_ = "dddd, mmmm d, yyyy";
  std::string shortTime_ = "h:nn AMPM";
  std::string longTime_ = "h:nn:ss AMPM";
  char dateSeparator_ = '/';
  char timeSeparator_ = ':';
  char decimalSeparator_ = '.';
  std::array<std::string, 12> shortMonths_{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> longMonths_{"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 7> shortDays_{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> longDays_{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::string am_ = "AM";
  std::string pm_ = "PM";
};

// Sets the dataset framework's process-wide display settings (dates, times
// and the decimal separator of field texts) from settings. Called once at
// start-up, before other threads run.
void ApplyToFramework(const FormatSettings& settings);

}  // namespace lumora::sys
