#include "platform/sys/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>

namespace lumora::sys {
namespace {

TDateTime At(int year, int month, int day, int hour, int minute) {
  std::int32_t dayNumber = 0;
  EXPECT_TRUE(TryEncodeDayNumber(year, month, day, dayNumber));
  return DateTimeFromParts(dayNumber, (hour * 60 + minute) * 60000);
}

TEST(ClockTest, SteppingClockMovesOnlyWhenTold) {
  SteppingClock clock(At(2005, 12, 31, 23, 59));
  EXPECT_EQ(clock.Now(), At(2005, 12, 31, 23, 59));
  EXPECT_EQ(clock.MonotonicMilliseconds(), 0);
  clock.Advance(2000);  // the type-ahead's two seconds
  EXPECT_EQ(clock.MonotonicMilliseconds(), 2000);
  clock.Advance(60000);
  EXPECT_EQ(clock.Date(), At(2006, 1, 1, 0, 0)) << "past midnight into the next year";
  EXPECT_EQ(clock.CurrentYear(), 2006);
  clock.SetStep(500);
  const std::int64_t first = clock.MonotonicMilliseconds();
  EXPECT_EQ(clock.MonotonicMilliseconds(), first + 500) << "each reading steps on";
}

TEST(ClockTest, TheDefaultClockIsTheSystemsUnlessReplaced) {
  SystemClock system;
  const time_t seconds = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&seconds, &local);
  const TDateTime now = system.Now();
  EXPECT_LT(std::fabs(now - At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min)),
            2.0 / 1440) << "within two minutes of the local time";
  EXPECT_LE(system.MonotonicMilliseconds(), system.MonotonicMilliseconds());

  SteppingClock fake(At(2005, 3, 12, 14, 5));
  Clock* previous = SetDefaultClock(&fake);
  EXPECT_EQ(DefaultClock().Now(), At(2005, 3, 12, 14, 5));
  SetDefaultClock(previous);
  EXPECT_NE(&DefaultClock(), &fake);
}

}  // namespace
}  // namespace lumora::sys
