#pragma once
// ImageTabBar: a row of tabs with images (the folder history strip). A tab
// carries a key (the folder's id) besides its text and image index; the
// images come from an icon list. A middle click on a tab and the close
// button of a tab are signals, for the window to act on.

#include <QIcon>
#include <QTabBar>
#include <vector>

namespace lumora::ui {

class ImageTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit ImageTabBar(QWidget* parent = nullptr);

  void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }
  // A tab; an image index outside the list shows no image.
  int AddTab(const QString& key, const QString& text, int imageIndex);
  QString Key(int index) const;
  int IndexOfKey(const QString& key) const;
  void Clear();

 signals:
  void MiddleClicked(int index);
  void CloseRequested(int index);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<QIcon> images_;
};

}  // namespace lumora::ui
