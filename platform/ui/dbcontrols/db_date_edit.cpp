/*
 * Binds a nullable DatePicker to a date field: field changes call Refresh, and a day the user
 * picks is written back through the link.
 */
#include "platform/ui/dbcontrols/db_date_edit.h"

#include <exception>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbDateEdit::DbDateEdit(QWidget* parent) : DatePicker(parent) {
  SetNullable(true);
  link_.OnChange = [this] { Refresh(); };
  connect(this, &DatePicker::dayChanged, this, [this] {
    // Nothing is written for a dayChanged sent while Refresh sets the day, or when the day already
    // equals the field's.
    if (refreshing_ || Day() == link_.Day()) return;
    try {
      link_.WriteDay(Day());
    } catch (const std::exception& e) {
      Refresh();
      emit writeRefused(ToQ(e.what()));
    }
  });
}

void DbDateEdit::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbDateEdit::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbDateEdit::Refresh() {
  refreshing_ = true;
  SetDay(link_.Day());
  setReadOnly(!link_.CanModify());
  refreshing_ = false;
}

}  // namespace lumora::ui
