#pragma once
// The window side of the busy rule (busy_state.h, items 2, 5 and 6): while
// an operation runs, an application event filter drops mouse, key, wheel,
// shortcut, context-menu, drop and close events aimed at anything but the
// widgets registered as allowed (and what lies inside them) or a modal
// dialog; paint, timer and socket events still run. Closing the main window
// during a run stops the run and closes the window after it has unwound.

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace lumora::ui {

class BusyState;

class BusyInputFilter : public QObject {
 public:
  // Installs itself on the application.
  explicit BusyInputFilter(BusyState& state, QObject* parent = nullptr);
  ~BusyInputFilter() override;

  // widget (and its children) keeps its input during a run: the stop
  // button, the progress dialog, the label that cancels a query.
  void Allow(QWidget* widget);
  void Disallow(QWidget* widget);
  // The window whose close stops the run and waits for it to unwind.
  void SetMainWindow(QWidget* window) { main_ = window; }
  int Dropped() const { return dropped_; }

  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  bool IsAllowed(QWidget* widget) const;

  BusyState& state_;
  std::vector<QPointer<QWidget>> allowed_;
  QPointer<QWidget> main_;
  int dropped_ = 0;
};

}  // namespace lumora::ui
