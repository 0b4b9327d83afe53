/*
 * A tab widget whose pages are found by object name; a GuardedTabBar replaces the default bar so
 * that user changes by mouse or arrow keys first pass MayChange, which asks OnPageChanging, and
 * Ctrl+Tab goes through the same check in keyPressEvent. Calls made by code, such as
 * SetActivePage, go straight to setCurrentIndex.
 */
#include "platform/ui/kit/page_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

namespace lumora::ui {

// The tab bar asks the page control before a user's change.
class GuardedTabBar : public QTabBar {
 public:
  explicit GuardedTabBar(PageControl* owner) : QTabBar(owner), owner_(owner) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    int to = tabAt(event->position().toPoint());
    // Only a left press on another tab is checked; a refused press is accepted and swallowed, so
    // the base bar never switches.
    if (event->button() == Qt::LeftButton && to >= 0 && to != currentIndex() && !owner_->MayChange(to)) {
      event->accept();
      return;
    }
    QTabBar::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Left and Up step back, Right and Down forward; other keys give 0 and go straight to the base
    // bar.
    int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up     ? -1
               : event->key() == Qt::Key_Right || event->key() == Qt::Key_Down ? 1
                                                                                : 0;
    if (step != 0) {
      int to = currentIndex() + step;
      while (to >= 0 && to < count() && (!isTabVisible(to) || !isTabEnabled(to))) to += step;
      if (to >= 0 && to < count() && !owner_->MayChange(to)) {
        event->accept();
        return;
      }
    }
    QTabBar::keyPressEvent(event);
  }
  // Wheel scrolling over the tabs is ignored, so it cannot change the page around the check.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }

 private:
  PageControl* owner_;
};

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new GuardedTabBar(this)); }

bool PageControl::MayChange(int to) { return !OnPageChanging || OnPageChanging(currentIndex(), to); }

void PageControl::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
    bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    int to = currentIndex();
    for (int n = 0; n < count(); ++n) {
      // Adding count() - 1 modulo count() steps back one: with 4 tabs, back from 0 gives 3. The
      // loop stops at the first visible, enabled tab or after a full circle.
      to = (to + (back ? count() - 1 : 1)) % count();
      if (isTabVisible(to) && isTabEnabled(to)) break;
    }
    if (to != currentIndex() && MayChange(to)) setCurrentIndex(to);
    event->accept();
    return;
  }
  QTabWidget::keyPressEvent(event);
}

int PageControl::AddPage(QWidget* page, const QString& name, const QString& caption) {
  page->setObjectName(name);
  return addTab(page, caption);
}

int PageControl::PageIndex(const QString& name) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == name) return i;
  return -1;
}

QWidget* PageControl::Page(const QString& name) const {
  int i = PageIndex(name);
  return i < 0 ? nullptr : widget(i);
}

QString PageControl::ActivePageName() const { return currentWidget() ? currentWidget()->objectName() : QString(); }

bool PageControl::SetActivePage(const QString& name) {
  int i = PageIndex(name);
  if (i < 0 || !isTabVisible(i)) return false;
  setCurrentIndex(i);
  return true;
}

void PageControl::SetPageVisible(const QString& name, bool visible) {
  int i = PageIndex(name);
  if (i >= 0) setTabVisible(i, visible);
}

bool PageControl::PageVisible(const QString& name) const {
  int i = PageIndex(name);
  return i >= 0 && isTabVisible(i);
}

void PageControl::SetPageCaption(const QString& name, const QString& caption) {
  int i = PageIndex(name);
  if (i >= 0) setTabText(i, caption);
}

QString PageControl::PageCaption(const QString& name) const {
  int i = PageIndex(name);
  return i < 0 ? QString() : tabText(i);
}

// Only the value 1 matters; any other height just shows the tab row and sets no size.
void PageControl::SetTabHeight(int height) { tabBar()->setVisible(height != 1); }

}  // namespace lumora::ui
