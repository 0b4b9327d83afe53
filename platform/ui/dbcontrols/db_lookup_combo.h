#pragma once
// DbLookupCombo: a drop-down bound to one field whose items are the rows of
// a source dataset (a LookupList): it shows the list field of the row whose
// key the field holds and writes the chosen row's key. The items are read
// again when the source changes (after its notification, when control
// returns to the event loop, or when the list drops down). Typing finds
// the first item starting with the typed text, without regard to case; a
// pause of two seconds starts a new text.

#include <QComboBox>
#include <QElapsedTimer>
#include <string>

#include "platform/ui/model/inspector/field_binding.h"
#include "platform/ui/model/inspector/lookup_list.h"

namespace lumora::ui {

class DbLookupCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit DbLookupCombo(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& field);
  void SetLookup(TDataSource* source, const std::string& keyField, const std::string& listField);
  FieldBinding& Link() { return link_; }
  LookupList& List() { return list_; }
  // Reads the items now when the source changed since they were read.
  void Reload();
  void showPopup() override;

 signals:
  void writeRefused(const QString& message);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();
  void Choose(int index);
  FieldBinding link_;
  LookupList list_;
  bool stale_ = true;
  QString typed_;
  QElapsedTimer sinceKey_;
};

}  // namespace lumora::ui
