/*
 * Supplies wall-clock and monotonic time through a replaceable Clock. SystemClock reads the system
 * clocks, or a fixed time from the environment variable named by kSourceDateEpochVariable.
 * SteppingClock returns a stored time and then moves it forward by a fixed step on every reading.
 * DefaultClock returns the clock installed through SetDefaultClock, or else one shared
 * SystemClock. The installed clock is not owned here, so it must outlive its installation.
 */
#include "platform/sys/clock.h"

#include <time.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/sys/sys_error.h"

namespace lumora::sys {

namespace {

// The pointer is atomic so that installing a clock and reading it may happen on different threads.
// It does not own the clock it points to.
std::atomic<Clock*> gClock{nullptr};

// The last second a TDateTime of year 9999 holds.
constexpr long long kLastEpochSecond = 253402300799LL;

// An invalid date gives 0. For 13:05:07 plus 250 ms, the time of day is (13*60+5)*60+7 = 47107 s,
// or 47107250 ms.
TDateTime FromParts(const struct tm& parts, std::int32_t milliseconds) {
  std::int32_t day = 0;
  if (!TryEncodeDayNumber(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, day)) return 0;
  return DateTimeFromParts(day, ((parts.tm_hour * 60 + parts.tm_min) * 60 + parts.tm_sec) * 1000 + milliseconds);
}

}  // namespace

// The variable is read on every call. Only a whole string of digits from 0 up to kLastEpochSecond
// is accepted: "", "12abc" (the end check) and "-5" (from_chars accepts the sign, the range check
// refuses it) all fall back to real time. Only the first refusal in the process is logged.
std::optional<std::int64_t> SourceDateEpoch() {
  const char* text = std::getenv(kSourceDateEpochVariable);
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  long long seconds = -1;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || seconds < 0 ||
      seconds > kLastEpochSecond) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      SysLog(std::string(kSourceDateEpochVariable) + " is not a number of seconds; the clock reads the real time");
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

Clock::~Clock() = default;

TDateTime Clock::Date() { return std::floor(Now()); }

// Returns 0 when Now cannot be split. Now is called once, so a SteppingClock advances by only one
// step.
int Clock::CurrentYear() {
  std::int32_t day = 0, ms = 0;
  int year = 0, month = 0, dayOfMonth = 0;
  if (!DateTimeToParts(Now(), day, ms)) return 0;
  DecodeDayNumber(day, year, month, dayOfMonth);
  return year;
}

// A valid fixed value takes priority and has zero milliseconds. Otherwise the local time is used,
// with nanoseconds cut to milliseconds, so 999999999 ns gives 999 ms.
TDateTime SystemClock::Now() {
  struct tm parts {};
  if (const std::optional<std::int64_t> fixed = SourceDateEpoch()) {
    // Read as UTC: builds on machines in other time zones stamp alike.
    const time_t seconds = static_cast<time_t>(*fixed);
    ::gmtime_r(&seconds, &parts);
    return FromParts(parts, 0);
  }
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const time_t seconds = ts.tv_sec;
  ::localtime_r(&seconds, &parts);
  return FromParts(parts, static_cast<std::int32_t>(ts.tv_nsec / 1000000));
}

std::int64_t SystemClock::MonotonicMilliseconds() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds and nanoseconds combine into whole milliseconds, and the fraction is dropped.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

SteppingClock::SteppingClock(TDateTime start, std::int64_t stepMilliseconds) : step_(stepMilliseconds) {
  std::int32_t day = 0, ms = 0;
  DateTimeToParts(start, day, ms);
  day_ = day;
  milliseconds_ = ms;
}

// A zero or negative amount is ignored, so the clock never goes back. Whole days carry over, so a
// reading 1000 ms before midnight advanced by 2000 ms lands 1000 ms into the next day.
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

// The value is taken before the step, so the first Now returns the start time exactly. Now and
// MonotonicMilliseconds share the step: each call to either one advances both.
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

// Returns an empty string when Now cannot be split.
std::string TodayIso(Clock& clock) {
  std::int32_t day = 0, ms = 0;
  if (!DateTimeToParts(clock.Now(), day, ms)) return std::string();
  return DateToText(day);
}

// An installed clock wins. Otherwise the SystemClock is created once, on first use.
Clock& DefaultClock() {
  if (Clock* clock = gClock.load()) return *clock;
  static SystemClock system;
  return system;
}

// Returns the clock that was installed before, so a caller can put it back. Passing nullptr
// returns to the system clock.
Clock* SetDefaultClock(Clock* clock) { return gClock.exchange(clock); }

}  // namespace lumora::sys
