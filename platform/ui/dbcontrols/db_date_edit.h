#pragma once
// DbDateEdit: a date box with a calendar bound to one date field; empty
// for a null field, emptied by Delete. A change puts the dataset in edit
// state and writes the date (or null); a refused edit shows the field's
// value again.

#include <string>

#include "platform/ui/controls/date_picker.h"
#include "platform/ui/model/inspector/field_binding.h"

namespace lumora::ui {

class DbDateEdit : public DatePicker {
  Q_OBJECT

 public:
  explicit DbDateEdit(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  FieldBinding& Link() { return link_; }

 signals:
  void writeRefused(const QString& message);

 private:
  void Refresh();
  FieldBinding link_;
  bool refreshing_ = false;
};

}  // namespace lumora::ui
