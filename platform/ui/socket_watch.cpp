/*
 * Wakes a callback from the Qt event loop when a descriptor becomes readable, and wraps hand-over
 * handlers so each frame goes through the busy state's Post rather than running at once.
 */
#include "platform/ui/socket_watch.h"

#include <QSocketNotifier>

#include "platform/ui/model/busy_state.h"

namespace lumora::ui {

SocketWatch::SocketWatch(int fd, std::function<void()> onReadable)
    : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                   [callback = std::move(onReadable)] { callback(); });
}

SocketWatch::~SocketWatch() { delete notifier_; }

sys::HandOverReceiver::THandler PostWhileBusy(BusyState& state, sys::HandOverReceiver::THandler handler) {
  return [&state, handler = std::move(handler)](std::uint32_t count, const std::string& text) {
    // Count and text are copied because the post may run later; state is held by reference and
    // must outlive the returned handler.
    state.Post([handler, count, text] { handler(count, text); });
  };
}

}  // namespace lumora::ui
