/*
 * Shows a field's display text as plain text in a label, refreshed each time the link reports a
 * change.
 */
#include "platform/ui/dbcontrols/db_label.h"

#include "platform/data/fields/field.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbLabel::DbLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  link_.OnChange = [this] { Refresh(); };
}

void DbLabel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbLabel::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbLabel::Refresh() {
  TField* f = link_.Field();
  // An empty field text gives an empty label, whatever the field's display text would be.
  setText(f && !link_.Text().empty() ? ToQ(f->DisplayText()) : QString());
}

}  // namespace lumora::ui
