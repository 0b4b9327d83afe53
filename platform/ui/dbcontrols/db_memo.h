#pragma once
// DbMemo: a word-wrapping text box with scroll bars bound to one field;
// edit state on typing, the text written when the dataset updates its
// record or the box loses the focus, cut to the field's size in bytes.

#include <QPlainTextEdit>
#include <string>

#include "platform/ui/model/inspector/field_binding.h"

namespace lumora::ui {

class DbMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit DbMemo(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  FieldBinding& Link() { return link_; }

 signals:
  void writeRefused(const QString& message);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Refresh();
  FieldBinding link_;
  bool modified_ = false;
  bool refreshing_ = false;
};

}  // namespace lumora::ui
