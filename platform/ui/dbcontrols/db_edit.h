#pragma once
// DbEdit: a line editor bound to one field. It shows the field's text on
// the current record, puts the dataset in edit state when the user types
// (refusing the typing when the field or dataset cannot be edited), and
// writes its text when the dataset updates its record (before a post) or
// when editing ends. Its length stops at the field's size: as many
// characters as the size, and never more bytes of UTF-8. A password
// character ("*" or "#") hides what is typed.

#include <QLineEdit>
#include <string>

#include "platform/ui/model/inspector/field_binding.h"

namespace lumora::ui {

class DbEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit DbEdit(QWidget* parent = nullptr);

  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  FieldBinding& Link() { return link_; }
  // 0: plain; any other character stands for each typed one.
  void SetPasswordChar(QChar c);

 signals:
  void writeRefused(const QString& message);

 private:
  void Refresh();
  void Typed();
  FieldBinding link_;
  bool modified_ = false;
};

}  // namespace lumora::ui
