#pragma once
// ImageCombo: a drop-down of items with an image and a value (the mark
// boxes: "Red" ... "Silver" and an empty item; the priority boxes: "Level
// 0" ... "High", "Low"). Images come from an icon list by index; an index
// outside it shows no image.

#include <QComboBox>
#include <QIcon>
#include <vector>

namespace lumora::ui {

class ImageCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit ImageCombo(QWidget* parent = nullptr);

  void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }
  void AddImageItem(const QString& caption, int imageIndex, const QVariant& value);
  // The current item's value and image index (invalid and -1 for none).
  QVariant Value() const;
  int ImageIndex() const;
  // False when no item has the value.
  bool SetValue(const QVariant& value);

 private:
  std::vector<QIcon> images_;
};

}  // namespace lumora::ui
