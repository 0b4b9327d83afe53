#pragma once
// DbImageCombo: the kit's image combo bound to one field (marks,
// priorities): it shows the item whose value the field holds (none for
// another value, which is left as it is) and writes the chosen item's
// value.

#include <string>
#include <vector>

#include "platform/ui/kit/image_combo.h"
#include "platform/ui/model/inspector/field_binding.h"
#include "platform/ui/model/inspector/pick_items.h"

namespace lumora::ui {

class DbImageCombo : public ImageCombo {
  Q_OBJECT

 public:
  explicit DbImageCombo(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  void SetItems(const std::vector<ImageItem>& items);
  FieldBinding& Link() { return link_; }

 signals:
  void writeRefused(const QString& message);

 private:
  void Refresh();
  FieldBinding link_;
};

}  // namespace lumora::ui
