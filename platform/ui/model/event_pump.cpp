/*
 * The first Due is true; later ones wait 100 ms from the last true: 0 yes, 50 no, 130 yes.
 */
#include "platform/ui/model/event_pump.h"

#include "platform/sys/clock.h"

namespace lumora::ui {

IEventPump::~IEventPump() = default;

bool PumpThrottle::Due() {
  const std::int64_t now = clock_.MonotonicMilliseconds();
  if (started_ && now - last_ < kIntervalMs) return false;
  started_ = true;
  last_ = now;
  return true;
}

}  // namespace lumora::ui
