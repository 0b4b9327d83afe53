#pragma once
// DbCheckBox: a check box bound to one field through a value map
// ("X"/" ", "T"/"F", "Y"/"N", "T"/"False"). It shows checked only for the
// mapped checked text; any other stored value shows unchecked and stays
// until the user clicks, which writes exactly one of the mapped texts.

#include <QCheckBox>
#include <string>

#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/inspector/field_binding.h"

namespace lumora::ui {

class DbCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit DbCheckBox(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  void SetValueMap(CheckValues map);
  FieldBinding& Link() { return link_; }

 signals:
  void writeRefused(const QString& message);

 private:
  void Refresh();
  FieldBinding link_;
  CheckValues map_;
};

}  // namespace lumora::ui
