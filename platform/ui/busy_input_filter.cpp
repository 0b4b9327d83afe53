/*
 * Drops user input and close requests across the whole application while the shared BusyState
 * reports an active run. Widgets registered with Allow, their descendants and the active modal
 * widget's tree are let through. The constructor installs the filter on the application and the
 * destructor removes it, so this object's lifetime bounds the filtering. eventFilter counts each
 * dropped event in dropped_. When a close of the window set as main is refused, BusyState gets a
 * callback that closes that window later, guarded by a QPointer in case the window is gone by
 * then.
 */
#include "platform/ui/busy_input_filter.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "platform/ui/model/busy_state.h"

namespace lumora::ui {

namespace {

// Event types treated as user input; every other type, paint and timer events included, passes the
// filter untouched.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

BusyInputFilter::BusyInputFilter(BusyState& state, QObject* parent) : QObject(parent), state_(state) {
  qApp->installEventFilter(this);
}

// The check covers destruction after the application object is already gone.
BusyInputFilter::~BusyInputFilter() {
  if (qApp) qApp->removeEventFilter(this);
}

void BusyInputFilter::Allow(QWidget* widget) { allowed_.emplace_back(widget); }

// Also prunes entries whose widgets were deleted (null QPointer), so dead slots do not pile up.
void BusyInputFilter::Disallow(QWidget* widget) {
  allowed_.erase(std::remove_if(allowed_.begin(), allowed_.end(),
                                [widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; }),
                 allowed_.end());
}

// A modal dialog opened during the run, and everything inside it, keeps its input without being
// registered.
bool BusyInputFilter::IsAllowed(QWidget* widget) const {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && (modal == widget || modal->isAncestorOf(widget)))
    return true;
  for (const QPointer<QWidget>& w : allowed_)
    if (w && (w == widget || w->isAncestorOf(widget))) return true;
  return false;
}

bool BusyInputFilter::eventFilter(QObject* target, QEvent* event) {
  // Outside a run, and for targets that are not widgets, every event passes.
  if (!state_.active() || !target->isWidgetType()) return false;
  QWidget* widget = static_cast<QWidget*>(target);
  // A close of a widget outside the allowed set is ignored and swallowed; for the main window it
  // also becomes a deferred close request handed to BusyState.
  if (event->type() == QEvent::Close) {
    if (IsAllowed(widget)) return false;
    event->ignore();
    ++dropped_;
    if (widget == main_) {
      QPointer<QWidget> window = widget;
      state_.RequestClose([window] {
        if (window) window->close();
      });
    }
    return true;
  }
  if (!IsInput(event->type()) || IsAllowed(widget)) return false;
  ++dropped_;
  return true;
}

}  // namespace lumora::ui
