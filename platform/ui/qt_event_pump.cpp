/*
 * Runs the Qt event loop in short throttled bursts during long work, and freezes a widget's
 * painting for a scope, restoring its earlier setting.
 */
#include "platform/ui/qt_event_pump.h"

#include <QCoreApplication>
#include <QWidget>

namespace lumora::ui {

void QtEventPump::pump() {
  if (!throttle_.Due()) return;
  ++runs_;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A null widget is allowed; nothing is then frozen or restored.
FreezeUpdates::FreezeUpdates(QWidget* widget) : widget_(widget), was_(widget && widget->updatesEnabled()) {
  if (widget_) widget_->setUpdatesEnabled(false);
}

FreezeUpdates::~FreezeUpdates() {
  if (widget_) widget_->setUpdatesEnabled(was_);
}

}  // namespace lumora::ui
