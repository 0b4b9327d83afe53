#pragma once
// DbLabel: a label showing one field's text on the current record.

#include <QLabel>
#include <string>

#include "platform/ui/model/inspector/field_binding.h"

namespace lumora::ui {

class DbLabel : public QLabel {
  Q_OBJECT

 public:
  explicit DbLabel(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);

 private:
  void Refresh();
  FieldBinding link_;
};

}  // namespace lumora::ui
