/*
 * Checks the calendar and text conversion helpers against a reference data file and against chosen
 * dates. The helpers covered are day numbers and their decoding, ISO weeks, weekdays and day of
 * year, the readers and writers for dates, times and date-times, the split of floating date-times
 * and timestamps into day and millisecond parts, and the in-place conversion of text in a buffer
 * into a stored binary value. The Try... readers return false on bad text, while the StrTo...
 * forms throw EConvertError with the input quoted in the message. Day and Ms let each expectation
 * be written as calendar parts instead of raw numbers.
 */
#include "engine/support/date_time_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/support/convert_error.h"

namespace molvex {
namespace date_time_values_test {

// Fails the current test when the date is rejected and then returns 0, so a bad expectation also
// shows up as a mismatch where it is used.
std::int32_t Day(int y, int m, int d) {
  std::int32_t n = 0;
  EXPECT_TRUE(TryEncodeDayNumber(y, m, d, n)) << y << "-" << m << "-" << d;
  return n;
}

// Milliseconds since midnight, for example Ms(12, 30) = (12*60 + 30)*60*1000 = 45,000,000; being
// constexpr, it can fill the Case tables below.
constexpr std::int32_t Ms(int h, int m, int s = 0, int ms = 0) {
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// Day numbers, ISO weeks and weekdays of 10,000 dates agree with Python's
// calendar (data/calendar_dates.txt, made by data/make_calendar_dates.py).
TEST(DateTimeValues, AgreeWithAnIndependentCalendar) {
  std::filesystem::path file = std::filesystem::path(LUMORA_SUPPORT_TEST_DATA) / "calendar_dates.txt";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped, so the file can carry a header.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    long n;
    int y, m, d, week, weekday, yday;
    // Each row holds the day number, year, month, day, ISO week, ISO weekday and day of year; a
    // row that does not parse stops the test.
    ASSERT_TRUE(fields >> n >> y >> m >> d >> week >> weekday >> yday) << line;
    auto day = static_cast<std::int32_t>(n);
    std::int32_t encoded = 0;
    ASSERT_TRUE(TryEncodeDayNumber(y, m, d, encoded)) << line;
    ASSERT_EQ(encoded, day) << line;
    int yy, mm, dd;
    DecodeDayNumber(day, yy, mm, dd);
    // Packing into yyyymmdd reports a mismatch as one readable number, for example 2004-02-29
    // becomes 20040229.
    ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << line;
    ASSERT_EQ(IsoWeekNumber(day), week) << line;
    ASSERT_EQ(IsoDayOfWeek(day), weekday) << line;
    ASSERT_EQ(DayOfYear(day), yday) << line;
    ++rows;
  }
  // The count keeps a truncated or partly commented data file from passing unnoticed.
  EXPECT_EQ(rows, 10000);
}

TEST(DateTimeValues, CalendarFacts) {
  EXPECT_EQ(Day(1899, 12, 30), ZeroDateTimeDay);
  EXPECT_EQ(Day(1, 1, 1), kMinDayNumber);
  EXPECT_EQ(Day(9999, 12, 31), kMaxDayNumber);
  // 2005-01-01 falls in the last week of ISO year 2004, which had 53 weeks; ISO year 2005 starts
  // on 3 January, and ISO year 2009 starts in December 2008.
  EXPECT_EQ(IsoWeekNumber(Day(2005, 1, 1)), 53);  // a Saturday
  EXPECT_EQ(IsoWeekNumber(Day(2005, 1, 3)), 1);
  EXPECT_EQ(IsoWeekStart(2005), Day(2005, 1, 3));
  EXPECT_EQ(IsoWeekStart(2009), Day(2008, 12, 29));
  EXPECT_EQ(IsoDayOfWeek(ZeroDateTimeDay), 6);  // 30 December 1899 was a Saturday
  std::int32_t n;
  // A 29 February in a common year, a year outside 1..9999 and month 13 are all refused.
  EXPECT_FALSE(TryEncodeDayNumber(2003, 2, 29, n));
  EXPECT_FALSE(TryEncodeDayNumber(0, 12, 31, n));
  EXPECT_FALSE(TryEncodeDayNumber(10000, 1, 1, n));
  EXPECT_FALSE(TryEncodeDayNumber(2000, 13, 1, n));
}

TEST(DateTimeValues, DateReader) {
  std::int32_t n;
  EXPECT_TRUE(TryTextToDate("2004-02-29", n));
  EXPECT_EQ(n, Day(2004, 2, 29));
  // Leading zeros are optional, and day number 1 is 0001-01-01.
  EXPECT_TRUE(TryTextToDate("1-1-1", n));
  EXPECT_EQ(n, 1);
  for (const char* bad : {"2003-02-29", "2004-02", "2004/02/29", "", "-2004-01-01", "2004-01-01x",
                          "10000-01-01", "2004-00-10"})
    EXPECT_FALSE(TryTextToDate(bad, n)) << bad;
  // The floating value counts days from ZeroDateTimeDay, so the day after it is 1.0 and the day
  // before is -1.0.
  EXPECT_EQ(StrToDateValue("1899-12-31"), 1.0);
  EXPECT_EQ(StrToDateValue("1899-12-29"), -1.0);
  try {
    StrToDateValue("2003-02-29");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2003-02-29' is not a valid date");
  }
}

TEST(DateTimeValues, TimeReader) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t ms;
  };
  // The AM/PM marker may come before or after the time, and 12 AM maps to hour 0. With a marker
  // the hour must be 1..12. The digits after the point are a millisecond count, so ".5" is 5 ms
  // and more than 999 is refused. An oversized hour is refused rather than wrapping.
  const Case cases[] = {
      {"12:30", true, Ms(12, 30)},
      {"12:30 PM", true, Ms(12, 30)},
      {"12:05 AM", true, Ms(0, 5)},
      {"1:05 pm", true, Ms(13, 5)},
      {"am 11:59:59", true, Ms(11, 59, 59)},
      {"13:00 PM", false, 0},
      {"10:20:30.5", true, Ms(10, 20, 30, 5)},  // a count of milliseconds
      {"10:20:30.999", true, Ms(10, 20, 30, 999)},
      {"10:20:30.1000", false, 0},
      {"23:59:59", true, Ms(23, 59, 59)},
      {"24:00", false, 0},
      {"12:60", false, 0},
      {"12", false, 0},
      {"12:", false, 0},
      {"-1:30", false, 0},
      {"2147483647:00 PM", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t ms = -1;
    EXPECT_EQ(TryTextToTime(c.text, ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
  // 18:00 is 64,800,000 of the 86,400,000 ms in a day, which is 0.75.
  EXPECT_DOUBLE_EQ(StrToTimeValue("18:00"), 0.75);
  EXPECT_THROW(StrToTimeValue("13:00 PM"), EConvertError);
}

TEST(DateTimeValues, DateTimeReader) {
  std::int32_t d, ms;
  // The date comes first, then an optional time after a blank; a time alone takes ZeroDateTimeDay,
  // and a date alone takes 0 ms.
  ASSERT_TRUE(TryTextToDateTime("2004-02-29 12:30 PM", d, ms));
  EXPECT_EQ(d, Day(2004, 2, 29));
  EXPECT_EQ(ms, Ms(12, 30));
  ASSERT_TRUE(TryTextToDateTime("08:15", d, ms));
  EXPECT_EQ(d, ZeroDateTimeDay);
  EXPECT_EQ(ms, Ms(8, 15));
  // The blank before PM must not be taken as the gap between a date and a time.
  ASSERT_TRUE(TryTextToDateTime("12:05 PM", d, ms));  // a time with a blank in it
  EXPECT_EQ(d, ZeroDateTimeDay);
  EXPECT_EQ(ms, Ms(12, 5));
  EXPECT_FALSE(TryTextToDateTime("12:05 2004-02-29", d, ms));
  ASSERT_TRUE(TryTextToDateTime("2004-02-29", d, ms));
  EXPECT_EQ(ms, 0);
  EXPECT_FALSE(TryTextToDateTime("2004-02-29 25:00", d, ms));
  // Negative values put the time fraction further from zero: day -1 plus 06:00 (0.25) gives -1.25,
  // not -0.75.
  EXPECT_DOUBLE_EQ(StrToDateTimeValue("1899-12-29 06:00"), -1.25);
  try {
    StrToDateTimeValue("tomorrow");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'tomorrow' is not a valid date and time");
  }
}

TEST(DateTimeValues, Writers) {
  EXPECT_EQ(DateToText(Day(2004, 2, 9)), "2004-02-09");
  EXPECT_EQ(DateToText(Day(33, 1, 1)), "0033-01-01");
  // Seconds and the fraction are written only when the seconds are nonzero, so the 500 ms here are
  // not written. The fraction is the plain millisecond count, so 5 ms is written as ".5", the same
  // form the reader takes.
  EXPECT_EQ(TimeToText(Ms(12, 0, 0, 500)), "12:00");
  EXPECT_EQ(TimeToText(Ms(12, 0, 1, 5)), "12:00:01.5");
  EXPECT_EQ(TimeToText(Ms(7, 5, 9)), "07:05:09");
  EXPECT_EQ(DateTimeToText(Day(2004, 2, 29), Ms(23, 59, 59, 120)), "2004-02-29 23:59:59.120");
  // What the writers write, the readers read back.
  std::int32_t d, ms;
  ASSERT_TRUE(TryTextToDateTime(DateTimeToText(Day(1, 1, 1), Ms(0, 0, 1, 7)), d, ms));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(ms, Ms(0, 0, 1, 7));
}

TEST(DateTimeValues, FloatingDateTimeAndTimestamps) {
  std::int32_t d, ms;
  // A plain floor of -1.25 would give day -2 at 18:00; here the day is -1 relative to
  // ZeroDateTimeDay, at 06:00.
  ASSERT_TRUE(DateTimeToParts(-1.25, d, ms));  // the fraction counts forward from midnight
  EXPECT_EQ(d, ZeroDateTimeDay - 1);
  EXPECT_EQ(ms, Ms(6, 0));
  EXPECT_EQ(DateTimeFromParts(d, ms), -1.25);
  // NaN and values far outside the day range are refused instead of being converted.
  EXPECT_FALSE(DateTimeToParts(std::numeric_limits<double>::quiet_NaN(), d, ms));
  EXPECT_FALSE(DateTimeToParts(1e300, d, ms));

  // An extra 0.4 on the timestamp is dropped by the split, so the same parts come back.
  ASSERT_TRUE(TimestampToParts(TimestampFromParts(Day(2004, 2, 29), Ms(1, 2, 3, 4)) + 0.4, d, ms));
  EXPECT_EQ(d, Day(2004, 2, 29));
  EXPECT_EQ(ms, Ms(1, 2, 3, 4));
  EXPECT_FALSE(TimestampToParts(std::numeric_limits<double>::infinity(), d, ms));
  EXPECT_FALSE(TimestampToParts(-1e30, d, ms));
}

TEST(DateTimeValues, TextToStoredForm) {
  // TextToDateTimeValue overwrites the text in the buffer with a binary value chosen by its third
  // argument. Type 2 stores a 4-byte day number, type 11 an 8-byte timestamp, type 10 a 4-byte
  // millisecond count, and type 1 leaves the buffer untouched.
  unsigned char buffer[16] = {};
  std::strcpy(reinterpret_cast<char*>(buffer), "2004-02-29");
  ASSERT_TRUE(TextToDateTimeValue(buffer, sizeof buffer, 2));
  std::int32_t day;
  std::memcpy(&day, buffer, 4);
  EXPECT_EQ(day, Day(2004, 2, 29));

  std::strcpy(reinterpret_cast<char*>(buffer), "2003-02-29");
  // A failed conversion still overwrites the slot, with ZeroDateTimeDay for a date and 0 for a
  // time.
  EXPECT_FALSE(TextToDateTimeValue(buffer, sizeof buffer, 2));
  std::memcpy(&day, buffer, 4);
  EXPECT_EQ(day, ZeroDateTimeDay);

  std::strcpy(reinterpret_cast<char*>(buffer), "12:30");
  ASSERT_TRUE(TextToDateTimeValue(buffer, sizeof buffer, 11));
  double stamp;
  std::memcpy(&stamp, buffer, 8);
  EXPECT_EQ(stamp, TimestampFromParts(ZeroDateTimeDay, Ms(12, 30)));

  std::strcpy(reinterpret_cast<char*>(buffer), "nonsense");
  EXPECT_FALSE(TextToDateTimeValue(buffer, sizeof buffer, 10));
  std::int32_t ms;
  std::memcpy(&ms, buffer, 4);
  EXPECT_EQ(ms, 0);

  // Other types are left alone; a buffer too small for the value is refused.
  std::strcpy(reinterpret_cast<char*>(buffer), "abc");
  EXPECT_TRUE(TextToDateTimeValue(buffer, sizeof buffer, 1));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abc");
  char small[4] = {'1', ':', '0', '0'};  // no terminator: the four bytes are the text
  // The 8-byte timestamp does not fit in 4 bytes, so the call is refused; the 4-byte time value
  // fits.
  EXPECT_FALSE(TextToDateTimeValue(small, sizeof small, 11));
  EXPECT_TRUE(TextToDateTimeValue(small, sizeof small, 10));
  std::memcpy(&ms, small, 4);
  EXPECT_EQ(ms, Ms(1, 0));
}

}  // namespace date_time_values_test
}  // namespace molvex
