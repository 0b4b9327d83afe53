/*
 * A tab bar whose tabs keep a key string in their tab data, found again by a linear scan; icons
 * come by index from images_, and middle clicks and close buttons become signals.
 */
#include "platform/ui/kit/image_tab_bar.h"

#include <QMouseEvent>

namespace lumora::ui {

ImageTabBar::ImageTabBar(QWidget* parent) : QTabBar(parent) {
  connect(this, &QTabBar::tabCloseRequested, this, &ImageTabBar::CloseRequested);
}

int ImageTabBar::AddTab(const QString& key, const QString& text, int imageIndex) {
  bool hasImage = imageIndex >= 0 && imageIndex < static_cast<int>(images_.size());
  int index = hasImage ? addTab(images_[imageIndex], text) : addTab(text);
  setTabData(index, key);
  return index;
}

QString ImageTabBar::Key(int index) const { return tabData(index).toString(); }

int ImageTabBar::IndexOfKey(const QString& key) const {
  for (int i = 0; i < count(); ++i)
    if (Key(i) == key) return i;
  return -1;
}

void ImageTabBar::Clear() {
  // Signals are blocked so removing the tabs one by one emits no change notice for each step.
  blockSignals(true);
  while (count() > 0) removeTab(0);
  blockSignals(false);
}

void ImageTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    int index = tabAt(event->position().toPoint());
    if (index >= 0) emit MiddleClicked(index);
    // A middle release is accepted even off any tab, so the base bar never handles it.
    event->accept();
    return;
  }
  QTabBar::mouseReleaseEvent(event);
}

}  // namespace lumora::ui
