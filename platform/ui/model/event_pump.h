#pragma once
// Letting the event loop run inside a long operation ("process pending
// messages"). Long loops call pump() as often as they like; the pump runs
// the loop at most ten times a second (PumpThrottle, on an injected clock),
// so a loop over a million rows does not spend its time in the toolkit.

#include <cstdint>

namespace lumora::sys {
class Clock;
}

namespace lumora::ui {

class IEventPump {
 public:
  virtual ~IEventPump();
  virtual void pump() = 0;
};

// Whether a pump is due: the first call, then once kIntervalMs has passed.
class PumpThrottle {
 public:
  static constexpr std::int64_t kIntervalMs = 100;
  explicit PumpThrottle(sys::Clock& clock) : clock_(clock) {}
  bool Due();

 private:
  sys::Clock& clock_;
  bool started_ = false;
  std::int64_t last_ = 0;
};

// A pump that only counts (tests, programs without windows).
class CountingPump : public IEventPump {
 public:
  void pump() override { ++Count; }
  int Count = 0;
};

}  // namespace lumora::ui
