/*
 * Feeds each key press and release seen by an application-wide event filter to tracker_, mapped to
 * its modifier; last_ keeps one event from counting twice, and deactivation clears the tracker
 * that the IKeyState getters read.
 */
#include "platform/ui/kit/key_state_filter.h"

#include <QApplication>
#include <QKeyEvent>

namespace lumora::ui {

namespace {

// Keys other than the three modifiers map to None but still reach the tracker.
ModifierKey ModifierOf(int key) {
  switch (key) {
    case Qt::Key_Shift: return ModifierKey::Shift;
    case Qt::Key_Control: return ModifierKey::Ctrl;
    case Qt::Key_Alt: return ModifierKey::Alt;
    default: return ModifierKey::None;
  }
}

}  // namespace

KeyStateFilter::KeyStateFilter(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

KeyStateFilter::~KeyStateFilter() { qApp->removeEventFilter(this); }

bool KeyStateFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // An unhandled key event travels up to the parents as the same object;
    // it counts once.
    Seen seen{event, key->type(), key->key(), key->timestamp()};
    if (!key->isAutoRepeat() && !(seen == last_)) {
      last_ = seen;
      if (event->type() == QEvent::KeyPress) tracker_.KeyDown(ModifierOf(key->key()));
      else tracker_.KeyUp(ModifierOf(key->key()));
    }
  } else if (event->type() == QEvent::ApplicationDeactivate) {
    tracker_.Clear();
  }
  // The event is never consumed here and continues to its target.
  return QObject::eventFilter(watched, event);
}

}  // namespace lumora::ui
