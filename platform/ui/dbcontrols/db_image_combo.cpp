/*
 * Binds an ImageCombo to a field. Each item carries its value as item data, Refresh shows the item
 * matching the field's text, and choosing an item writes that value.
 */
#include "platform/ui/dbcontrols/db_image_combo.h"

#include <QSignalBlocker>
#include <exception>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbImageCombo::DbImageCombo(QWidget* parent) : ImageCombo(parent) {
  link_.OnChange = [this] { Refresh(); };
  connect(this, &QComboBox::activated, this, [this](int index) {
    try {
      link_.Write(FromQ(itemData(index).toString()));
    } catch (const std::exception& e) {
      Refresh();
      emit writeRefused(ToQ(e.what()));
    }
  });
}

void DbImageCombo::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbImageCombo::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbImageCombo::SetItems(const std::vector<ImageItem>& items) {
  // Signals are blocked while the items are cleared and refilled, so listeners see no passing
  // index; Refresh then shows the field's item again.
  QSignalBlocker block(this);
  clear();
  for (const ImageItem& item : items) AddImageItem(ToQ(item.caption), item.image, ToQ(item.value));
  Refresh();
}

void DbImageCombo::Refresh() {
  QSignalBlocker block(this);
  // A value with no item shows no selection (index -1) and leaves the field's value as it is.
  if (!SetValue(ToQ(link_.Text()))) setCurrentIndex(-1);
}

}  // namespace lumora::ui
