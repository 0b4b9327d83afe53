#pragma once
// IEventPump on Qt: runs the event loop for at most 20 ms, at most ten
// times a second (PumpThrottle on the given clock).

#include "platform/ui/model/event_pump.h"

class QWidget;

namespace lumora::ui {

class QtEventPump : public IEventPump {
 public:
  explicit QtEventPump(sys::Clock& clock) : throttle_(clock) {}
  void pump() override;
  int Runs() const { return runs_; }

 private:
  PumpThrottle throttle_;
  int runs_ = 0;
};

// Turns off a widget's painting for a scope and restores what it was (the
// painting lock of a frame being rebuilt).
class FreezeUpdates {
 public:
  explicit FreezeUpdates(QWidget* widget);
  ~FreezeUpdates();
  FreezeUpdates(const FreezeUpdates&) = delete;
  FreezeUpdates& operator=(const FreezeUpdates&) = delete;

 private:
  QWidget* widget_;
  bool was_;
};

}  // namespace lumora::ui
