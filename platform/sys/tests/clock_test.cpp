/*
 * Tests the clocks: SteppingClock moves only through Advance or its step; SystemClock follows the
 * real time unless SOURCE_DATE_EPOCH holds a valid second count, and then stands still in UTC;
 * SetDefaultClock swaps the clock DefaultClock returns. EpochVariable sets the environment for one
 * test and puts the old value back.
 */
#include "platform/sys/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumora::sys {
namespace clock_test {

// The time of day is counted in milliseconds: 14:05 gives 845 × 60000 = 50,700,000. A date that
// cannot be encoded fails the test.
TDateTime At(int year, int month, int day, int hour, int minute) {
  std::int32_t dayNumber = 0;
  EXPECT_TRUE(TryEncodeDayNumber(year, month, day, dayNumber));
  return DateTimeFromParts(dayNumber, (hour * 60 + minute) * 60000);
}

// Sets or clears SOURCE_DATE_EPOCH for one test and puts the caller's
// value back afterwards.
class EpochVariable {
 public:
  explicit EpochVariable(const char* value) {
    // A copy is kept because setenv can make the pointer returned by getenv stale.
    if (const char* old = std::getenv(kSourceDateEpochVariable)) saved_ = old;
    Set(value);
  }
  ~EpochVariable() { Set(saved_ ? saved_->c_str() : nullptr); }
  static void Set(const char* value) {
    if (value != nullptr)
      ::setenv(kSourceDateEpochVariable, value, 1);
    else
      ::unsetenv(kSourceDateEpochVariable);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(ClockTest, SteppingClockMovesOnlyWhenTold) {
  SteppingClock clock(At(2005, 12, 31, 23, 59));
  EXPECT_EQ(clock.Now(), At(2005, 12, 31, 23, 59));
  EXPECT_EQ(clock.MonotonicMilliseconds(), 0);
  clock.Advance(2000);  // the type-ahead's two seconds
  EXPECT_EQ(clock.MonotonicMilliseconds(), 2000);
  clock.Advance(60000);
  // 23:59 plus 62 seconds is 00:01:02 on New Year's Day; Date() keeps only the day.
  EXPECT_EQ(clock.Date(), At(2006, 1, 1, 0, 0)) << "past midnight into the next year";
  EXPECT_EQ(clock.CurrentYear(), 2006);
  clock.SetStep(500);
  const std::int64_t first = clock.MonotonicMilliseconds();
  // With a step set, every reading moves the clock on by 500.
  EXPECT_EQ(clock.MonotonicMilliseconds(), first + 500) << "each reading steps on";
}

TEST(ClockTest, TheDefaultClockIsTheSystemsUnlessReplaced) {
  const EpochVariable none(nullptr);
  SystemClock system;
  const time_t seconds = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&seconds, &local);
  const TDateTime now = system.Now();
  // 2.0 / 1440 of a day is two minutes.
  EXPECT_LT(std::fabs(now - At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min)),
            2.0 / 1440) << "within two minutes of the local time";
  EXPECT_LE(system.MonotonicMilliseconds(), system.MonotonicMilliseconds());

  SteppingClock fake(At(2005, 3, 12, 14, 5));
  // The previous clock is returned so it can be restored below.
  Clock* previous = SetDefaultClock(&fake);
  EXPECT_EQ(DefaultClock().Now(), At(2005, 3, 12, 14, 5));
  SetDefaultClock(previous);
  EXPECT_NE(&DefaultClock(), &fake);
}

// Reproducible builds: SOURCE_DATE_EPOCH stops the clock at its moment, in
// UTC whatever the time zone; a value that is no number of seconds leaves
// the real time.
TEST(ClockTest, SourceDateEpochStopsTheSystemClock) {
  SystemClock system;
  struct Case {
    const char* value;
    std::optional<TDateTime> now;  // nullopt: the real time
  };
  const Case cases[] = {
      {"0", At(1970, 1, 1, 0, 0)},
      {"1700000000", At(2023, 11, 14, 22, 13) + 20.0 / 86400},
      {"253402300799", At(9999, 12, 31, 23, 59) + 59.0 / 86400},
      {"253402300800", std::nullopt},
      {"-1", std::nullopt},
      {"1700000000x", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const EpochVariable epoch(c.value);
    if (c.now) {
      EXPECT_NEAR(system.Now(), *c.now, 1e-8);
      EXPECT_EQ(system.Now(), system.Now()) << "the clock stands still";
    } else {
      // TDateTime counts days from 1899-12-30, 25569 days before 1970.
      EXPECT_LT(std::fabs(system.Now() - (static_cast<double>(::time(nullptr)) / 86400 + 25569)), 1.0)
          << "within a day of the real time, whatever the time zone";
    }
  }
  const EpochVariable epoch("1700000000");
  EXPECT_EQ(TodayIso(system), "2023-11-14") << "the date upgrade steps write";
  const char* zone = std::getenv("TZ");
  const std::optional<std::string> savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  EXPECT_NEAR(system.Now(), At(2023, 11, 14, 22, 13) + 20.0 / 86400, 1e-8) << "UTC, not the local time";
  if (savedZone)
    ::setenv("TZ", savedZone->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  const std::int64_t before = system.MonotonicMilliseconds();
  // The monotonic reading never goes back, even while SOURCE_DATE_EPOCH holds the wall clock
  // still.
  EXPECT_GE(system.MonotonicMilliseconds(), before) << "waits run on";
}

}  // namespace clock_test
}  // namespace lumora::sys
