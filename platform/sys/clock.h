#pragma once
// The clock: the local date and time as the framework's TDateTime, today's
// date, and monotonic milliseconds for waits and time-outs. Code that reads
// the time takes a Clock (by default the system's), so tests step a fake
// one instead of sleeping: the 2-second type-ahead of the lists, the idle
// times of the web server's sessions, the busy waits.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/data/date_time.h"

namespace lumora::sys {

class Clock {
 public:
  virtual ~Clock();
  // The local date and time.
  virtual TDateTime Now() = 0;
  // Milliseconds of a clock that never goes back (not the time of day).
  virtual std::int64_t MonotonicMilliseconds() = 0;
  // Today at midnight.
  TDateTime Date();
  // The current year (of Now).
  int CurrentYear();
};

// Set to a number of seconds since 1970-01-01 00:00 UTC, this variable
// stops the system clock's Now at that moment (read as UTC), so that two
// builds of an installation give their records the same stamps. The
// monotonic milliseconds are never affected: waits and time-outs run on.
inline constexpr const char* kSourceDateEpochVariable = "SOURCE_DATE_EPOCH";

// The seconds SOURCE_DATE_EPOCH holds, when it is set to such a number
// (decimal digits, up to the end of year 9999); anything else is logged
// once and counts as not set.
std::optional<std::int64_t> SourceDateEpoch();

// The system's clock: local time by the process's time zone, or the moment
// SOURCE_DATE_EPOCH names.
class SystemClock : public Clock {
 public:
  TDateTime Now() override;
  std::int64_t MonotonicMilliseconds() override;
};

// A clock for tests: it stands at a given moment and moves only when told,
// or by step milliseconds after every reading.
class SteppingClock : public Clock {
 public:
  explicit SteppingClock(TDateTime start, std::int64_t stepMilliseconds = 0);
  TDateTime Now() override;
  std::int64_t MonotonicMilliseconds() override;
  // Moves both readings forward (a negative count is ignored: neither
  // reading ever goes back).
  void Advance(std::int64_t milliseconds);
  void SetStep(std::int64_t milliseconds) { step_ = milliseconds; }

 private:
  void Step();

  std::int32_t day_;
  std::int64_t milliseconds_;  // since midnight of day_, may pass a day
  std::int64_t monotonic_ = 0;
  std::int64_t step_;
};

// Today of clock as "2004-02-29", the form stamps and upgrade steps write.
std::string TodayIso(Clock& clock);

// The clock of the process (the system's unless a test put another in its
// place). Not for changing while other threads read it.
Clock& DefaultClock();
// Puts clock in place of the system's; nullptr restores it. The previous
// one, or nullptr when it was the system's.
Clock* SetDefaultClock(Clock* clock);

}  // namespace lumora::sys
