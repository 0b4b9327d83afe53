/*
 * A combo box whose items carry an icon taken by index from images_, a value in the default data
 * role and the image index under kImageRole, both read back for the current item.
 */
#include "platform/ui/kit/image_combo.h"

namespace lumora::ui {

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
}

ImageCombo::ImageCombo(QWidget* parent) : QComboBox(parent) {}

void ImageCombo::AddImageItem(const QString& caption, int imageIndex, const QVariant& value) {
  bool hasImage = imageIndex >= 0 && imageIndex < static_cast<int>(images_.size());
  addItem(hasImage ? images_[imageIndex] : QIcon(), caption, value);
  // The index is stored even when it showed no image, so ImageIndex returns it as given.
  setItemData(count() - 1, imageIndex, kImageRole);
}

QVariant ImageCombo::Value() const { return currentIndex() < 0 ? QVariant() : currentData(); }

int ImageCombo::ImageIndex() const { return currentIndex() < 0 ? -1 : currentData(kImageRole).toInt(); }

bool ImageCombo::SetValue(const QVariant& value) {
  int i = findData(value);
  if (i < 0) return false;
  setCurrentIndex(i);
  return true;
}

}  // namespace lumora::ui
