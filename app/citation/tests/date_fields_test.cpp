// Date fields in their short and long forms, read and named under pinned
// en_US settings.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/citation/fields/date_fields.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

// 6 August 1994, a Saturday, as the long-form cases below expect.
const CalendarDate kAugust6{1994, 8, 6};

// By the cases: "so" picks the order (0 month-day-year, 1 day-month-year, 2 year-month-day, 3
// gives nothing), "s1" the separator, "mz"/"dz" whether zeros pad the month and day (0 pads), and
// "cn" whether the century is dropped. Without "s1" the result is empty. Without "mz"/"dz" there
// is no padding, hence "861994".
TEST(DateFields, ShortFormByOrderSeparatorZerosAndCentury) {
  const struct {
    const char* codes;
    const char* text;
  } cases[] = {
      {"so(0)so s1(/)s1 mz(0)mz dz(0)dz cn(0)cn", "08/06/1994"},
      {"so(0)so s1(/)s1 mz(0)mz dz(0)dz cn(1)cn", "08/06/94"},
      {"so(1)so s1(/)s1 mz(0)mz dz(0)dz cn(0)cn", "06/08/1994"},
      {"so(2)so s1(-)s1 mz(0)mz dz(1)dz", "1994-08-6"},
      {"so(1)so s1(. )s1 mz(1)mz dz(1)dz", "6. 8. 1994"},
      {"so(0)so", "861994"},
      {"so(3)so s1(/)s1", ""},
      {"s1(/)s1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortDateText(kAugust6, c.codes), c.text) << c.codes;
  // A year of one or two digits loses what the century rule takes.
  EXPECT_EQ(ShortDateText({994, 8, 6}, "so(2)so s1(/)s1 cn(1)cn"), "4/8/6");
  EXPECT_EQ(ShortDateText({94, 8, 6}, "so(2)so s1(/)s1 cn(1)cn"), "/8/6");
}

// By the cases: "lo" is the order, "cm" the month (0 full name, 1 short name, 2 number, 3 padded
// number, 4 none), "cy" the year (0 two digits, 1 four, 2 none), "bd"/"ad" put the weekday before
// or after, and "dw" picks its form. When both "bd" and "ad" are set, only the weekday before is
// written. An unknown "lo" or a missing "lo" gives an empty result.
TEST(DateFields, LongFormByItsCodes) {
  // Default-constructed settings give the en_US month and weekday names.
  const sys::FormatSettings en_US;
  const std::string base = "lo(1)lo cd(0)cd cy(1)cy l1( )l1 l2( )l2 l3(, )l3 ";
  const struct {
    std::string codes;
    const char* text;
  } cases[] = {
      {base + "cm(0)cm bd(yes)bd dw(0)dw", "Saturday, 6 August 1994"},
      {base + "cm(1)cm bd(yes)bd dw(1)dw", "Sat, 6 Aug 1994"},
      {base + "cm(0)cm ad(yes)ad dw(0)dw", "6 August 1994, Saturday"},
      {base + "cm(0)cm bd(yes)bd ad(yes)ad dw(1)dw", "Sat, 6 August 1994"},
      {base + "cm(0)cm dw(0)dw", "6 August 1994"},
      {base + "cm(0)cm bd(yes)bd dw(5)dw", ", 6 August 1994"},
      {"lo(0)lo cm(3)cm cd(1)cd cy(0)cy l1(/)l1 l2(/)l2", "08/06/94"},
      {"lo(2)lo cm(2)cm cy(1)cy l1(-)l1 l2(-)l2", "1994-8-6"},
      {"lo(2)lo cm(4)cm cy(2)cy l1(-)l1 l2(-)l2", "--6"},
      {"lo(0)lo cm(9)cm l1(.)l1 l2(.)l2", "8.6.1994"},
      {"lo(3)lo cm(0)cm l1( )l1 l2( )l2", ""},
      {"cm(0)cm", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LongDateText(kAugust6, c.codes, en_US), c.text) << c.codes;
}

// The names agree with GNU date in the C locale.
TEST(DateFields, MonthAndWeekdayNamesAgreeWithGnuDate) {
  // 2 to 8 January 1994 are the seven weekdays.
  std::string command = "for d in";
  // The first day of each month yields the twelve month names.
  for (int m = 1; m <= 12; ++m) command += " 1994-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01";
  for (int d = 2; d <= 8; ++d) command += " 1994-01-0" + std::to_string(d);
  // LC_ALL=C pins English names; "|| exit 1" makes any failing date call end the loop with a
  // nonzero status.
  command += "; do LC_ALL=C date -d $d '+%B %b %A %a' || exit 1; done 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // Machines without GNU date, or whose date rejects "-d", skip the test instead of failing.
  if (::pclose(pipe) != 0) GTEST_SKIP() << "GNU date is not available";

  const sys::FormatSettings en_US;
  std::istringstream lines(out);
  std::string longMonth, shortMonth, longDay, shortDay;
  for (int m = 1; m <= 12; ++m) {
    ASSERT_TRUE(lines >> longMonth >> shortMonth >> longDay >> shortDay);
    // Without separators, order 0 runs name, day and year together: "January" + "1" + "1994".
    EXPECT_EQ(LongDateText({1994, m, 1}, "lo(0)lo cm(0)cm", en_US), longMonth + "11994");
    EXPECT_EQ(LongDateText({1994, m, 1}, "lo(0)lo cm(1)cm", en_US), shortMonth + "11994");
  }
  for (int d = 2; d <= 8; ++d) {
    ASSERT_TRUE(lines >> longMonth >> shortMonth >> longDay >> shortDay);
    // Order 2 puts the weekday before the year, month and day. With no "l3" code nothing stands
    // between them, for example "Sunday" + "1994" + "1" + "2".
    EXPECT_EQ(LongDateText({1994, 1, d}, "lo(2)lo cm(2)cm bd(yes)bd dw(0)dw", en_US), longDay + "19941" + std::to_string(d));
    EXPECT_EQ(LongDateText({1994, 1, d}, "lo(2)lo cm(2)cm bd(yes)bd dw(1)dw", en_US), shortDay + "19941" + std::to_string(d));
  }
}

// Each test gets its own engine over empty in-memory stores. Only the format settings vary, and
// they are passed as a pointer that may be null.
class EngineDates : public ::testing::Test {
 protected:
  FormattingEngine MakeEngine(const sys::FormatSettings* settings) {
    EngineStores stores{&styles_, &refs_, &journals_, &settings_, &labels_};
    stores.formatSettings = settings;
    return FormattingEngine(stores, prompter_, {});
  }

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
};

// Stored dates are read by the short date format of the settings. With null settings, "8/6/1994"
// reads month first as 6 August. Impossible dates (31 February, 30 February), words that are not
// dates, and empty text give no date at all.
TEST_F(EngineDates, StoredTextIsReadByTheShortDateFormatOrIsNoDate) {
  const std::string shortCodes = "so(0)so s1(/)s1 mz(0)mz dz(0)dz cn(0)cn";
  const std::string longCodes = "lo(1)lo cm(0)cm cy(1)cy l1( )l1 l2( )l2";
  const FormattingEngine e = MakeEngine(nullptr);
  EXPECT_EQ(e.dateShort("8/6/1994", shortCodes), "08/06/1994");
  EXPECT_EQ(e.dateShort("Aug 6 1994", shortCodes), "08/06/1994");
  EXPECT_EQ(e.dateLong("8/6/1994", longCodes), "6 August 1994");
  for (const char* value : {"31/02/1994", "2/30/1994", "soon", ""}) {
    EXPECT_EQ(e.dateShort(value, shortCodes), std::nullopt) << value;
    EXPECT_EQ(e.dateLong(value, longCodes), std::nullopt) << value;
  }

  // A fixture's own short date format.
  const Fixture fixture = ParseFixture(R"({"short_date_format": "d/m/yyyy", "date_separator": "/"})", "dates", ".");
  const sys::FormatSettings dayFirst = fixture.MakeFormatSettings();
  const FormattingEngine european = MakeEngine(&dayFirst);
  EXPECT_EQ(european.dateShort("6/8/1994", shortCodes), "08/06/1994");
  EXPECT_EQ(european.dateShort("31/02/1994", shortCodes), std::nullopt);
  EXPECT_EQ(european.dateLong("6/8/1994", longCodes + " bd(yes)bd dw(0)dw l3(, )l3"), "Saturday, 6 August 1994");
  // A date separator longer than one character is rejected when the fixture is parsed.
  EXPECT_THROW(ParseFixture(R"({"date_separator": "//"})", "dates", "."), EFixtureError);
}

}  // namespace
}  // namespace lumora::citation
