/*
 * Checks locale-driven date and time handling. FormatSettings built from a locale name must format
 * with the format letters and read its own output back. It must also refuse impossible or
 * malformed input, and hand a numeric-only form to the framework's global settings. Values are day
 * numbers with the time as a fraction of a day, built by At. Reading uses a SteppingClock fixed in
 * 2026, so two-digit years and dates without a year resolve against a known today. withShortDate
 * returns a modified copy.
 */
#include "platform/sys/format_settings.h"

#include <gtest/gtest.h>

#include "platform/data/convert_error.h"
#include "platform/data/format_settings.h"
#include "platform/sys/clock.h"

namespace lumora::sys {
namespace format_settings_test {

// Builds the day number plus the milliseconds of the day, and an invalid date fails the calling
// test. For 14:05:09 this is ((14*60+5)*60+9)*1000 = 50709000 ms.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::int32_t dayNumber = 0;
  EXPECT_TRUE(TryEncodeDayNumber(year, month, day, dayNumber));
  return DateTimeFromParts(dayNumber, ((hour * 60 + minute) * 60 + second) * 1000);
}

// The pinned profile: en_US (also what "C" gives) and one day-first locale.
struct LocaleCase {
  const char* locale;
  const char* shortDate;      // FormatDateTime("ddddd")
  const char* longTime;       // FormatDateTime("tt")
  const char* dayMonthYear;   // FormatDateTime("dd-mmm-yyyy")
  const char* longNames;      // FormatDateTime("dddd d mmmm")
};

// The C row must match en_US exactly. The day-first row uses its own separators and month names,
// while the explicit hyphenated format keeps its hyphens in every locale.
constexpr LocaleCase kLocales[] = {
    {"C", "3/12/2005", "2:05:09 PM", "12-Mar-2005", "Saturday 12 March"},
    {"en_US.UTF-8", "3/12/2005", "2:05:09 PM", "12-Mar-2005", "Saturday 12 March"},
    {"de_DE.UTF-8", "12.03.2005", "14:05:09", "12-M\xC3\xA4r-2005", "Samstag 12 M\xC3\xA4rz"},
};

TEST(FormatSettingsTest, WritesAndReadsBackInEachLocale) {
  SteppingClock clock(At(2026, 6, 1));
  const TDateTime when = At(2005, 3, 12, 14, 5, 9);
  const TDateTime day = At(2005, 3, 12);
  for (const LocaleCase& c : kLocales) {
    const FormatSettings fs = FormatSettings::fromLocale(c.locale);
    EXPECT_EQ(fs.FormatDateTime("ddddd", when), c.shortDate) << c.locale;
    EXPECT_EQ(fs.FormatDateTime("tt", when), c.longTime) << c.locale;
    // DateTimeToStr is the short date and the long time joined by one space.
    EXPECT_EQ(fs.DateTimeToStr(when), std::string(c.shortDate) + " " + c.longTime) << c.locale;
    // A format of numeric letters only gives the same text in every locale.
    EXPECT_EQ(fs.FormatDateTime("yyyy-mm-dd", when), "2005-03-12") << c.locale;
    EXPECT_EQ(fs.FormatDateTime("dd-mmm-yyyy", when), c.dayMonthYear) << c.locale;
    EXPECT_EQ(fs.FormatDateTime("dddd d mmmm", when), c.longNames) << c.locale;

    EXPECT_EQ(fs.StrToDate(c.shortDate, clock), day) << c.locale;
    // A leading four-digit year is read as year-month-day whatever the locale's order.
    EXPECT_EQ(fs.StrToDate("2005-03-12", clock), day) << c.locale << ": a leading year";
    EXPECT_EQ(fs.StrToDate(c.dayMonthYear, clock), day) << c.locale;
    EXPECT_EQ(fs.StrToDateTime(fs.DateTimeToStr(when), clock), when) << c.locale;
    // A date with no time reads as midnight of that day.
    EXPECT_EQ(fs.StrToDateTime(c.shortDate, clock), day) << c.locale << ": a date alone";
    // StrToTime yields only the fraction of a day, compared with a tolerance since it is computed
    // in floating point.
    EXPECT_NEAR(fs.StrToTime(c.longTime), when - day, 1e-9) << c.locale;
  }
  const FormatSettings c = FormatSettings::fromLocale("POSIX");
  // The format uses / to mark where the separator goes, and DateSeparator holds the actual
  // character, so both are checked for the day-first locale.
  EXPECT_EQ(c.ShortDateFormat(), "m/d/yyyy");
  EXPECT_EQ(FormatSettings::fromLocale("de_DE").ShortDateFormat(), "dd/mm/yyyy");
  EXPECT_EQ(FormatSettings::fromLocale("de_DE").DateSeparator(), '.');
  EXPECT_EQ(FormatSettings::fromLocale("de_DE").DecimalSeparator(), ',');
  // The long date keeps its own separators: "d. MMMM y" and "MMMM d, y".
  EXPECT_EQ(FormatSettings::fromLocale("de_DE").FormatDateTime("dddddd", when), "12. M\xC3\xA4rz 2005");
  EXPECT_EQ(FormatSettings::fromLocale("en_GB").FormatDateTime("dddddd", when), "12 March 2005");
  EXPECT_EQ(FormatSettings::fromLocale("en_CA").FormatDateTime("dddddd", when), "March 12, 2005");
}

TEST(FormatSettingsTest, ReadingRulesAndRefusals) {
  SteppingClock clock(At(2026, 6, 1));
  const FormatSettings us;
  const FormatSettings de = FormatSettings::fromLocale("de_DE");
  // MMM lets the month be read by name in either case, in short or long form.
  const FormatSettings monthNames = us.withShortDate("dd-MMM-yyyy", '-');
  // Besides the name rule, the rows cover these refusals: an impossible day, the wrong separator,
  // a month past 12, a leap day in a common year, extra fields, a five-digit year and empty text.
  // Spaces around fields are allowed. The two-digit window runs from 1976 to 2075, so 76 and 75
  // land 99 years apart.
  struct Case {
    const FormatSettings* fs;
    const char* text;
    TDateTime expected;  // 0: refused
  } cases[] = {
      {&monthNames, "12-mar-2005", At(2005, 3, 12)},
      {&monthNames, "12-MARCH-2005", At(2005, 3, 12)},
      {&monthNames, "12-Mrz-2005", 0},
      {&de, "31.02.2005", 0},
      {&de, "31/02/2005", 0},
      {&us, "2/29/2004", At(2004, 2, 29)},
      {&us, "2/29/2005", 0},
      {&us, "13/1/2005", 0},
      {&us, "3/12/05", At(2005, 3, 12)},    // two-digit years lie within 50 years of 2026
      {&us, "3/12/76", At(1976, 3, 12)},
      {&us, "3/12/75", At(2075, 3, 12)},
      {&us, "3/12", At(2026, 3, 12)},       // day and month of this year
      {&us, " 3 / 12 / 2005 ", At(2005, 3, 12)},
      {&us, "", 0},
      {&us, "3/12/2005/1", 0},
      {&us, "yesterday", 0},
      {&us, "3/12/20050", 0},
  };
  for (const Case& c : cases) {
    TDateTime value = -1;
    const bool read = c.fs->TryStrToDate(c.text, value, clock);
    EXPECT_EQ(read, c.expected != 0) << c.text;
    if (read && c.expected != 0) {
      EXPECT_EQ(value, c.expected) << c.text;
    }
  }
  // The throwing form must raise EConvertError with the input quoted in its message.
  try {
    de.StrToDate("31.02.2005", clock);
    ADD_FAILURE() << "31 February was read";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'31.02.2005' is not a valid date");
  }
  // StrToTime gives only a fraction, so this equality needs At(1899, 12, 30) to encode day zero;
  // noon is then 0.5.
  const TDateTime noon = At(1899, 12, 30, 12, 0, 0);
  EXPECT_EQ(us.StrToTime("12:00 pm"), noon);
  EXPECT_EQ(us.StrToTime("12 PM"), noon);
  EXPECT_EQ(us.StrToTime("12:00:00.000"), noon);
  EXPECT_EQ(us.StrToTime("12:00 am"), At(1899, 12, 30));
  // Refused: hour 25, minute 60, 13 with pm, a bare hour without a meridian, a word, and too many
  // fields.
  for (const char* bad : {"25:00", "2:60", "13:00 pm", "12", "noon", "1:2:3:4:5"}) {
    TDateTime value = 0;
    EXPECT_FALSE(us.TryStrToTime(bad, value)) << bad;
  }
  EXPECT_THROW(us.StrToTime("25:00"), EConvertError);
  EXPECT_THROW(us.StrToDateTime("3/12/2005 25:00", clock), EConvertError);
}

TEST(FormatSettingsTest, TemporaryFormatsAreCopies) {
  const FormatSettings us;
  // Capital letters and slashes in the format still give two-digit fields joined by the given
  // hyphen. The copy also reads its own output back.
  const FormatSettings folderFilter = us.withShortDate("YYYY/MM/DD", '-');
  const TDateTime day = At(2005, 3, 12);
  EXPECT_EQ(folderFilter.DateToStr(day), "2005-03-12");
  EXPECT_EQ(us.DateToStr(day), "3/12/2005") << "the original is unchanged";
  EXPECT_EQ(us.ShortDateFormat(), "m/d/yyyy");
  SteppingClock clock(At(2026, 6, 1));
  EXPECT_EQ(folderFilter.StrToDate("2005-03-12", clock), day);
}

TEST(FormatSettingsTest, FormatLetters) {
  const FormatSettings us;
  // Adding 5 ms to 2 March 2005 09:04:07 gives a one-digit day and month and a nonzero millisecond
  // field.
  const TDateTime t = At(2005, 3, 2, 9, 4, 7) + 5.0 / 86400000.0;
  // m right after h or hh is the minute, otherwise the month. Text in either kind of quote is
  // literal. c and t are the locale's combined and short-time forms. A letter without meaning is
  // copied, / becomes the date separator, and a lone y gives the two-digit year.
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"d/m/yy", "2/3/05"},
      {"dd.mm.yyyy", "02.03.2005"},
      {"hh:mm", "09:04"},           // m after h is the minute
      {"h:m:s", "9:4:7"},
      {"hh:nn:ss.zzz", "09:04:07.005"},
      {"h:nn am/pm", "9:04 am"},
      {"h:nn AM/PM", "9:04 AM"},
      {"h:nn a/p", "9:04 a"},
      {"h:nn ampm", "9:04 AM"},
      {"\"day\" d 'of' mmmm", "day 2 of March"},
      {"ddd dddd", "Wed Wednesday"},
      {"c", "3/2/2005 9:04:07 AM"},
      {"t", "9:04 AM"},
      {"dddddd", "Wednesday, March 2, 2005"},
      {"x/y:", "x/05:"},
  };
  for (const Case& c : cases) EXPECT_EQ(us.FormatDateTime(c.format, t), c.text) << c.format;
  EXPECT_EQ(us.FormatDateTime("c", At(2005, 3, 2)), "3/2/2005") << "midnight shows no time";
  EXPECT_EQ(us.FormatDateTime("h am/pm", At(2005, 3, 2, 0)), "12 am");
  EXPECT_EQ(us.FormatDateTime("h am/pm", At(2005, 3, 2, 12)), "12 pm");
  // A format that names itself stops instead of recursing without end.
  EXPECT_EQ(us.withShortDate("ddddd", '/').FormatDateTime("ddddd", t), "");
}

// ApplyToFramework overwrites the process-wide settings, so the test saves them first and restores
// them at the end.
TEST(FormatSettingsTest, TheFrameworkTakesTheNumericForms) {
  const TFormatSettings saved = lumora::FormatSettings();
  ApplyToFramework(FormatSettings::fromLocale("de_DE"));
  EXPECT_EQ(lumora::FormatSettings().ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(lumora::FormatSettings().LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(lumora::FormatSettings().DecimalSeparator, ',');
  ApplyToFramework(FormatSettings().withShortDate("dd-mmm-yyyy", '-'));
  EXPECT_EQ(lumora::FormatSettings().ShortDateFormat, "dd-mm-yyyy") << "month names become numbers";
  // EXPECT failures do not return early, so this restore is reached.
  lumora::FormatSettings() = saved;
}

}  // namespace format_settings_test
}  // namespace lumora::sys
