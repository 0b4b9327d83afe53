#pragma once
// Joins a Qt-free listening socket (the single-instance hand-over now, the
// conversation layer later) to the event loop: when the descriptor is
// readable the callback runs. The hand-over frames are read at once (their
// sender waits for its acknowledgement); what they ask is posted through
// the busy rule, so a request that arrives during a long operation waits
// until it ends.

#include <functional>

#include "platform/sys/hand_over.h"

class QSocketNotifier;

namespace lumora::ui {

class BusyState;

class SocketWatch {
 public:
  SocketWatch(int fd, std::function<void()> onReadable);
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

 private:
  QSocketNotifier* notifier_;
};

// A hand-over handler that posts each received frame to handler through
// state (run now when idle, else after the running operation).
sys::HandOverReceiver::THandler PostWhileBusy(BusyState& state, sys::HandOverReceiver::THandler handler);

}  // namespace lumora::ui
