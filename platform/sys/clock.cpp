#include "platform/sys/clock.h"

#include <time.h>

#include <atomic>
#include <cmath>

namespace lumora::sys {

namespace {

std::atomic<Clock*> gClock{nullptr};

}  // namespace

Clock::~Clock() = default;

TDateTime Clock::Date() { return std::floor(Now()); }

int Clock::CurrentYear() {
  std::int32_t day = 0, ms = 0;
  int year = 0, month = 0, dayOfMonth = 0;
  if (!DateTimeToParts(Now(), day, ms)) return 0;
  DecodeDayNumber(day, year, month, dayOfMonth);
  return year;
}

TDateTime SystemClock::Now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  const time_t seconds = ts.tv_sec;
  ::localtime_r(&seconds, &local);
  std::int32_t day = 0;
  if (!TryEncodeDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day)) return 0;
  const std::int32_t ms = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                          static_cast<std::int32_t>(ts.tv_nsec / 1000000);
  return DateTimeFromParts(day, ms);
}

std::int64_t SystemClock::MonotonicMilliseconds() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

SteppingClock::SteppingClock(TDateTime start, std::int64_t stepMilliseconds) : step_(stepMilliseconds) {
  std::int32_t day = 0, ms = 0;
  DateTimeToParts(start, day, ms);
  day_ = day;
  milliseconds_ = ms;
}

void SteppingClock::Advance(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  milliseconds_ += milliseconds;
  monotonic_ += milliseconds;
  while (milliseconds_ >= kMSecsPerDay) {
    milliseconds_ -= kMSecsPerDay;
    ++day_;
  }
}

void SteppingClock::Step() {
  if (step_ > 0) Advance(step_);
}

TDateTime SteppingClock::Now() {
  const TDateTime now = DateTimeFromParts(day_, static_cast<std::int32_t>(milliseconds_));
  Step();
  return now;
}

std::int64_t SteppingClock::MonotonicMilliseconds() {
  const std::int64_t now = monotonic_;
  Step();
  return now;
}

Clock& DefaultClock() {
  if (Clock* clock = gClock.load()) return *clock;
  static SystemClock system;
  return system;
}

Clock* SetDefaultClock(Clock* clock) { return gClock.exchange(clock); }

}  // namespace lumora::sys
